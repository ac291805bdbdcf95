#pragma once
// A started program (main window, Editor, MIDI on the loopback device) for the sequencer's tests.
#include <fstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "sequencer/seq_engine.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_api.h"
#include "sequencer/sequencer_window.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "test_support.h"

namespace zephyra::test {

class SeqTest : public ProgramTest {
 protected:
  void SetUp() override {
    std::ofstream(tmp.file("ZEPHYRA.INI")) << "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n";
    ASSERT_TRUE(Startup(p()));
    midi().clear();
  }

  SeqState& seq() { return p().seq; }
  MainFrame& mw() { return *p().main; }
  Editor& ed() { return *p().editor; }
  platform::Timer& clock() { return *p().main->Seq_Tmr; }
  Sequencer& window() {
    ShowSequencer(p());
    return *p().sequencer;
  }
  std::uint8_t& cell(int step, int row) { return seq().SeqCells[static_cast<std::size_t>(step * 13 + row)]; }

  // Every message that reached the wire since the last clear.
  std::vector<Bytes> sent() { return host.loopback().messages(); }
  // Advance the virtual clock by whole clock intervals.
  void ticks(int n) { host.advance(static_cast<std::int64_t>(clock().interval()) * n); }

  static Bytes noteOn(int note, int velocity, int channel = 1) {
    return {static_cast<std::uint8_t>(0x8F + channel), static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(velocity)};
  }
  static Bytes allNotesOff(int channel = 1) { return {static_cast<std::uint8_t>(0xAF + channel), 123, 0}; }

  // The steps the clock played, read from the wire: the matrix holds one note in row `step` of
  // each step, so the one note with velocity 127 of each tick names its step.
  void markSteps() {
    seq().SeqCells.fill(0);
    for (int s = 0; s < 8; ++s) cell(s, s) = 127;
  }
  std::vector<int> playedSteps() {
    std::vector<int> steps;
    for (const Bytes& m : sent())
      if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] == 127) steps.push_back(program->seq.SeqBaseNote + 12 - m[1]);
    return steps;
  }

  static void mouse(ui::Control& c, int button, int x = 0, int y = 0, int shift = 0) {
    if (c.onMouseDown) c.onMouseDown(ui::MouseEvent{button, shift, x, y});
    if (c.onMouseUp) c.onMouseUp(ui::MouseEvent{button, shift, x, y});
    if (c.onClick) c.onClick();
  }
};

}  // namespace zephyra::test
