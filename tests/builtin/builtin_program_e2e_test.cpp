// The program as a user without a synthesizer starts it: the Qt host (the RtMidi ports and the
// built-in JX-8P after them) on a JACK server without MIDI ports, no settings file. The start-up
// chooses the built-in JX-8P without a box; Tone > Send, PgUp on the Editor's DCO-1 range lever
// and a note then sound on the voice's JACK ports at the pitch the edit asks for (recorded by a
// JACK client of the test), and Tone > Receive gets the voice's tone back through its input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "midi/midi_out.h"
#include "plain_tone_on_voice.h"
#include "program_on_builtin.h"
#include "synth/memories.h"
#include "sound.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;
using e2e::pump;
using e2e::pumpUntil;

constexpr const char* Builtin = "Zephyra JX-8P (built-in)";

class BuiltinProgramE2E : public e2e::ProgramOnBuiltin {
 protected:
  BuiltinProgramE2E() : ProgramOnBuiltin("builtin-e2e") {}
};

TEST_F(BuiltinProgramE2E, AFirstStartWithoutPortsPlaysTheBuiltinVoiceOnJack) {
  ASSERT_EQ(test::providePlaybackDevice(), "");
  ASSERT_NO_FATAL_FAILURE(start());  // no settings file
  Program& p = *program;
  pump(50ms);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_EQ(p.midi.MidiEnabled, 1);
  EXPECT_EQ(p.midi.StartMidiSetup, 0);
  ASSERT_GE(p.midiOut.MidiOutDevice, 0);
  ASSERT_EQ(p.midi.OutDevices.at(static_cast<std::size_t>(p.midiOut.MidiOutDevice)), Builtin)
      << p.midi.OutDevices.size() << " output devices";
  ASSERT_GE(p.midi.MidiInDevice, 0);
  EXPECT_EQ(p.midi.InDevices.at(static_cast<std::size_t>(p.midi.MidiInDevice)), Builtin);
  // The Editor shows what the voice plays: its selected memory (memory 1 at a first start).
  const auto first = synth::ToneMemories::factory().tones[0];
  EXPECT_TRUE(std::equal(first.begin(), first.end(), p.tone.ToneData.begin()));
  EXPECT_TRUE(p.tone.ToneSaved);

  // Tone > Send of a plain saw tone (DCO-1 8'): the output opens and the voice's audio starts
  // on JACK (the automatic choice: a JACK server answers).
  std::unique_ptr<test::AudioRecorder> recorder;
  ASSERT_NO_FATAL_FAILURE(test::sendPlainToneAndRecord(p, recorder));
  test::AudioRecorder& rec = *recorder;

  // PgUp on the Editor's DCO-1 range lever, as the keyboard gives it: 8' becomes 4'.
  Editor& ed = *p.editor;
  ed.DCO1_Range.setFocus();
  pump(20ms);
  QWidget* lever = host->qtUi().widget(ed.DCO1_Range);
  ASSERT_NE(lever, nullptr);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
  QApplication::sendEvent(lever, &down);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_PageUp, Qt::NoModifier);
  QApplication::sendEvent(lever, &up);
  pump(20ms);
  ASSERT_EQ(p.tone.ToneData[11], 64);

  // A note, held for a second and a half.
  rec.start();
  MIDI_SendNote(p.midiOut, 69, 100);
  pump(1500ms);
  MIDI_SendNote(p.midiOut, 69, 0);
  const std::vector<float> left = rec.take(0), right = rec.take(1);
  ASSERT_GT(left.size(), rec.rate());
  EXPECT_GT(synth::test::rms(left, left.size() / 3, left.size()), 0.01) << "the voice sounds";
  EXPECT_GT(synth::test::rms(right, right.size() / 3, right.size()), 0.01);
  const std::vector<float> steady(left.begin() + static_cast<std::ptrdiff_t>(left.size() / 3), left.end());
  const double hz = synth::test::pitchHz(steady, rec.rate());
  EXPECT_NEAR(1200 * std::log2(hz / 880.0), 0.0, 2.0) << hz << " Hz (4' at note 69)";

  // Tone > Receive from the built-in input: the voice's tone (4') is written into memory 1 as a
  // bank send writes it; the Editor's tone changes without reaching the voice, the wait presses
  // the voice's tone button and the memory's tone comes back.
  MIDI_SendSysEx(p.midiOut, {0xF0, 0x41, 0x34, 0x00, 0x21, 0x20, 0x01, 0x00, 0x00, 0x02, 0xF7});
  pump(20ms);
  p.tone.ToneData[11] = 0;
  p.tone.ToneSaved = true;
  p.main->Menu_Tone_Receive.onClick();
  ASSERT_EQ(p.midi.ReceiveMode, 1);
  EXPECT_TRUE(pumpUntil([&] { return p.midi.ReceiveMode == 0; }, 3s)) << "the voice's tone did not arrive";
  EXPECT_EQ(p.tone.ToneData[11], 64);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

}  // namespace
}  // namespace zephyra
