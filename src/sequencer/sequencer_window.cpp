/*
 * Draws the step matrix, keyboard and transport of the step sequencer and turns mouse, key and
 * list events into changes of the shared SeqState. LoadSequencerWindow creates the form, and
 * Form_Load then fills the lists and pushes tempo, range, transpose and direction through the same
 * handlers a user's click would reach. Starting, stopping, tempo and direction go to the engine
 * functions, and opening and saving go to the file menu commands, so this code holds no clock or
 * file logic. The cells live in SeqState, not in the form, so closing the window keeps the
 * pattern. Form_Unload silences the sequence, stores the range and position, and posts the
 * destruction of the form for later.
 */
#include "sequencer/sequencer_window.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "midi/midi_out.h"
#include "platform/host.h"
#include "platform/pictures.h"
#include "sequencer/oscillator.h"
#include "sequencer/seq_engine.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_api.h"
#include "sequencer/sequencer_context.h"

namespace zephyra {

using pictures::LedColor;
using pictures::SeqKey;
using pictures::SeqPic;

namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

// Key tags from the bottom C to the top C.
constexpr const char* KeyTags = "wbwbwwbwbwbww";
// The position in this list is the octave number used in the base note, so the order matters. The
// count of 5 is repeated in the calls to selection() and in the clamp in Form_Load.
const char* const RangeItems[] = {"C0..C1", "C1..C2", "C2..C3", "C3..C4", "C4..C5"};
// The position is the number of semitones added to the range. Item 12, "C+", is a full octave: the
// first range with "C+" gives 24 + 0 + 12 = 36, the same base note as the second range with "C".
const char* const TransItems[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "C+"};
// The direction lamps as they stand in the window: row 1 forward, backward, ping-pong; row 2
// R1, R2, R3. The labels stand right of their lamps.
struct DirPlace {
  // The direction mode number, not the position in the table: 8, 9 and 7 follow 0, 1 and 2. It
  // becomes the control's index, which Seq_Directions searches for.
  int index;
  int left, top;
  const char* label;
};
constexpr DirPlace DirPlaces[] = {
    {0, 152, 120, "\u2192"}, {1, 190, 120, "\u2190"}, {2, 228, 120, "\u2194"},
    {8, 152, 140, "\u211B1"}, {9, 190, 140, "\u211B2"}, {7, 228, 140, "\u211B3"},
};

// Used both to draw the cells and to find the clicked one. The keyboard and clock lamps are placed
// with a literal 12, so a change here has to be made there too or they no longer line up with the
// matrix.
constexpr int CellSize = 12;

using ui::place;

void captionLabel(ui::Control& c, const std::string& text, int left, int top, int width) {
  place(c, left, top, width, 13);
  c.caption = text;
  c.foreColor = ui::colors::Cyan;
  c.transparent = true;
}

bool keyIsBlack(const ui::Control& key) { return key.tag == "b"; }

}  // namespace

// ---- construction ---------------------------------------------------------------------------------

