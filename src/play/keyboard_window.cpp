/*
 * Draws a piano keyboard on a single picture control and turns mouse presses and computer keys
 * into Play_Note and Play_Sustain calls. The note under the mouse (mouseNote_) and those of the
 * computer keys (typed_) are kept apart, so that letting go of one leaves the same note sounding
 * while the other holds it. Lit keys are not stored here: redraw asks NoteSounds, and the
 * notesChanged callback triggers it, so notes from the MIDI keyboard light up too. Closing ends
 * the window's own notes first and destroys the window later, from a posted call.
 */
#include "play/keyboard_window.h"

#include <algorithm>

#include "platform/pictures.h"
#include "play/keyboard_input.h"

namespace zephyra {

namespace {

constexpr int Margin = 12;
constexpr int BarHeight = 36;
// The semitone of each white key of an octave, and whether a black key follows it.
constexpr std::array<int, 7> WhiteSemitone = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<bool, 7> BlackAfter = {true, true, false, true, true, true, false};

// The colours of the keys: ivory and ebony as the panel's keyboard shows them, and the lit key
// in the blue-grey of the pressed picture.
constexpr ui::Color Ivory = ui::rgb(236, 232, 220);
constexpr ui::Color Ebony = ui::rgb(22, 22, 24);
constexpr ui::Color IvoryLit = ui::rgb(150, 186, 206);
constexpr ui::Color EbonyLit = ui::rgb(70, 110, 134);
constexpr ui::Color Gap = ui::rgb(60, 60, 62);

const char* NoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Expects a note of 0 or more. Note 60 gives index 0 and 60 / 12 - 1 = 4, so "C4".
std::string noteName(int note) { return NoteNames[note % 12] + std::to_string(note / 12 - 1); }

// The lower on the key, the louder: y = 0 gives 1 and the bottom row 127. With height 101, y = 50
// gives 1 + 6300 / 100 = 64. The inner max avoids a division by zero for a height of 1.
int velocityAt(int y, int height) { return std::clamp(1 + (y * 126) / std::max(1, height - 1), 1, 127); }

// The computer keys, from the C of the middle octave: the home row white, the row above black.
struct TypedKey {
  int keyCode;
  int semitone;
};
constexpr TypedKey TypedKeys[] = {
    {'A', 0},  {'W', 1},  {'S', 2},  {'E', 3},  {'D', 4},  {'F', 5},   {'T', 6},  {'G', 7},  {'Y', 8},
    {'H', 9},  {'U', 10}, {'J', 11}, {'K', 12}, {'O', 13}, {'L', 14},  {'P', 15}, {186, 16}, {222, 17},
};

}  // namespace

KeyboardWindow::KeyboardWindow(PlayContext& p) : ui::Form("Keyboard", "Keyboard"), program(p) {
  border = Border::FixedTool;
  backColor = ui::rgb(40, 40, 42);  // the panel's dark grey
  // The extra pixel shows the gap line to the right of the last white key.
  width = 2 * Margin + WhiteKeys * WhiteWidth + 1;
  height = BarHeight + WhiteHeight + Margin;
  keyPreview = true;

  ui::place(Oct_Down, Margin, 8, 70, 22);
  Oct_Down.caption = "Octave -";
  Oct_Down.tabStop = false;
  ui::place(Oct_Display, Margin + 76, 9, 90, 19);
  Oct_Display.backColor = ui::colors::Black;
  Oct_Display.foreColor = ui::colors::Green;
  Oct_Display.fontSize = 9.75;
  Oct_Display.alignment = 2;
  Oct_Display.locked = true;
  Oct_Display.tabStop = false;
  ui::place(Oct_Up, Margin + 172, 8, 70, 22);
  Oct_Up.caption = "Octave +";
  Oct_Up.tabStop = false;
  ui::place(Sustain_Led, Margin + 272, 12, 14, 14);
  Sustain_Led.picture = pictures::ref(pictures::LedColor::Off);
  Sustain_Led.transparent = true;
  Sustain_Led.tabStop = false;
  ui::place(Sustain, Margin + 292, 11, 90, 17);
  ui::styleCaption(Sustain, "Sustain");
  Sustain.backColor = backColor;
  Sustain.tabStop = false;
  ui::place(Keys, Margin, BarHeight, WhiteKeys * WhiteWidth + 1, WhiteHeight + 1);
  Keys.backColor = Gap;
  Keys.tabIndex = 0;

  Oct_Down.onClick = [this] { shiftOctave(-1); };
  Oct_Up.onClick = [this] { shiftOctave(1); };
  Sustain.onClick = [this] { Sustain_Click(); };
  Keys.onMouseDown = [this](const ui::MouseEvent& m) { Keys_MouseDown(m); };
  Keys.onMouseMove = [this](const ui::MouseEvent& m) { Keys_MouseMove(m); };
  Keys.onMouseUp = [this](const ui::MouseEvent& m) { Keys_MouseUp(m); };
  // A form previews key presses only (keyPreview), so releases are hooked on each control below.
  onKeyDown = [this](ui::KeyEvent& e) { Form_KeyDown(e); };
  // The release reaches whichever control has the focus.
  for (ui::Control* c : controls()) c->onKeyUp = [this](ui::KeyEvent& e) { Form_KeyUp(e); };
  // A key held while the focus leaves never reports its release here.
  onDeactivate = [this] { releaseTyped(); };
  onUnload = [this] {
    releaseMouseNote();
    releaseTyped();
    // The pedal may be held from the MIDI keyboard instead, so it is lifted only when this
    // window's own box is ticked.
    if (program.play.pedal && Sustain.value == 1) Play_Sustain(program, false);
    // Destroyed once the close has run to its end (the window is still inside its own event).
    PlayContext& p = program;
    // The posted call can run after this window is gone, so it captures no `this`. The pointer is
    // first compared with the current window and dereferenced only when they match; a window shown
    // again in the meantime stays.
    KeyboardWindow* closed = this;
    p.host.post([&p, closed, alive = std::weak_ptr<bool>(p.playAlive)] {
      if (alive.expired()) return;
      if (p.keyboard.get() == closed && !closed->visible) p.keyboard.reset();
    });
  };

  program.playLinks.notesChanged = [this] { redraw(); };
  // A shift of 0 moves nothing but fills the range display, the button states and the first
  // drawing.
  shiftOctave(0);
}

// The callback captures `this` and must not outlive the window.
KeyboardWindow::~KeyboardWindow() { program.playLinks.notesChanged = nullptr; }

// White key 8, for example, is octave 1, step 1: 12 + 2 = 14 semitones above the lowest note.
std::optional<KeyboardWindow::Hit> KeyboardWindow::keyAt(int x, int y) const {
  if (x < 0 || y < 0 || y >= WhiteHeight || x >= WhiteKeys * WhiteWidth) return std::nullopt;
  const int white = x / WhiteWidth;
  const int octave = white / 7, step = white % 7;
  // A black key lies over the edge between two white keys.
  if (y < BlackHeight) {
    const int inKey = x % WhiteWidth;
    // Each black key is hit from two sides: the right end of the white key before it (one semitone
    // up) and the left end of the one after it (one down). Between C and D both give C#: 0 + 1 and
    // 2 - 1.
    const int half = BlackWidth / 2 + 1;
    if (inKey >= WhiteWidth - half && BlackAfter[static_cast<std::size_t>(step)] && white + 1 < WhiteKeys)
      return Hit{lowestNote() + 12 * octave + WhiteSemitone[static_cast<std::size_t>(step)] + 1, velocityAt(y, BlackHeight)};
    // step > 0 also keeps the index from going below 0; no black key lies left of a C.
    if (inKey < half && step > 0 && BlackAfter[static_cast<std::size_t>(step - 1)])
      return Hit{lowestNote() + 12 * octave + WhiteSemitone[static_cast<std::size_t>(step)] - 1, velocityAt(y, BlackHeight)};
  }
  // Velocity is measured over the whole white key here, over the shorter black key above.
  return Hit{lowestNote() + 12 * octave + WhiteSemitone[static_cast<std::size_t>(step)], velocityAt(y, WhiteHeight)};
}

std::optional<int> KeyboardWindow::typedNote(int keyCode) const {
  for (const TypedKey& k : TypedKeys)
    if (k.keyCode == keyCode) return lowestNote() + 24 + k.semitone;
  return std::nullopt;
}

// At either limit the clamp leaves shift_ as it is, and a note held by the mouse sounds on.
void KeyboardWindow::shiftOctave(int by) {
  const int s = std::clamp(shift_ + by, MinShift, MaxShift);
  if (s != shift_) {
    // The keys move: what the mouse holds ends (the computer keys keep their notes until released).
    releaseMouseNote();
    shift_ = s;
  }
  Oct_Display.text = noteName(lowestNote()) + " - " + noteName(lowestNote() + 12 * Octaves);
  Oct_Down.enabled = shift_ > MinShift;
  Oct_Up.enabled = shift_ < MaxShift;
  redraw();
}

void KeyboardWindow::redraw() {
  Keys.cls();
  auto box = [this](ui::DrawOp::Type type, int x1, int y1, int x2, int y2, ui::Color c) {
    ui::DrawOp op;
    op.type = type;
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.color = c;
    Keys.drawing.push_back(op);
  };
  using T = ui::DrawOp::Type;
  const int base = lowestNote();
  for (int w = 0; w < WhiteKeys; ++w) {
    const int note = base + 12 * (w / 7) + WhiteSemitone[static_cast<std::size_t>(w % 7)];
    const int x = w * WhiteWidth;
    box(T::FillRect, x + 1, 0, x + WhiteWidth - 1, WhiteHeight - 1, NoteSounds(program, note) ? IvoryLit : Ivory);
    box(T::Line, x + 1, WhiteHeight - 4, x + WhiteWidth - 1, WhiteHeight - 4, ui::rgb(200, 196, 186));  // the front edge
  }
  // The drawing is replayed in order, so the black keys come after all the white ones they
  // overlap.
  for (int w = 0; w + 1 < WhiteKeys; ++w) {
    if (!BlackAfter[static_cast<std::size_t>(w % 7)]) continue;
    const int note = base + 12 * (w / 7) + WhiteSemitone[static_cast<std::size_t>(w % 7)] + 1;
    const int x = (w + 1) * WhiteWidth - BlackWidth / 2;
    const bool lit = NoteSounds(program, note);
    box(T::FillRect, x, 0, x + BlackWidth, BlackHeight, lit ? EbonyLit : Ebony);
    box(T::FillRect, x + 2, BlackHeight - 6, x + BlackWidth - 2, BlackHeight - 2, lit ? EbonyLit : ui::rgb(64, 64, 68));
  }
  // The lamp follows the pedal from any source, whereas the box shows only its own state.
  Sustain_Led.picture = pictures::ref(program.play.pedal ? pictures::LedColor::Red : pictures::LedColor::Off);
  // Before the form is shown there is no Ui; the drawing list is then filled for later.
  if (ui::Ui* u = ui()) u->refresh();
}

void KeyboardWindow::Keys_MouseDown(const ui::MouseEvent& m) {
  if (!(m.button & ui::LeftButton)) return;
  const auto hit = keyAt(m.x, m.y);
  if (!hit) return;
  releaseMouseNote();
  mouseNote_ = hit->note;
  Play_Note(program, hit->note, hit->velocity);
}

void KeyboardWindow::Keys_MouseMove(const ui::MouseEvent& m) {
  // A drag plays only if it began on a key. After an octave shift has ended the mouse's note, a
  // new press is needed.
  if (!(m.button & ui::LeftButton) || mouseNote_ < 0) return;
  const auto hit = keyAt(m.x, m.y);
  // Off the keys the last note sounds on until the button is released or another key is reached.
  if (!hit || hit->note == mouseNote_) return;
  releaseMouseNote();
  mouseNote_ = hit->note;
  Play_Note(program, hit->note, hit->velocity);
}

void KeyboardWindow::Keys_MouseUp(const ui::MouseEvent& m) {
  if (m.button & ui::LeftButton) releaseMouseNote();
}

void KeyboardWindow::releaseMouseNote() {
  if (mouseNote_ < 0) return;
  const int note = mouseNote_;
  mouseNote_ = -1;
  // A computer key may hold the same note: it sounds on.
  for (int held : typed_)
    if (held == note + 1) return;
  Play_Note(program, note, 0);
}

void KeyboardWindow::releaseTyped() {
  for (std::size_t k = 0; k < typed_.size(); ++k) {
    if (typed_[k] == 0) continue;
    const int note = typed_[k] - 1;
    typed_[k] = 0;
    // The mouse still holds this note; releaseMouseNote will end it.
    if (note != mouseNote_) Play_Note(program, note, 0);
  }
}

void KeyboardWindow::Form_KeyDown(ui::KeyEvent& e) {
  if (e.shift & (ui::CtrlKey | ui::AltKey)) return;  // menus and access keys
  if (e.keyCode == 'Z' || e.keyCode == 'X') {
    // A held Z or X shifts just once, yet its repeats are swallowed too.
    if (!e.autoRepeat) shiftOctave(e.keyCode == 'Z' ? -1 : 1);
    e.handled = true;
    return;
  }
  const auto note = typedNote(e.keyCode);
  if (!note) return;
  e.handled = true;
  const auto k = static_cast<std::size_t>(e.keyCode & 0xFF);
  if (e.autoRepeat || typed_[k] != 0) return;  // held: it sounds already
  // The note is stored, not looked up again at the release: after A, then X, letting go of A still
  // ends the note it started, though the octave has moved.
  typed_[k] = *note + 1;
  Play_Note(program, *note, TypedVelocity);
}

void KeyboardWindow::Form_KeyUp(ui::KeyEvent& e) {
  const auto k = static_cast<std::size_t>(e.keyCode & 0xFF);
  // The range check comes before the slot is read, as the mask would turn a code such as 321 into
  // 65, the slot of A. Shift state is not checked, so a note ends even if Ctrl went down
  // meanwhile.
  if (e.keyCode < 0 || e.keyCode > 255 || typed_[k] == 0) return;
  e.handled = true;
  const int note = typed_[k] - 1;
  typed_[k] = 0;
  if (note != mouseNote_) Play_Note(program, note, 0);
}

void KeyboardWindow::Sustain_Click() { Play_Sustain(program, Sustain.value == 1); }

void ShowKeyboardWindow(PlayContext& p) {
  // A window closed a moment ago whose destruction is still posted makes way for a new one.
  if (p.keyboard && !p.keyboard->visible) p.keyboard.reset();
  // The old window must be gone before this one is built, since its destructor clears the
  // notesChanged link that the new constructor sets.
  if (!p.keyboard) p.keyboard = std::make_unique<KeyboardWindow>(p);
  p.ui().show(*p.keyboard);
  p.keyboard->Keys.setFocus();
}

}  // namespace zephyra
