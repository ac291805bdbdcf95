/*
 * Starts the whole program for each test with MIDI input and output on the loopback device, then
 * lets the test act on controls by calling their handlers directly. What the program sends is read
 * back from the loopback device.
 */
#pragma once
// A started program (main window, Editor, MIDI on the loopback device) for the Editor's tests.
#include <fstream>

#include "editor/editor.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "test_support.h"

namespace zephyra::test {

class EditorTest : public ProgramTest {
 protected:
  void SetUp() override {
    // The settings must be on disk before Startup reads them; the temporary stream closes the file
    // at the end of this statement.
    std::ofstream(tmp.file("ZEPHYRA.INI")) << "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n";
    ASSERT_TRUE(Startup(p()));
    // Drops what startup itself sent, so that sent() starts empty in each test.
    midi().clear();
  }
  Editor& ed() { return *p().editor; }
  MainFrame& mw() { return *p().main; }
  std::uint8_t& tone(int index) { return p().tone.ToneData[static_cast<std::size_t>(index)]; }

  // The single-parameter message on channel 1.
  static Bytes param(int index, int value) {
    return {0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, static_cast<std::uint8_t>(index),
            static_cast<std::uint8_t>(value), 0xF7};
  }
  std::vector<Bytes> sent() { return host.loopback().messages(); }

  void press(ui::Control& c, int x = 0, int y = 0) { c.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, x, y}); }
  void drag(ui::Control& c, int x, int y) { c.onMouseMove(ui::MouseEvent{ui::LeftButton, 0, x, y}); }
  void key(ui::Control& c, int code) {
    ui::KeyEvent k;
    k.keyCode = code;
    c.onKeyDown(k);
  }
};

}  // namespace zephyra::test