Sequencer::Sequencer(SequencerContext& p) : ui::Form("Sequencer", "Sequencer"), program(p) {
  zoomable = true;  // grows with Windows > Zoom
  border = Border::Dialog;
  backColor = ui::colors::DarkGrey;
  width = 269;  // 4035 x 2985 twips at 96 ppi
  height = 199;
  keyPreview = true;

  ui::PictureStore& store = p.ui().pictures;
  for (int i = 0; i <= static_cast<int>(SeqPic::LegendOff); ++i) store.add(pictures::SeqPics, i, 10, 10);
  store.add("Seq_Clr_Pic", -1, 22, 7);
  store.add("Seq_Open_Pic", -1, 14, 14);
  store.add("Seq_Save_Pic", -1, 14, 14);

  // The matrix: 8 columns x 13 rows of 12-pixel squares (the last pixel column and row are cut).
  place(Seq_Matrix, 44, 20, 95, 155);
  Seq_Matrix.backColor = ui::colors::LightGrey;
  Seq_Matrix.onMouseDown = [this](const ui::MouseEvent& e) { Seq_Matrix_MouseDown(e); };

  // Each key takes its colour from the character of KeyTags at its own index, so that string needs
  // one character for each row. Place and picture are not set here; Form_Load gives the keys both.
  for (int k = 0; k < SeqRows; ++k) {
    auto key = std::make_unique<ui::Control>(*this, "Seq_Keys", ui::Kind::Picture, k);
    key->tag = std::string(1, KeyTags[k]);
    key->onMouseDown = [this, k](const ui::MouseEvent& e) { Seq_Keys_MouseDown(k, e); };
    key->onMouseUp = [this, k](const ui::MouseEvent& e) { Seq_Keys_MouseUp(k, e); };
    keys_.push_back(std::move(key));
  }
  for (int i = 0; i < SeqSteps; ++i) {
    auto lamp = std::make_unique<ui::Control>(*this, "Seq_Clock", ui::Kind::Image, i);
    place(*lamp, 44 + 12 * i, 5, 10, 10);
    lamp->picture = ref(SeqPic::Unlit);
    clock_.push_back(std::move(lamp));
  }

  // The NEW key above the keyboard.
  place(Seq_Clr, 2, 4, 38, 12);
  Seq_Clr.picture = ref(SeqKey::White);
  Seq_Clr.onMouseDown = [this](const ui::MouseEvent& e) { Seq_Clr_MouseDown(e); };
  Seq_Clr.onMouseUp = [this](const ui::MouseEvent& e) { Seq_Clr_MouseUp(e); };
  // The icon is placed relative to its container, so 8, 3 is measured from the corner of the key.
  // Pressing moves the icon to 9, 4, one pixel right and down, to look pushed in.
  Seq_Clr_Pic.container = &Seq_Clr;
  place(Seq_Clr_Pic, 8, 3, 22, 7);
  Seq_Clr_Pic.picture = {"Seq_Clr_Pic", -1};

  // The transport buttons; their icons take no mouse input (Image controls).
  struct Btn {
    ui::Control& face;
    ui::Control& icon;
    int left;
    const char* pic;
  };
  Btn buttons[] = {{Seq_Start, Seq_Start_Pic, 158, "Start_Enabled"},
                   {Seq_Stop, Seq_Stop_Pic, 183, "Stop_Enabled"},
                   {Seq_Open, Seq_Open_Pic, 209, "Seq_Open_Pic"},
                   {Seq_Save, Seq_Save_Pic, 235, "Seq_Save_Pic"}};
  for (Btn& b : buttons) {
    place(b.face, b.left, 169, 22, 22);
    b.face.picture = {"Button_Up3D", -1};
    b.icon.container = &b.face;
    place(b.icon, 3, 3, 14, 14);
    b.icon.picture = {b.pic, -1};
    // The handlers outlive this constructor but the buttons array does not. They therefore capture
    // pointers to the member controls, not a reference to the loop variable b.
    ui::Control* face = &b.face;
    ui::Control* icon = &b.icon;
    b.face.onMouseDown = [this, face, icon](const ui::MouseEvent&) { pressButton(*face, *icon); };
    if (face != &Seq_Start)  // the start button stays down while the clock runs
      b.face.onMouseUp = [this, face, icon](const ui::MouseEvent&) { releaseButton(*face, *icon); };
  }
  Seq_Start.onClick = [this] { Seq_Start_Click(); };
  Seq_Stop.onClick = [this] { Seq_Stop_Click(); };
  Seq_Open.onClick = [this] { Seq_Open_Click(); };
  Seq_Save.onClick = [this] { Seq_Save_Click(); };

  // Tempo.
  captionLabel(Label_Tempo, "Tempo:", 150, 6, 40);
  place(Seq_Tempo_Label, 192, 5, 24, 14);
  Seq_Tempo_Label.backColor = ui::colors::Black;
  Seq_Tempo_Label.foreColor = ui::colors::Green;
  Seq_Tempo_Label.alignment = 1;
  captionLabel(Label_Bpm, "bpm", 220, 6, 30);
  place(Seq_Tempo, 150, 22, 113, 14);
  Seq_Tempo.min = 1;
  Seq_Tempo.max = SeqMaxTempo;
  Seq_Tempo.smallChange = 1;
  Seq_Tempo.largeChange = 10;
  // The value is set before onChange is attached, so the change handler cannot run during
  // construction. Form_Load clamps the value again and calls the handler itself.
  Seq_Tempo.value = p.seq.SeqTempo;
  Seq_Tempo.onChange = [this] { Seq_Tempo_Change(); };
  captionLabel(Label_Slow, "slow", 150, 37, 30);
  captionLabel(Label_Fast, "fast", 233, 37, 30);
  Label_Fast.alignment = 1;
  Label_Slow.fontSize = Label_Fast.fontSize = 6.75;

  // Range and transpose.
  captionLabel(Label_Range, "Range:", 150, 58, 45);
  place(Seq_Range, 198, 54, 66, 21);
  Seq_Range.onClick = [this] { Seq_Range_Click(); };
  captionLabel(Label_Trans, "Transpose:", 150, 82, 58);
  place(Seq_Trans, 210, 78, 54, 21);
  Seq_Trans.onClick = [this] { Seq_Trans_Click(); };

  // Direction.
  captionLabel(Label_Direction, "Direction:", 150, 104, 60);
  for (const DirPlace& d : DirPlaces) {
    auto led = std::make_unique<ui::Control>(*this, "Seq_Directions", ui::Kind::Picture, d.index);
    place(*led, d.left, d.top, 14, 14);
    led->picture = ref(LedColor::Off);
    led->tag = "0";
    const int index = d.index;
    led->onClick = [this, index] { Seq_Directions_Click(index); };
    dirs_.push_back(std::move(led));
    auto label = std::make_unique<ui::Control>(*this, "Seq_Direction_Label", ui::Kind::Label, d.index);
    captionLabel(*label, d.label, d.left + 16, d.top, 20);
    label->fontSize = 9.75;
    dirLabels_.push_back(std::move(label));
  }

  // The lamp pictures: 0..3 hidden (unlit, clock, 127, 63), 4..6 the visible legend.
  for (int i = 0; i <= 6; ++i) {
    auto pic = std::make_unique<ui::Control>(*this, "Seq_Pics", ui::Kind::Image, i);
    pic->picture = ref(static_cast<SeqPic>(i));
    place(*pic, 0, 0, 10, 10);
    pic->visible = i >= 4;
    pics_.push_back(std::move(pic));
  }
  captionLabel(Label_Velocity, "Velocity:", 4, 180, 46);
  // Places and texts go in step with lamp pictures 4, 5 and 6, so the three sequences must keep
  // the same order. Each text starts 12 pixels right of its lamp.
  const int legendLeft[] = {56, 86, 122};
  const char* const legendText[] = {"63", "127", "0"};
  for (int j = 0; j < 3; ++j) {
    place(*pics_[static_cast<std::size_t>(4 + j)], legendLeft[j], 182, 10, 10);
    auto label = std::make_unique<ui::Control>(*this, "Seq_Legend", ui::Kind::Label, j);
    captionLabel(*label, legendText[j], legendLeft[j] + 12, 180, 22);
    legend_.push_back(std::move(label));
  }

  onKeyDown = [this](ui::KeyEvent& e) { Form_KeyDown(e); };
  onQueryUnload = [this](bool& cancel) { Form_QueryUnload(cancel); };
  onUnload = [this] { Form_Unload(); };
}

