// The built-in JX-8P behind the MidiDevices interface, without an audio device: the lists, the
// routing to the real devices, the tone-button press on its input, and a failed audio output
// that is reported but never fails the MIDI side.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "devices/builtin/builtin_midi_devices.h"
#include "devices/builtin/jack_audio_out.h"
#include "hosts/headless/headless_host.h"
#include "devices/loopback/loopback_midi.h"

namespace zephyra::platform {
namespace {

// An audio choice that can never open: the tests need no sound card and touch no JACK server.
AudioChoice noAudio() {
  AudioChoice c;
  c.api = "alsa";
  c.device = "no such audio device";
  return c;
}

class BuiltinDevices : public ::testing::Test {
 protected:
  BuiltinDevices() {
    // The voice's memories are kept beside the settings: in a folder of this test's own.
    host.programDir = host.configDir = dir.string();
    auto loop = std::make_unique<LoopbackMidi>(&host);
    loop->outNames = {"Real Out A", "Real Out B"};
    loop->inNames = {"Real In"};
    real = loop.get();
    dev = std::make_unique<BuiltinMidiDevices>(&host, std::move(loop), noAudio());
    dev->voice().setAudioProblemHandler([this](const std::string& text) { problems.push_back(text); });
  }
  // What is posted runs, the audio worker's answers included.
  void run() {
    for (int i = 0; i < 10; ++i) {
      dev->voice().waitAudioIdle(2000);
      host.doEvents();
    }
  }
  ~BuiltinDevices() override {
    dev.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir = [] {
    static std::atomic<int> counter{0};
    auto d = std::filesystem::temp_directory_path() /
             ("zephyra-builtin-dev-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(d);
    return d;
  }();
  HeadlessHost host;
  LoopbackMidi* real = nullptr;
  std::unique_ptr<BuiltinMidiDevices> dev;
  std::vector<std::string> problems;
};

TEST_F(BuiltinDevices, ListedAfterTheRealDevicesUnderItsName) {
  ASSERT_EQ(dev->outNumDevs(), 3);
  ASSERT_EQ(dev->inNumDevs(), 2);
  std::string name;
  EXPECT_EQ(dev->outGetName(1, name), mmsys::NoError);
  EXPECT_EQ(name, "Real Out B");
  EXPECT_EQ(dev->outGetName(2, name), mmsys::NoError);
  EXPECT_EQ(name, "Zephyra JX-8P (built-in)");
  EXPECT_EQ(dev->inGetName(1, name), mmsys::NoError);
  EXPECT_EQ(name, "Zephyra JX-8P (built-in)");
  EXPECT_EQ(dev->outGetName(3, name), mmsys::BadDeviceId);

  // Alone it is the only device, and the mapper's choice.
  BuiltinMidiDevices alone(&host, nullptr, noAudio());
  EXPECT_EQ(alone.outNumDevs(), 1);
  MidiHandle h = -1;
  EXPECT_EQ(alone.outOpen(MidiMapper, h), mmsys::NoError);
  EXPECT_TRUE(alone.builtinOutputOpen());
}

TEST_F(BuiltinDevices, RealDevicesWorkAsBefore) {
  dev->outNumDevs();
  MidiHandle h = -1;
  ASSERT_EQ(dev->outOpen(0, h), mmsys::NoError);
  EXPECT_FALSE(dev->builtinOutputOpen());
  EXPECT_EQ(dev->outShortMsg(h, 0x643C90), mmsys::NoError);
  const Bytes sysex{0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x23, 0x05, 0xF7};
  EXPECT_EQ(dev->outLongMsg(h, sysex, 0), mmsys::NoError);
  EXPECT_EQ(dev->outClose(h), mmsys::NoError);
  EXPECT_EQ(real->wire(), (Bytes{0x90, 0x3C, 0x64, 0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x23, 0x05, 0xF7}));
  // The voice heard nothing of it.
  EXPECT_NE(dev->voice().tone().tone[0x23], 5);
}

TEST_F(BuiltinDevices, NoAudioIsReportedOnceAndTheDeviceWorksOn) {
  dev->outNumDevs();
  MidiHandle h = -1;
  ASSERT_EQ(dev->outOpen(dev->builtinOutId(), h), mmsys::NoError);
  // Nothing to silence yet: note off and All Notes Off do not start the audio output.
  for (std::uint32_t silence : {0x003C80u, 0x003C90u, 0x007BB0u, 0x0078B5u})
    EXPECT_EQ(dev->outShortMsg(h, silence), mmsys::NoError);
  run();
  EXPECT_EQ(dev->voice().audioState(), BuiltinVoice::AudioState::Stopped);
  EXPECT_TRUE(problems.empty());
  // A note does, and it fails here.
  EXPECT_EQ(dev->outShortMsg(h, 0x643C90), mmsys::NoError);
  run();
  EXPECT_EQ(dev->voice().audioState(), BuiltinVoice::AudioState::Failed);
  ASSERT_EQ(problems.size(), 1u);
  // In plain words, with the reason (no device here; on a machine with sound, the name not found).
  EXPECT_EQ(problems[0].rfind("No audio output could be opened for the built-in JX-8P: ", 0), 0u) << problems[0];
  EXPECT_EQ(dev->voice().audioError(), problems[0]);

  // Messages are taken (the voice keeps the tone), never refused.
  const Bytes edit{0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x23, 0x05, 0xF7};
  EXPECT_EQ(dev->outLongMsg(h, {}, 0), mmsys::InvalParam);
  EXPECT_EQ(dev->outLongMsg(h, edit, 0), mmsys::NoError);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(dev->outShortMsg(h, 0x643C90), mmsys::NoError);
  EXPECT_EQ(dev->voice().tone().tone[0x23], 5);
  MidiHandle second = -1;
  EXPECT_EQ(dev->outOpen(dev->builtinOutId(), second), mmsys::Allocated);
  EXPECT_EQ(dev->outClose(h), mmsys::NoError);
  EXPECT_EQ(dev->outClose(h), mmsys::InvalHandle);
  run();
  EXPECT_EQ(problems.size(), 1u);
}

TEST_F(BuiltinDevices, ToneButtonSendsTheSelectedMemorysTone) {
  dev->outNumDevs();
  dev->inNumDevs();
  MidiHandle out = -1;
  ASSERT_EQ(dev->outOpen(dev->builtinOutId(), out), mmsys::NoError);
  // The whole tone and the patch pairs, in one buffer as Tone/Send gives them, on channel 3.
  Bytes send{0xF0, 0x41, 0x35, 0x02, 0x21, 0x20, 0x01};
  for (int i = 0; i < 59; ++i) send.push_back(static_cast<std::uint8_t>(i < 10 ? 'A' + i : i));
  send.push_back(0xF7);
  for (std::uint8_t b : {0xF0, 0x41, 0x36, 0x02, 0x21, 0x30, 0x01, 0x00, 0x20, 0xF7}) send.push_back(b);
  ASSERT_EQ(dev->outLongMsg(out, send, 0), mmsys::NoError);
  // One edit after it.
  const Bytes edit{0xF0, 0x41, 0x36, 0x02, 0x21, 0x20, 0x01, 0x22, 0x11, 0xF7};
  ASSERT_EQ(dev->outLongMsg(out, edit, 0), mmsys::NoError);
  // A bank send's program message writes the tone (with its edit) into memory 6, which is then
  // selected; a later edit changes the tone played, not the memory.
  const Bytes store{0xF0, 0x41, 0x34, 0x02, 0x21, 0x20, 0x01, 0x00, 0x05, 0x02, 0xF7};
  ASSERT_EQ(dev->outLongMsg(out, store, 0), mmsys::NoError);
  EXPECT_EQ(dev->voice().memories().selected, 5);
  const Bytes later{0xF0, 0x41, 0x36, 0x02, 0x21, 0x20, 0x01, 0x22, 0x44, 0xF7};
  ASSERT_EQ(dev->outLongMsg(out, later, 0), mmsys::NoError);
  EXPECT_EQ(dev->voice().tone().tone[0x22], 0x44);

  std::vector<Bytes> received;
  MidiHandle in = -1;
  ASSERT_EQ(dev->inOpen(dev->builtinInId(), in, [&received](MidiInMsg msg, std::uint32_t, MidiInBuffer* b) {
    if (msg == MidiInMsg::LongData && b) received.emplace_back(b->data.begin(), b->data.begin() + b->bytesRecorded);
  }), mmsys::NoError);
  EXPECT_FALSE(dev->pressToneButton()) << "not started";
  // Buffers of 32 bytes: the 67 bytes arrive over three of them, as from a driver.
  std::vector<MidiInBuffer> buffers(4);
  for (auto& b : buffers) {
    b.data.resize(32);
    ASSERT_EQ(dev->inPrepareHeader(in, b), mmsys::NoError);
    ASSERT_EQ(dev->inAddBuffer(in, b), mmsys::NoError);
  }
  ASSERT_EQ(dev->inStart(in), mmsys::NoError);
  ASSERT_TRUE(dev->pressToneButton());
  EXPECT_TRUE(received.empty()) << "delivered through the host, not inside the call";
  run();
  Bytes all;
  for (const auto& r : received) all.insert(all.end(), r.begin(), r.end());
  ASSERT_EQ(received.size(), 3u);
  ASSERT_EQ(all.size(), 67u);
  Bytes expected(send.begin(), send.begin() + 67);
  expected[7 + 0x22] = 0x11;
  EXPECT_EQ(all, expected) << "memory 6's tone, without the later edit";
  EXPECT_EQ(dev->voice().tone().tone[0x22], 0x11) << "the voice plays the memory again";

  // Reset returns the queued buffer empty; close then succeeds.
  EXPECT_EQ(dev->inClose(in), mmsys::StillPlaying);
  EXPECT_EQ(dev->inReset(in), mmsys::NoError);
  run();
  EXPECT_EQ(received.size(), 4u);
  EXPECT_TRUE(received.back().empty());
  EXPECT_EQ(dev->inClose(in), mmsys::NoError);
  EXPECT_FALSE(dev->pressToneButton());
}

}  // namespace
}  // namespace zephyra::platform

namespace zephyra::platform {
namespace {

// The voice plays to a sound card's playback ports only: the named card's, else the default sink
// (PipeWire) when it is among them, else the first card; never another program's ports (those are
// no physical playback ports, so they are not offered at all).
TEST(JackPlaybackPorts, TheCardAsked_TheDefaultSink_OrTheFirstCard) {
  const std::vector<std::string> jackd = {"system:playback_1", "system:playback_2", "hdmi:playback_1"};
  const std::vector<std::string> pipewire = {"Built-in Audio:playback_FL", "Built-in Audio:playback_FR",
                                             "USB Headset:playback_FL", "USB Headset:playback_FR"};
  struct Case {
    const std::vector<std::string>* physical;
    std::string device, defaultSink;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {&jackd, "", "", {"system:playback_1", "system:playback_2"}},
      {&jackd, "hdmi", "", {"hdmi:playback_1"}},
      {&jackd, "gone", "", {}},
      {&pipewire, "", "USB Headset", {"USB Headset:playback_FL", "USB Headset:playback_FR"}},
      {&pipewire, "", "Not Here", {"Built-in Audio:playback_FL", "Built-in Audio:playback_FR"}},
      {&pipewire, "Built-in Audio", "USB Headset", {"Built-in Audio:playback_FL", "Built-in Audio:playback_FR"}},
      {&pipewire, "", "", {"Built-in Audio:playback_FL", "Built-in Audio:playback_FR"}},
  };
  const std::vector<std::string> none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device + " / " + c.defaultSink);
    EXPECT_EQ(ChoosePlaybackPorts(*c.physical, c.device, c.defaultSink), c.expected);
  }
  EXPECT_TRUE(ChoosePlaybackPorts(none, "", "").empty());
}

}  // namespace
}  // namespace zephyra::platform
