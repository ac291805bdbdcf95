/*
 * Builds the main window's ties to the program and fills the picture store. The constructor
 * registers the pictures, lends the step timer to the program and subscribes to three tone hooks,
 * which from then on drive Save, Undo, the Send entries and the caption. The destructor takes back
 * the timer pointer and the terminate handler, since both would outlive the window.
 */
#include "shell/main_window.h"

#include <functional>

#include "editor/editor.h"
#include "platform/pictures.h"
#include "shell/program.h"

namespace zephyra {

using pictures::Button;
using pictures::LedColor;
using pictures::SeqKey;

MainWindow::MainWindow(Program& p) : MainFrame(p.host), program(p) {
  RegisterPictureStore(p.ui().pictures);
  // A borrowed pointer: the window keeps ownership, so the destructor has to clear it.
  p.Seq_Tmr = Seq_Tmr.get();

  // The tone model's announcements that change this window's menus and caption.
  ToneHooks& hooks = p.tone.hooks;
  listening_.to(hooks.onNewFile, [this] {
    Menu_File_Save.enabled = false;
    caption = "Zephyra";
  });
  listening_.to(hooks.onUndoAvailable, [this](bool available) { Menu_Edit_Undo.enabled = available; });
  // Either the single Send entry or the A/B pair shows. MksTone is set from A's check mark only
  // when the MKS type is chosen; otherwise it keeps its last value.
  listening_.to(hooks.onSynthChanged, [this, &p](bool mks) {
    Menu_Tone_Send.visible = !mks;
    Menu_Tone_Send_A.visible = mks;
    Menu_Tone_Send_B.visible = mks;
    if (mks) p.tone.MksTone = Menu_Tone_Send_A.checked ? "Tone A" : "Tone B";
  });
}

MainWindow::~MainWindow() {
  // Cleared only while it still points to this window's timer, so a timer set by someone else
  // stays.
  if (program.Seq_Tmr == Seq_Tmr.get()) program.Seq_Tmr = nullptr;
  program.host.onTerminate = nullptr;  // the shut-down has nothing more to close
}

void RegisterPictureStore(ui::PictureStore& s) {
  // The bound is inclusive, so a colour placed after Yellow in the enum would not be registered.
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