Sequencer::~Sequencer() = default;

// Searches by control index because the indices have gaps (0, 1, 2, 7, 8, 9). An index that no
// lamp has gives the first lamp, forward, instead of failing; the constructor has filled the list
// by then.
ui::Control& Sequencer::Seq_Directions(int index) {
  for (auto& c : dirs_)
    if (c->index == index) return *c;
  return *dirs_.front();
}

ui::Control& Sequencer::Seq_Direction_Label(int index) {
  for (auto& c : dirLabels_)
    if (c->index == index) return *c;
  return *dirLabels_.front();
}

// Runs once for each created window, after p.sequencer has been set, because the functions it
// calls are given the context and not the window. The lists must be filled before an item is
// selected, since the select functions copy the item's text.
void Sequencer::Form_Load() {
  SequencerContext& p = program;
  SeqState& s = p.seq;
  // 1. Position (remembered in twips); the window exists from now on.
  top = TwipsToPixelsY(p.host, p.seq.SequencerTop);
  left = TwipsToPixelsX(p.host, p.seq.SequencerLeft);
  s.SequencerOpen = true;
  // 2., 3. Icons, caption, the NEW key, the matrix.
  for (ui::Control* icon : {&Seq_Start_Pic, &Seq_Stop_Pic, &Seq_Open_Pic, &Seq_Save_Pic}) {
    icon->left = 3;
    icon->top = 3;
  }
  ShowTitle();
  Seq_Clr.picture = ref(SeqKey::White);
  Seq_Matrix.left = 44;
  Seq_Matrix.top = 20;
  Seq_Clr_Pic.left = 8;
  Seq_Clr_Pic.top = 3;
  // 4. The keyboard (key 0 at the bottom) and the clock lamps.
  for (int k = 0; k < SeqRows; ++k) {
    ui::Control& key = Seq_Keys(k);
    // Counts upwards from the bottom: key 12 lies at 19 and key 0 at 19 + 144 = 163. Matrix rows
    // count downwards from the top, so row r stands beside key 12 - r.
    place(key, 2, 19 + 12 * (12 - k), 38, 12);
    key.picture = ref(keyIsBlack(key) ? SeqKey::Black : SeqKey::White);
    if (k < SeqSteps) Seq_Clock(k).left = 44 + 12 * k;
  }
  // 5.
  SeqLampsOff(p);
  Seq_Redraw();
  // 6. Range (its handler sends All Notes Off and sets the base note).
  Seq_Range.items.assign(std::begin(RangeItems), std::end(RangeItems));
  // Transpose has no items yet, so the base note computed here is provisional. SelectTranspose(0)
  // at the end computes it again: range index 3 gives 24 + 36 + 0 = 60. Opening the window thus
  // replaces a transposed base note with the C of the range.
  SelectRange(std::clamp(s.SeqRangeIndex, 0, 4));
  // 7. Tempo.
  Seq_Tempo.value = std::clamp(s.SeqTempo, Seq_Tempo.min, Seq_Tempo.max);
  // Called directly so that the label and the clock both take the clamped value.
  Seq_Tempo_Change();
  // 8.
  if (p.midi.MidiEnabled == 0) {
    // The icons alone change; the button faces still take clicks. A start that SeqStart refuses is
    // handled in Seq_Start_Click, which raises the button again.
    Seq_Start_Pic.picture = {"Start_Disabled", -1};
    Seq_Stop_Pic.picture = {"Stop_Disabled", -1};
  }
  // 9. Direction: forward.
  Seq_Pics_();
  // Seq_Pics_ has set just the look of the lamps; this call passes the forward direction to the
  // engine as well.
  Seq_Directions_Click(seqdir::Forward);
  // 10. Transpose: C.
  Seq_Trans.items.assign(std::begin(TransItems), std::end(TransItems));
  SelectTranspose(0);
}

