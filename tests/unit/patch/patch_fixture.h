#pragma once
// A started program (main window, Editor, MIDI on the loopback device) for the patch windows'
// tests.
#include <fstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "patch/mks_patch.h"
#include "patch/patch.h"
#include "patch/patch_api.h"
#include "shell/main_window.h"
#include "shell/menu_wiring.h"
#include "shell/startup.h"
#include "test_support.h"

namespace zephyra::test {

class PatchTest : public ProgramTest {
 protected:
  void SetUp() override {
    std::ofstream(tmp.file("ZEPHYRA.INI")) << "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n";
    ASSERT_TRUE(Startup(p()));
    if (!mw().Menu_Tone_Patch.onClick) WirePatchMenus(p());
    midi().clear();
  }
  MainFrame& mw() { return *p().main; }
  Editor& ed() { return *p().editor; }
  std::uint8_t& patch(int index) { return p().tone.PatchData[static_cast<std::size_t>(index)]; }
  std::uint8_t& mks(int index) { return p().tone.MksPatchData[static_cast<std::size_t>(index)]; }

  // "&Patch..." for the JX-8P (the MKS-70 window when the MKS-70 is selected).
  Patch& openJx() {
    mw().Menu_Tone_Patch.onClick();
    midi().clear();
    return *p().patch;
  }
  MksPatch& openMks() {
    p().midi.SynthType = "Roland MKS-70";
    mw().Menu_Tone_Patch.onClick();
    midi().clear();
    return *p().mksPatch;
  }

  // The patch parameter message: format 21 (JX-8P) or 24 (MKS-70), channel 1 unless given.
  static Bytes patchMsg(int index, int value, int format = 0x21, int channel = 1) {
    return {0xF0, 0x41, 0x36, static_cast<std::uint8_t>(channel - 1), static_cast<std::uint8_t>(format), 0x30, 0x01,
            static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(value), 0xF7};
  }
  std::vector<Bytes> sent() { return midi().messages(); }

  static void press(ui::Control& c, int x = 0, int y = 0) {
    if (c.onMouseDown) c.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, x, y});
  }
  static void drag(ui::Control& c, int x, int y) { c.onMouseMove(ui::MouseEvent{ui::LeftButton, 0, x, y}); }
  static bool key(ui::Control& c, int code) {
    ui::KeyEvent k;
    k.keyCode = code;
    if (c.onKeyDown) c.onKeyDown(k);
    return k.handled;
  }
  // A key as the window sees it: the form first (it previews keys), then the control.
  static void formKey(ui::Form& f, ui::Control& c, int code) {
    ui::KeyEvent k;
    k.keyCode = code;
    if (f.keyPreview && f.onKeyDown) f.onKeyDown(k);
    if (!k.handled && c.onKeyDown) c.onKeyDown(k);
  }
};

}  // namespace zephyra::test
