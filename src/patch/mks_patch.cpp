/*
 * Runs the patch window, which edits the bytes of MksPatchData for two tones, A and B, through one
 * shared set of lists and one knob. MksToneSel says which tone is shown; changing it stores the
 * lists for the tone being left and then fills them from the other. Knob changes go through
 * SetMksPatchParam, which stores the byte, shows it and passes it on as a SysEx message, while
 * list changes are only stored. ShowMksPatchWindow is the way in: it creates the window if needed,
 * loads it when it is closed and then shows it.
 */
#include "patch/mks_patch.h"

#include <algorithm>
#include "midi/midi_out.h"
#include "patch/patch.h"
#include "patch/patch_context.h"
#include "platform/host.h"
#include "platform/pictures.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"
#include "tone/tone_params.h"

namespace zephyra {

using pictures::MksToneIcon;

namespace {

int clamp7(int v) { return std::clamp(v, 0, 127); }

using ui::place;

// Design positions are twips at 15 per pixel.
int px(int twips) { return twips / 15; }

// Only blanks are cut, not tabs. A string of blanks alone returns early, because there is no first
// character to count from.
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Changes the letters a to z only, whatever the locale; digits and # stay as they are.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The entry a combo shows: its selected entry, or the entry whose text was typed (compared
// without surrounding blanks, in upper case); -1 for none.
int shownEntry(const ui::Control& c) {
  // A selected entry wins over the text. Otherwise typed text is matched, so " a#1" in the split
  // point list becomes "A#1" and finds entry 13.
  const int n = static_cast<int>(c.items.size());
  if (c.listIndex >= 0 && c.listIndex < n) return c.listIndex;
  const std::string t = upper(trimmed(c.text));
  for (int i = 0; i < n; ++i)
    if (upper(c.items[static_cast<std::size_t>(i)]) == t) return i;
  return -1;
}

// An entry outside the list clears both selection and text. shownEntry then answers -1, and
// storeShown leaves the odd byte untouched instead of replacing it.
void showEntry(ui::Control& c, int entry) {
  const int n = static_cast<int>(c.items.size());
  if (entry >= 0 && entry < n) {
    c.listIndex = entry;
    c.text = c.items[static_cast<std::size_t>(entry)];
  } else {
    c.listIndex = -1;
    c.text.clear();
  }
}

}  // namespace

const std::vector<std::string>& SplitPointNames() {
  // Built once, at the first call. The order matters, because an entry's position plus
  // LowestSplitNote is the stored note: 3 names, 7 octaves of 12 and C8 make 88 entries, with C4
  // at 3 + 36 = 39.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v{"A0", "A#0", "B0"};
    static const char* const notes[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (int octave = 1; octave <= 7; ++octave)
      for (const char* n : notes) v.push_back(std::string(n) + std::to_string(octave));
    v.push_back("C8");
    return v;
  }();
  return names;
}

// ---- the window -----------------------------------------------------------------------------------

MksPatch::MksPatch(PatchContext& p) : ui::Form("MksPatch", "Patch Parameter"), program(p) {
  // The constructor only builds and wires the controls; the lists get their entries and values in
  // Form_Load.
  panel::DressPanelWindow(*this, Border::Dialog, MksPatchWidth, MksPatchHeight, MksPatchPanelPicture);
  keyPreview = true;
  RegisterPatchPictures(p.ui().pictures);
  build();
  onKeyDown = [this](ui::KeyEvent& k) { Form_KeyDown(k); };
  onUnload = [this] { Form_Unload(); };
}

// PanelState may still hold the address of a control in this window. The call is made here because
// the member controls still exist while the destructor body runs.
MksPatch::~MksPatch() { Patch_ReleaseSelection(program, *this); }

// Searches by the control's index, not by its position: the Key_Mode lamp with index 8 is the
// sixth in its vector. Gives null when no control has that index.
ui::Control* MksPatch::member_(const std::vector<std::unique_ptr<ui::Control>>& v, int member) {
  for (const auto& c : v)
    if (c->index == member) return c.get();
  return nullptr;
}

void MksPatch::build() {
  PatchContext& p = program;

  // The name display in its frame.
  place(Shape1, px(1725), px(4125), px(3195), px(345));
  Shape1.border = true;
  Shape1.borderColor = ui::rgb(150, 150, 150);
  Shape1.backColor = ui::colors::Black;
  place(Patch_Name, px(1755), px(4170), px(3150), px(240));
  Patch_Name.backColor = ui::colors::Black;
  Patch_Name.foreColor = ui::colors::Green;
  Patch_Name.maxLength = mkspatch::NameLength;
  Patch_Name.alignment = 2;
  Patch_Name.fontSize = 9.75;
  Patch_Name.tabIndex = 3;

  // The tone buttons with their icons.
  auto button = [](ui::Control& b, ui::Control& icon, int left, MksToneIcon letter) {
    place(b, left, px(4155), 22, 22);
    pictures::DressButton(b, icon, ref(letter));
  };
  button(Tone_A, Tone_A_Pic, px(90), MksToneIcon::A);
  button(Tone_B, Tone_B_Pic, px(525), MksToneIcon::B);
  // The icon is a control of its own, so it needs the same handler as the button under it.
  Tone_A.onClick = [this] { Tone_A_Click(); };
  Tone_A_Pic.onClick = [this] { Tone_A_Click(); };
  Tone_B.onClick = [this] { Tone_B_Click(); };
  Tone_B_Pic.onClick = [this] { Tone_B_Click(); };

  // The lists.
  place(Tone_Number, px(240), px(4965), px(1245), 21);
  // The list can be typed into as well as picked from, which is why both onClick and onChange are
  // connected.
  Tone_Number.editable = true;
  Tone_Number.backColor = ui::colors::White;
  Tone_Number.tabIndex = 0;
  Tone_Number.onClick = [this] { Tone_Number_Click(); };
  Tone_Number.onChange = [this] { Tone_Number_Change(); };
  place(Split_Point, px(240), px(5745), px(750), 21);
  Split_Point.editable = true;
  Split_Point.backColor = ui::colors::White;
  Split_Point.tabIndex = 1;
  Split_Point.onClick = [this] { Split_Point_Click(); };
  Split_Point.onChange = [this] { Split_Point_Change(); };

  // The UD tune knob of the shown tone.
  place(UDTune, px(2505), px(5040), 24, 24);
  panel::Dress(UDTune, PanelLook::PatchFineKnob);
  UDTune.tabIndex = 2;
  panel::DressPointer(UDTune, UDTune_Knopf, PanelLook::PatchFineKnob);
  // Tab stops once per knob, at the body.
  UDTune_Knopf.tabStop = false;

  udKnob_.control = &UDTune;
  udKnob_.pointer = &UDTune_Knopf;
  udKnob_.kind = panel::ElementKind::Fine;
  udKnob_.base = UDTune.top;
  // The number stays fixed because the panel functions read index for levers only. The bindings
  // below call udTuneIndex() each time they run, so they work on the element it names at that
  // moment.
  udKnob_.index = mkspatch::UdTuneA;
  udKnob_.bind.value = [this, &p] { return static_cast<int>(p.tone.MksPatchData[static_cast<std::size_t>(udTuneIndex())]); };
  udKnob_.bind.setParam = [this, &p](int v) { SetMksPatchParam(p, v, udTuneIndex()); };
  udKnob_.bind.store = [this, &p](int v) {
    // Clamping comes before the cast to a byte: 300 is stored as 127, where the cast alone would
    // give 44.
    p.tone.MksPatchData[static_cast<std::size_t>(udTuneIndex())] = static_cast<std::uint8_t>(clamp7(v));
  };
  udKnob_.bind.send = [this, &p] { SendMksPatchParam(p, udTuneIndex()); };
  udKnob_.bind.markChanged = [&p] { p.tone.ToneSaved = false; };
  // Body and pointer both receive events, and the pointer covers part of the body, so both drive
  // the same element.
  for (ui::Control* c : {&UDTune, &UDTune_Knopf}) {
    c->onMouseDown = [this, &p](const ui::MouseEvent& m) { panel::MouseDown(p, udKnob_, m); };
    c->onMouseMove = [this, &p](const ui::MouseEvent& m) { panel::MouseMove(p, udKnob_, m); };
    c->onKeyDown = [this](ui::KeyEvent& k) {
      // This knob has its own key rule, PatchKnobKey, in place of panel::KeyDown. A key without a
      // result stays unhandled.
      const auto v = PatchKnobKey(udKnob_.bind.value(), k.keyCode);
      if (!v) return;
      // Stored first because placeKnob reads the stored value; setParam then shows and sends it.
      udKnob_.bind.store(*v);
      placeKnob();
      udKnob_.bind.setParam(*v);
      k.handled = true;
    };
    // The pointer is selected even when the body has the focus, because a knob blinks its pointer.
    c->onGotFocus = [this, &p] { panel::Select(p, UDTune_Knopf); };
    c->onLostFocus = [this, &p] { panel::Deselect(p, UDTune_Knopf); };
  }

  // The panel's other controls: in place, at rest, without reactions.
  struct Fixed {
    ui::Control* c;
    PanelLook look;
    int left, top;
  };
  constexpr auto bm = PanelLook::Slider, br = PanelLook::LeverRight, kn = PanelLook::PatchFineKnob;
  const Fixed fixed[] = {
      {&LFO_Mod_Depth, bm, 3165, 5955}, {&Total_Volume, bm, 4140, 3540},  {&Bend_range, bm, 3315, 2940},
      {&AFT_Volume, bm, 3315, 1545},    {&AFT_Brilliance, bm, 2730, 1545}, {&Chase_Play, bm, 1275, 3525},
      {&Chase_Level, bm, 120, 3525},    {&Portamento, bm, 2475, 3540},    {&Portamento_Sw, br, 1260, 5895},
      {&Chase_Time, br, 705, 3525},     {&Bender, br, 1920, 5895},        {&AFT_Vibrato, br, 2145, 1545},
      {&Hold, br, 2535, 5895},          {&Dual_Detune, kn, 1170, 1380},   {&Chromatic_Shift, kn, 1695, 5040},
      {&UL_Balance, kn, 1170, 450},
  };
  for (const Fixed& f : fixed) {
    // Knob bodies are 24 x 24 so that the pointer's circle around 10, 10 fits inside; the other
    // elements are 16 x 16.
    const bool knob = IsKnob(f.look);
    place(*f.c, px(f.left), px(f.top), knob ? 24 : 16, knob ? 24 : 16);
    panel::Dress(*f.c, f.look);
    f.c->tabStop = false;
  }
  for (auto [body, ptr] : {std::pair{&Dual_Detune, &Dual_Detune_Knopf}, std::pair{&Chromatic_Shift, &Chromatic_Shift_Knopf},
                           std::pair{&UL_Balance, &UL_Balance_Knopf}}) {
    panel::DressPointer(*body, *ptr, kn);
    ptr->tabStop = false;
  }
  auto lamps = [this](std::vector<std::unique_ptr<ui::Control>>& v, const char* name,
                      std::initializer_list<std::pair<int, int>> members, int left) {
    // The first number of a pair becomes the control's index, the second is its top in twips. The
    // indexes have gaps, such as 4 to 8 in Key_Mode, so they do not match positions in the vector.
    for (auto [member, top] : members) {
      auto c = std::make_unique<ui::Control>(*this, name, ui::Kind::Image, member);
      place(*c, px(left), px(top), 14, 14);
      panel::Dress(*c, PanelLook::Lamp);
      c->tabStop = false;
      v.push_back(std::move(c));
    }
  };
  lamps(keyMode_, "Key_Mode", {{0, 345}, {1, 570}, {2, 795}, {3, 1020}, {4, 1245}, {8, 1470}}, 120);
  lamps(chaseMode_, "Chase_Mode", {{0, 2835}, {1, 2610}, {2, 2385}}, 1290);
  lamps(keyAssign_, "Key_Assign", {{0, 4830}, {1, 5055}, {2, 5280}, {4, 5505}, {5, 5730}, {6, 5955}}, 3825);
}

void MksPatch::Form_Load() {
  PatchContext& p = program;
  // The saved position is in twips and has to be converted for the current screen.
  left = TwipsToPixelsX(p.host, p.PatchLeft);
  top = TwipsToPixelsY(p.host, p.PatchTop);
  open_ = true;
  p.PatchOpen = true;
  // 1.
  PatchNameText = MksTestPatchName;
  Patch_Name.text = PatchNameText;
  // 2., 3.
  Tone_Number.items.clear();
  // Entry 0 reads "1", so a stored tone number is one less than the number shown: 99 appears as
  // 100.
  for (int i = 1; i <= 100; ++i) Tone_Number.items.push_back(std::to_string(i));
  Split_Point.items = SplitPointNames();
  // Both lists need a valid entry before the click below, which stores whatever they show.
  showEntry(Tone_Number, 0);
  showEntry(Split_Point, 0);
  // 4. As a click on Tone_A: stores the lists' first entries as tone B's.
  Tone_A_Click();
}

void MksPatch::ShowMksPatch() {
  const auto& d = program.tone.MksPatchData;
  std::string name;
  // The name takes up a fixed number of bytes, so the blanks that pad it are trimmed afterwards.
  for (int i = 0; i < mkspatch::NameLength; ++i) name.push_back(static_cast<char>(d[static_cast<std::size_t>(i)]));
  PatchNameText = upper(trimmed(name));
  Patch_Name.text = PatchNameText;
  // The lists and the knob show the tone the window shows.
  if (MksToneSel == "A") showTone(mkspatch::SplitPointA, mkspatch::ToneNumberA);
  else showTone(mkspatch::SplitPointB, mkspatch::ToneNumberB);
}

void MksPatch::showTone(int splitElement, int numberElement) {
  const auto& d = program.tone.MksPatchData;
  // The reverse of storeShown. A byte below LowestSplitNote gives a negative entry, and showEntry
  // then leaves the list blank.
  showEntry(Split_Point, d[static_cast<std::size_t>(splitElement)] - mkspatch::LowestSplitNote);
  showEntry(Tone_Number, d[static_cast<std::size_t>(numberElement)]);
  placeKnob();
}

void MksPatch::storeShown(int splitElement, int numberElement) {
  auto& d = program.tone.MksPatchData;
  // Nothing is stored for a list that shows no entry: its value stays as it was.
  if (const int s = shownEntry(Split_Point); s >= 0) d[static_cast<std::size_t>(splitElement)] = static_cast<std::uint8_t>(s + mkspatch::LowestSplitNote);
  if (const int n = shownEntry(Tone_Number); n >= 0) d[static_cast<std::size_t>(numberElement)] = static_cast<std::uint8_t>(n);
}

void MksPatch::placeKnob() { panel::Place(udKnob_); }

void MksPatch::Tone_A_Select() {
  // The lists still show tone B here, so they are stored before showTone overwrites them with tone
  // A's values.
  storeShown(mkspatch::SplitPointB, mkspatch::ToneNumberB);
  MksToneSel = "A";
  showTone(mkspatch::SplitPointA, mkspatch::ToneNumberA);
}

void MksPatch::Tone_B_Select() {
  MksToneSel = "B";
  // Must come before showTone, which replaces the contents of the lists. The elements are passed
  // in, so the changed MksToneSel has no effect on where this stores.
  storeShown(mkspatch::SplitPointA, mkspatch::ToneNumberA);
  showTone(mkspatch::SplitPointB, mkspatch::ToneNumberB);
}

// ---- events ---------------------------------------------------------------------------------------

void MksPatch::Tone_A_Click() {
  // The pressed button's icon sits at 4 and the raised one's at 3, so the letter moves one pixel
  // with the button.
  Tone_A.picture = {"Button_Dn3D", -1};
  Tone_A_Pic.left = Tone_A_Pic.top = 4;
  Tone_B.picture = {"Button_Up3D", -1};
  Tone_B_Pic.left = Tone_B_Pic.top = 3;
  Tone_A_Select();
}

void MksPatch::Tone_B_Click() {
  Tone_B.picture = {"Button_Dn3D", -1};
  Tone_B_Pic.left = Tone_B_Pic.top = 4;
  Tone_A.picture = {"Button_Up3D", -1};
  Tone_A_Pic.left = Tone_A_Pic.top = 3;
  Tone_B_Select();
}

// A split point or tone number typed or picked belongs to the shown tone at once, so that
// closing the window does not lose it.
void MksPatch::Split_Point_Change() {
  // Both lists are stored whichever one changed. Text that matches no entry, such as "C#" without
  // its octave, leaves the byte as it was.
  if (MksToneSel == "A") storeShown(mkspatch::SplitPointA, mkspatch::ToneNumberA);
  else storeShown(mkspatch::SplitPointB, mkspatch::ToneNumberB);
}
void MksPatch::Split_Point_Click() { Split_Point_Change(); }
void MksPatch::Tone_Number_Change() { Split_Point_Change(); }
void MksPatch::Tone_Number_Click() { Split_Point_Change(); }

void MksPatch::Form_KeyDown(ui::KeyEvent& k) {
  // Other keys are left unhandled for the control that has the focus.
  if (k.keyCode != ui::keys::Escape) return;
  k.handled = true;
  program.ui().close(*this);
}

void MksPatch::Form_Unload() { Patch_Unload(program, *this, open_); }

// ---- values and messages --------------------------------------------------------------------------

void SetMksPatchParam(PatchContext& p, int value, int index) {
  // An index outside the patch is ignored before it can reach the array; a value out of range is
  // clamped instead, since a MIDI data byte carries only 7 bits.
  if (index < 0 || index >= MksPatchSize) return;
  value = clamp7(value);
  p.tone.MksPatchData[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
  // While a tone is being loaded the byte is stored and nothing more: no display, no message and
  // no mark for unsaved changes.
  if (p.tone.LoadingTone) return;
  if (MksPatchParams[static_cast<std::size_t>(index)].kind == ParamKind::FineTune && p.mksPatch && p.mksPatch->isOpen())
    p.mksPatch->Patch_Name.text = std::to_string(FineTuneToCents(value));
  // Does nothing when the shell has not set the link.
  CallLink(p.shellLinks.restartDisplayTimer);
  SendMksPatchParam(p, index);
  p.tone.ToneSaved = false;
}

void SendMksPatchParam(PatchContext& p, int index) {
  // Both switches must be 1, otherwise the change stays in memory only. The index is tested again
  // because the knob's send binding calls this function directly.
  if (p.midi.MidiEnabled != 1 || p.midi.AutoSend != 1) return;
  if (index < 0 || index >= MksPatchSize) return;
  MIDI_SendSysEx(p.midiOut, ComposePatchParamMessage(p, PatchSynth::MKS70, index,
                                             p.tone.MksPatchData[static_cast<std::size_t>(index)]));
}

void ShowMksPatch(PatchContext& p) {
  // With no window, or a closed one, there is nothing to refresh; the bytes are read when they are
  // next shown.
  if (p.mksPatch && p.mksPatch->isOpen()) p.mksPatch->ShowMksPatch();
}

MksPatch& ShowMksPatchWindow(PatchContext& p) {
  if (!p.mksPatch) p.mksPatch = std::make_unique<MksPatch>(p);
  MksPatch& w = *p.mksPatch;
  // Form_Load resets the name and both lists, so it must not run again on a window that is already
  // open.
  if (!w.isOpen()) w.Form_Load();
  p.ui().show(w);
  return w;
}

}  // namespace zephyra