// ---- operations -------------------------------------------------------------------------------------

std::string SeqWindowCaption(const SequencerContext& p) {
  const std::string& name = p.seq.SeqTitleName;
  if (name.empty()) return "Sequencer";
  std::string up = name;
  // Works byte by byte. The unsigned char parameter keeps bytes above 127 within the range toupper
  // accepts; a plain negative char would be undefined behaviour.
  std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return "Sequencer - " + up;
}

void Sequencer::ShowTitle() { caption = SeqWindowCaption(program); }

// Any value other than 127 and 63 looks unlit, although the cell keeps it: a cell of 100 is drawn
// like a 0.
ui::PictureRef Sequencer::CellPicture(int value) {
  if (value == 127) return ref(SeqPic::Full);
  if (value == 63) return ref(SeqPic::Half);
  return ref(SeqPic::Unlit);
}

// Rebuilds the drawing with one picture per cell, in index order, which is what lets PaintCell
// replace a single entry. The index runs down a column first: cell 30 is column 30 / 13 = 2, row
// 30 % 13 = 4, drawn at 24, 48.
void Sequencer::Seq_Redraw() {
  Seq_Matrix.cls();
  for (int i = 0; i < SeqCellCount; ++i) {
    ui::DrawOp op;
    op.type = ui::DrawOp::Type::Picture;
    op.x1 = (i / SeqRows) * CellSize;
    op.y1 = (i % SeqRows) * CellSize;
    op.picture = CellPicture(program.seq.SeqCells[static_cast<std::size_t>(i)]);
    Seq_Matrix.drawing.push_back(op);
  }
}

// Swaps the picture of one entry instead of redrawing all cells. An index outside the matrix is
// ignored, and a drawing of another size, such as one not painted yet, is rebuilt in full because
// the index would not match its entries.
void Sequencer::PaintCell(int index) {
  if (index < 0 || index >= SeqCellCount) return;
  // The drawing holds one picture per cell, in index order.
  if (Seq_Matrix.drawing.size() != static_cast<std::size_t>(SeqCellCount)) {
    Seq_Redraw();
    return;
  }
  Seq_Matrix.drawing[static_cast<std::size_t>(index)].picture =
      CellPicture(program.seq.SeqCells[static_cast<std::size_t>(index)]);
}

