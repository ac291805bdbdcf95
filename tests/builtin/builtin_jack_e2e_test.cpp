// The program playing the built-in JX-8P on a real JACK server: the program's own MIDI output
// code sends a tone, an edit and a note to "Zephyra JX-8P (built-in)", and a JACK client of the
// test records the voice's audio ports (on the program's one JACK client): sound at the pitch the
// edit asks for, also after the server's period changed while the note sounds.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/ringbuffer.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio_recorder.h"
#include "jack_support.h"
#include "midi/midi_out.h"
#include "devices/builtin/builtin_midi_devices.h"
#include "hosts/headless/headless_host.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "sound.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;

// A headless host whose MIDI devices are the built-in ones.
class BuiltinHost : public platform::HeadlessHost {
 public:
  platform::MidiDevices& midi() override { return *devices; }
  std::unique_ptr<platform::BuiltinMidiDevices> devices;
};

TEST(BuiltinJackE2E, AnEditAndANoteSoundOnTheJackPortsAtTheirPitch) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  ASSERT_EQ(test::providePlaybackDevice(), "");
  platform::AudioChoice audio;
  audio.api = "jack";
  audio.connectPorts = false;

  BuiltinHost host;
  host.devices = std::make_unique<platform::BuiltinMidiDevices>(&host, nullptr, audio);
  std::vector<std::string> problems;
  host.devices->voice().setAudioProblemHandler([&problems](const std::string& t) { problems.push_back(t); });
  Program p(host);
  p.main = std::make_unique<MainWindow>(p);
  p.midi.MidiEnabled = 1;
  p.midi.AutoSend = 1;
  p.midi.MidiChannel = 1;

  // The program finds the built-in device by its name and opens it.
  const int count = p.devices().outNumDevs();
  p.midiOut.MidiOutDevice = -2;
  for (int i = 0; i < count; ++i) {
    std::string name;
    if (p.devices().outGetName(i, name) == platform::mmsys::NoError && name == "Zephyra JX-8P (built-in)") p.midiOut.MidiOutDevice = i;
  }
  ASSERT_GE(p.midiOut.MidiOutDevice, 0);
  ASSERT_EQ(MIDI_Out_Open(p.midiOut), platform::mmsys::NoError);
  // The first message that can sound starts the audio output: the tone (Tone/Send) will.
  const auto plain = synth::test::plainTone();
  std::copy(plain.begin(), plain.end(), p.tone.ToneData.begin());
  SetupHeaders(p);
  SendTone(p);
  // Started on the voice's worker thread: the window thread did not wait for it.
  EXPECT_NE(host.devices->voice().audioState(), platform::BuiltinVoice::AudioState::Stopped);
  ASSERT_TRUE(host.devices->voice().waitAudioIdle(5000));
  host.doEvents();
  ASSERT_EQ(host.devices->voice().audioState(), platform::BuiltinVoice::AudioState::Running)
      << host.devices->voice().audioError();
  EXPECT_EQ(host.devices->voice().apiName(), "jack");

  test::AudioRecorder rec;
  ASSERT_TRUE(rec.ok());
  const auto outs = rec.outputs("^Zephyra:JX-8P ");
  ASSERT_EQ(outs.size(), 2u) << "the voice's two audio outputs";
  ASSERT_TRUE(rec.connect(outs[0], 0));
  ASSERT_TRUE(rec.connect(outs[1], 1));
  EXPECT_EQ(host.devices->voice().sampleRate(), rec.rate());

  // A plain saw tone (Tone/Send above: the whole tone and the patch values), then an edit: DCO-1
  // TUNE +7 semitones. Then a note.
  SetToneParam(p, 96, 13);
  rec.start();
  MIDI_SendNote(p.midiOut, 69, 100);
  std::this_thread::sleep_for(1000ms);
  // The server's period changes while the note sounds: the voice plays on at the new size.
  const jack_nframes_t period = jack_get_buffer_size(rec.client());
  ASSERT_EQ(jack_set_buffer_size(rec.client(), period == 256 ? 512 : 256), 0);
  std::this_thread::sleep_for(500ms);
  rec.take(0);
  rec.take(1);
  std::this_thread::sleep_for(1000ms);
  jack_set_buffer_size(rec.client(), period);
  MIDI_SendNote(p.midiOut, 69, 0);
  MIDI_Out_CloseAll(p.midiOut);
  for (int i = 0; i < 5; ++i) host.doEvents();

  const std::vector<float> left = rec.take(0), right = rec.take(1);
  ASSERT_GT(left.size(), rec.rate() / 2);  // after the change: most of a second arrived
  EXPECT_GT(synth::test::rms(left, left.size() / 3, left.size()), 0.01) << "the voice sounds";
  EXPECT_GT(synth::test::rms(right, right.size() / 3, right.size()), 0.01);
  const std::vector<float> steady(left.begin() + static_cast<std::ptrdiff_t>(left.size() / 3), left.end());
  const double hz = synth::test::pitchHz(steady, rec.rate());
  const double expected = 440.0 * std::pow(2.0, 7.0 / 12);
  EXPECT_NEAR(1200 * std::log2(hz / expected), 0.0, 2.0) << hz << " Hz";
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(host.devices->voice().tone().tone[13], 96);
}

}  // namespace
}  // namespace zephyra
