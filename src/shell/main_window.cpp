#include "shell/main_window.h"

#include <functional>

#include "editor/editor.h"
#include "platform/pictures.h"
#include "shell/program.h"

namespace zephyra {

using pictures::Button;
using pictures::LedColor;
using pictures::SeqKey;

MainWindow::MainWindow(Program& p) : ui::Form("Zephyra", "Zephyra"), program(p) {
  border = Border::Sizable;
  backColor = ui::colors::DarkGrey;  // the workspace
  // Design position and size 1065, 1695, 7485 x 4950 twips; start-up replaces them.
  const double tx = p.host.twipsPerPixelX(), ty = p.host.twipsPerPixelY();
  left = static_cast<int>(1065 / tx);
  top = static_cast<int>(1695 / ty);
  width = static_cast<int>(7485 / tx);
  height = static_cast<int>(4950 / ty);
  buildMenuTree();

  Timer_Display = p.host.createTimer();
  Timer_Display->setInterval(1000);
  Timer_Display->setEnabled(false);
  Seq_Tmr = p.host.createTimer();
  Seq_Tmr->setEnabled(false);
  Seq_Tmr->setInterval(250);

  RegisterPictureStore(p.ui().pictures);
  p.Seq_Tmr = Seq_Tmr.get();

  // The tone model's announcements that change this window's menus and caption.
  ToneHooks& hooks = p.tone.hooks;
  listening_.to(hooks.onNewFile, [this] {
    Menu_File_Save.enabled = false;
    caption = "Zephyra";
  });
  listening_.to(hooks.onUndoAvailable, [this](bool available) { Menu_Edit_Undo.enabled = available; });
  listening_.to(hooks.onSynthChanged, [this, &p](bool mks) {
    Menu_Tone_Send.visible = !mks;
    Menu_Tone_Send_A.visible = mks;
    Menu_Tone_Send_B.visible = mks;
    if (mks) p.tone.MksTone = Menu_Tone_Send_A.checked ? "Tone A" : "Tone B";
  });
}

MainWindow::~MainWindow() {
  if (program.Seq_Tmr == Seq_Tmr.get()) program.Seq_Tmr = nullptr;
  program.host.onTerminate = nullptr;  // the shut-down has nothing more to close
}

void MainWindow::buildMenuTree() {
  Menu_File_Tone.children = {&Menu_File_New, &Menu_File_Open, &Menu_File_Save, &Menu_File_SaveAs, &Menu_File_Trenn_1};
  for (auto& m : Menu_File_Recent) Menu_File_Tone.children.push_back(&m);
  Menu_File_Seq.children = {&Menu_File_Seq_New, &Menu_File_Seq_Open, &Menu_File_Seq_Save, &Menu_File_Seq_SaveAs,
                            &Menu_File_Seq_Trenn_1};
  for (auto& m : Menu_File_Seq_Recent) Menu_File_Seq.children.push_back(&m);
  Menu_File.children = {&Menu_File_Tone, &Menu_File_Seq, &Menu_File_Trenn_2, &Menu_File_Exit};

  Menu_Edit.children = {&Menu_Edit_Undo, &Menu_Edit_History};
  Menu_MIDI.children = {&Menu_MIDI_CloseOutput, &Menu_MIDI_Setup, &Menu_MIDI_Trenn,
                        &Menu_MIDI_Osc,         &Menu_MIDI_Seq,   &Menu_MIDI_Seq_Load};
  Menu_Tone.children = {&Menu_Tone_Name,  &Menu_Tone_Patch,   &Menu_Tone_Trenn1, &Menu_Tone_Random, &Menu_Tone_Mutate,
                        &Menu_Tone_Generate, &Menu_Tone_Search, &Menu_Tone_Trenn2,
                        &Menu_Tone_Receive, &Menu_Tone_Send, &Menu_Tone_Send_A, &Menu_Tone_Send_B};
  Menu_Windows_Zoom.children.clear();
  for (auto& m : Menu_Windows_Zoom_Percent) Menu_Windows_Zoom.children.push_back(&m);
  Menu_Windows_Zoom.children.push_back(&Menu_Windows_Zoom_Fit);
  Menu_Windows.children = {&Menu_Windows_Library, &Menu_Windows_Collection, &Menu_Windows_Keyboard, &Menu_Windows_Trenn,  &Menu_Windows_SavePos,
                           &Menu_Windows_Reset,   &Menu_Windows_Trenn2, &Menu_Windows_Zoom};
  Menu_Windows.windowList = true;
  Menu_Help.children = {&Menu_Help_Howto, &Menu_Help_Search, &Menu_Help_Trenn, &Menu_Help_About};
  menus = {&Menu_File, &Menu_Edit, &Menu_MIDI, &Menu_Tone, &Menu_Windows, &Menu_Help};

  // Initial states.
  Menu_File_Save.enabled = false;
  Menu_File_Trenn_1.visible = false;
  for (auto& m : Menu_File_Recent) m.visible = false;
  Menu_File_Seq_Save.enabled = false;
  Menu_File_Seq_Trenn_1.visible = false;
  for (auto& m : Menu_File_Seq_Recent) m.visible = false;
  Menu_Edit_Undo.enabled = false;
  Menu_Tone_Send_A.visible = false;
  Menu_Tone_Send_A.checked = true;
  Menu_Tone_Send_B.visible = false;
  Menu_Windows_Zoom_Percent[0].checked = true;  // 100 %
}

ui::MenuItem* MainWindow::findMenu(const std::string& n) {
  std::function<ui::MenuItem*(ui::MenuItem*)> walk = [&](ui::MenuItem* m) -> ui::MenuItem* {
    if (m->name == n) return m;
    for (ui::MenuItem* c : m->children)
      if (ui::MenuItem* r = walk(c)) return r;
    return nullptr;
  };
  for (ui::MenuItem* m : menus)
    if (ui::MenuItem* r = walk(m)) return r;
  return nullptr;
}

void ReactivateMainWindow(Program& p) {
  if (!p.main || !p.main->visible) return;
  p.ui().show(*p.main);  // to the front, active
  if (p.editor && p.editor->visible)
    if (ui::Control* c = p.editor->activeControl()) p.ui().setFocus(*c);
}

void RegisterPictureStore(ui::PictureStore& s) {
  for (int i = 0; i <= static_cast<int>(LedColor::Yellow); ++i) s.add(pictures::Led, i, 14, 14);
  s.add("Record", -1, 14, 14);
  s.add("Start_Disabled", -1, 14, 14);
  s.add("Start_Enabled", -1, 14, 14);
  s.add("Stop_Disabled", -1, 14, 14);
  s.add("Stop_Enabled", -1, 14, 14);
  s.add("Button_Up3D", -1, 20, 20);
  s.add("Button_Dn3D", -1, 20, 20);
  auto add = [&s](const ui::PictureRef& r, int width, int height) { s.add(r.name, r.index, width, height); };
  for (Button b : {Button::LeverLeft, Button::LeverLeftLit, Button::LeverRight, Button::LeverRightLit,
                   Button::SliderCap, Button::SliderCapLit})
    add(ref(b), 16, 16);
  add(ref(Button::Pointer), 4, 4);
  add(ref(Button::PointerLit), 4, 4);
  add(ref(Button::Knob), 24, 24);
  add(ref(Button::Keys), 41, 20);
  add(ref(Button::KeysPressed), 41, 20);
  for (int i = 0; i <= static_cast<int>(SeqKey::BlackPressed); ++i) s.add(pictures::SeqKeys, i, 38, 12);
}

}  // namespace zephyra