void Sequencer::Seq_Pics_() {
  for (int i : seqdir::All) {
    ui::Control& led = Seq_Directions(i);
    led.picture = ref(i == seqdir::Forward ? LedColor::Red : LedColor::Off);
    led.tag = i == seqdir::Forward ? "1" : "0";
  }
}

// The start button has no mouse-up handler, so it stays drawn as pressed until this is called, for
// example after a refused start.
void Sequencer::RaiseStartButton() { releaseButton(Seq_Start, Seq_Start_Pic); }

void Sequencer::pressButton(ui::Control& face, ui::Control& icon) {
  face.picture = {"Button_Dn3D", -1};
  icon.left = 4;
  icon.top = 4;
}

void Sequencer::releaseButton(ui::Control& face, ui::Control& icon) {
  face.picture = {"Button_Up3D", -1};
  icon.left = 3;
  icon.top = 3;
}

// Setting the list index is followed by an explicit call of the handler, which updates the base
// note. An index outside the list leaves the shown text as it was, and the handler limits it: 7
// counts as range 4.
void Sequencer::SelectRange(int index) {
  Seq_Range.listIndex = index;
  if (index >= 0 && index < static_cast<int>(Seq_Range.items.size())) Seq_Range.text = Seq_Range.items[static_cast<std::size_t>(index)];
  Seq_Range_Click();
}

void Sequencer::SelectTranspose(int index) {
  Seq_Trans.listIndex = index;
  if (index >= 0 && index < static_cast<int>(Seq_Trans.items.size())) Seq_Trans.text = Seq_Trans.items[static_cast<std::size_t>(index)];
  Seq_Trans_Click();
}

// ---- event handlers ---------------------------------------------------------------------------------

namespace {
// Gives a usable item number even when nothing is selected: a list index of -1 becomes 0, and one
// past the end becomes the last item.
int selection(const ui::Control& list, int count) { return std::clamp(list.listIndex, 0, count - 1); }
}  // namespace

// All Notes Off goes out before the base note changes, as notes begun under the old base may still
// sound. The third range with "D" gives 24 + 24 + 2 = 50. Seq_Trans_Click uses the same sum but
// sends nothing.
void Sequencer::Seq_Range_Click() {
  Seq_SendAllNotesOff(program.midiOut);
  program.seq.SeqBaseNote = 24 + 12 * selection(Seq_Range, 5) + selection(Seq_Trans, 13);
}

void Sequencer::Seq_Trans_Click() {
  program.seq.SeqBaseNote = 24 + 12 * selection(Seq_Range, 5) + selection(Seq_Trans, 13);
}

// Picks the transpose item by note letter. Shift counts as a sharp when it is the sole modifier; E
// and B have no sharp of their own and ignore it. C leaves the selection alone for other modifier
// combinations, and H is the German name for B. Other keys keep the selection, and the base note
// is then recomputed to the same value.
void Sequencer::Form_KeyDown(ui::KeyEvent& e) {
  int t = Seq_Trans.listIndex;
  const bool shift = e.shift == ui::ShiftKey;
  switch (e.keyCode) {
    case 'C':
      if (e.shift == 0) t = 0;
      else if (e.shift == ui::ShiftKey) t = 1;
      else if (e.shift == ui::AltKey) t = 12;
      break;
    case 'D': t = shift ? 3 : 2; break;
    case 'E': t = 4; break;
    case 'F': t = shift ? 6 : 5; break;
    case 'G': t = shift ? 8 : 7; break;
    case 'A': t = shift ? 10 : 9; break;
    case 'B':
    case 'H': t = 11; break;
    default: break;
  }
  if (t != Seq_Trans.listIndex) {
    Seq_Trans.listIndex = t;
    if (t >= 0 && t < static_cast<int>(Seq_Trans.items.size())) Seq_Trans.text = Seq_Trans.items[static_cast<std::size_t>(t)];
  }
  Seq_Trans_Click();
}

// Label and clock get the same limited number, so the window cannot show a tempo other than the
// one it passes on.
void Sequencer::Seq_Tempo_Change() {
  const int tempo = std::clamp(Seq_Tempo.value, 1, SeqMaxTempo);
  Seq_Tempo_Label.caption = std::to_string(tempo);
  SetSeqTempo(program, tempo);
}

void Sequencer::Seq_Directions_Click(int index) { SelectSeqDirection(program, index); }

void Sequencer::Seq_Matrix_MouseDown(const ui::MouseEvent& e) {
  SeqState& s = program.seq;
  // Tested before the division because C++ rounds towards zero: x = -5 would give column 0 and
  // change a cell the user did not hit.
  if (e.x < 0 || e.y < 0) return;
  const int col = e.x / CellSize, row = e.y / CellSize;
  if (col >= SeqSteps || row >= SeqRows) return;  // outside the squares of the matrix
  const int cell = col * SeqRows + row;
  std::uint8_t& v = s.SeqCells[static_cast<std::size_t>(cell)];
  // Left switches between 127 and off, right between 63 and off, and each replaces the other's
  // value: left on a 63 makes it 127, right on a 127 makes it 63. With both button bits set, left
  // wins.
  if (e.button & ui::LeftButton) {
    v = v < 127 ? 127 : 0;
  } else if (e.button & ui::RightButton) {
    v = v != 63 ? 63 : 0;
  }
  PaintCell(cell);
  s.SequenceSaved = false;
  // With a changed cell there is something to play, but the start and stop icons are offered only
  // while MIDI is enabled.
  if (program.midi.MidiEnabled == 1) CallLink(program.seqLinks.onPlayable, true);
}

// The key is drawn pressed even without MIDI. The output is opened on first use, when the handle
// is still -1. Left plays the base note plus the key number at velocity 127, so key 12 on base 48
// plays 60; right silences everything with All Notes Off.
void Sequencer::Seq_Keys_MouseDown(int k, const ui::MouseEvent& e) {
  SequencerContext& p = program;
  ui::Control& key = Seq_Keys(k);
  key.picture = ref(keyIsBlack(key) ? SeqKey::BlackPressed : SeqKey::WhitePressed);
  if (p.midi.MidiEnabled != 1) return;
  if (p.midiOut.hMidiOut == -1) MIDI_Out_Open(p.midiOut);
  if (p.midi.MidiEnabled != 1) return;  // the open failed and was reported
  if (e.button & ui::LeftButton) {
    Seq_SendNote(p.midiOut, p.seq.SeqBaseNote + k, 127);
  } else if (e.button & ui::RightButton) {
    Seq_SendAllNotesOff(p.midiOut);
  }
}

// Restores the picture and sends no MIDI message.
void Sequencer::Seq_Keys_MouseUp(int k, const ui::MouseEvent&) {
  ui::Control& key = Seq_Keys(k);
  key.picture = ref(keyIsBlack(key) ? SeqKey::Black : SeqKey::White);
}

// The mouse-down handler has already drawn the button pressed, so a start that fails must raise it
// here.
void Sequencer::Seq_Start_Click() {
  if (!SeqStart(program)) RaiseStartButton();
}

void Sequencer::Seq_Stop_Click() { SeqStop(program); }

void Sequencer::Seq_Open_Click() {
  // The clock stops before the file command runs, so the sequence does not play on while a file is
  // chosen.
  SeqStop(program);
  Menu_File_Seq_Open_Click(program);
}

void Sequencer::Seq_Save_Click() { Menu_File_Seq_Save_Click(program); }

// All the work happens on the press, with SequenceSaved as the permission to clear. "No" sets it
// without saving, "Yes" leaves it to the save to set, and Cancel leaves it false, so the cells
// stay. The clock has been stopped in each case.
void Sequencer::Seq_Clr_MouseDown(const ui::MouseEvent&) {
  SequencerContext& p = program;
  SeqState& s = p.seq;
  SeqStop(p);
  Seq_Clr.picture = ref(SeqKey::WhitePressed);
  Seq_Clr_Pic.left = 9;
  Seq_Clr_Pic.top = 4;
  if (!s.SequenceSaved) {
    const MsgAnswer a = p.host.messageBox("Save actual SEQUENCE first?", MsgButtons::YesNoCancel, MsgIcon::Question);
    if (a == MsgAnswer::No) {
      s.SequenceSaved = true;
    } else if (a == MsgAnswer::Yes) {
      SaveSequenceAs(p);
      if (!s.SequenceSaved) p.host.messageBox("Sequence not saved.", MsgButtons::OK, MsgIcon::Exclamation);
    }
  }
  // Raised here as well as in the mouse-up handler, so the look does not depend on a release
  // arriving after the message box.
  Seq_Clr.picture = ref(SeqKey::White);
  Seq_Clr_Pic.left = 8;
  Seq_Clr_Pic.top = 3;
  if (s.SequenceSaved) ClearSequence(p);
}

void Sequencer::Seq_Clr_MouseUp(const ui::MouseEvent&) {
  Seq_Clr.picture = ref(SeqKey::White);
  Seq_Clr_Pic.left = 8;
  Seq_Clr_Pic.top = 3;
}

// Closing is never refused and nothing is asked: the cells and their unsaved mark stay in SeqState
// and are there when the window opens again.
void Sequencer::Form_QueryUnload(bool&) {}

// The order matters: the range and position are read from the form while it still exists, and
// SequencerOpen is cleared before the posted destruction, which tests it. If positions are not to
// be saved, the previously remembered place stays.
void Sequencer::Form_Unload() {
  SequencerContext& p = program;
  SeqState& s = p.seq;
  if (s.SequencerRunning) SeqClockOff(p);
  // The Editor's stop, for the sequence only: a Receive that waits goes on waiting.
  CallLink(p.seqLinks.onStopped);
  Seq_SendAllNotesOff(p.midiOut);
  s.SeqRangeIndex = selection(Seq_Range, 5);
  if (CallLink(p.shellLinks.savePositions)) {
    p.seq.SequencerLeft = PixelsToTwipsX(p.host, left);
    p.seq.SequencerTop = PixelsToTwipsY(p.host, top);
  }
  s.SequencerOpen = false;
  // The direction lives with the window: a clock that runs while the window is closed (from the
  // Editor or the file dialog) walks forward, as the window does when it is opened.
  SelectSeqDirection(p, seqdir::Forward);
  // The form is destroyed once the renderer has let go of it (after this handler).
  Sequencer* self = this;
  // By the time this runs the window may have been replaced or opened again, so self is only
  // compared, never dereferenced. The open flag also covers a new window that happens to have the
  // same address. The context is captured by reference and must outlive the posted call.
  p.host.post([&p, self] {
    if (p.sequencer.get() == self && !p.seq.SequencerOpen) p.sequencer.reset();
  });
  // The window is no dialog: only when no dialog holds dialog mode does this restore the rest,
  // and not while Receive waits (its menus stay disabled until it ends).
  if (!CallLink(p.shellLinks.dialogActive) && !p.midi.ReceiveMode) CallLink(p.shellLinks.closeDialogMode);
}

// ---- creation -----------------------------------------------------------------------------------------

Sequencer& LoadSequencerWindow(SequencerContext& p) {
  // A window that was closed but not yet destroyed goes now.
  if (p.sequencer && !p.seq.SequencerOpen) p.sequencer.reset();
  if (!p.sequencer) {
    if (p.seq.windowCreationProbe) p.seq.windowCreationProbe();
    p.sequencer = std::make_unique<Sequencer>(p);
    // Form_Load sets SequencerOpen early, so a failure later in it would leave the flag true for a
    // half-loaded window. Both are undone before the exception goes on to the caller.
    try {
      p.sequencer->Form_Load();
    } catch (...) {
      p.sequencer.reset();
      p.seq.SequencerOpen = false;
      throw;
    }
  }
  return *p.sequencer;
}

// An existing open window is shown as it stands, without loading it again. Running out of memory
// is reported to the user; other exceptions pass through to the caller.
void ShowSequencer(SequencerContext& p) {
  try {
    Sequencer& w = LoadSequencerWindow(p);
    p.ui().show(w);
  } catch (const std::bad_alloc&) {
    p.host.messageBox("Not enough memory to display the Sequencer Window.", MsgButtons::OK, MsgIcon::None);
  }
}

// The bases are virtual, so the most derived class constructs them. A class derived from this one
// must initialise them itself, and the arguments given here are then ignored.
SequencerContext::SequencerContext(platform::Host& h) : MidiContext(h), ToneContext(h), PanelContext(h) {}
// Defined here because the unique_ptr members need the complete Sequencer and Oscillator types to
// delete them; the header only declares those classes.
SequencerContext::~SequencerContext() = default;

}  // namespace zephyra
