// The built-in JX-8P's audio where the desktop's sound works: the program on the Qt host with the
// voice chosen by itself, on a busy graph (on PipeWire: two null sinks as sound cards, the default
// the one that comes later in JACK's port order, pw-play playing and pw-record recording, the
// graph at a 1,024-frame quantum that changes to 256 while a chord sounds; on jackd: a period
// change). The chord is heard
// on the sound card's playback ports (never another program's), MIDI Setup > OK returns at once,
// and SIGTERM ends the program within 2 s. Then the server goes away under a playing voice: it is
// told once, and the voice plays again when the server is back.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio_recorder.h"
#include "devices/builtin/builtin_midi_devices.h"
#include "hosts/headless/headless_host.h"
#include "hosts/qt/qt_host.h"
#include "jack_support.h"
#include "midi/midi_out.h"
#include "shell/main_window.h"
#include "dialogs/midi_setup.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "sound.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

extern char** environ;

namespace zephyra {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "zephyra-audio-e2e";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QCoreApplication::instance() ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                                           : new QApplication(argc, argv);
  return *app;
}

bool pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!cond()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}
void pump(std::chrono::milliseconds t) {
  pumpUntil([] { return false; }, t);
}

// A program of the desktop's own (pw-play, pw-record, pw-metadata), run in the background or to
// its end.
pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}
bool runToEnd(std::vector<std::string> args) {
  const pid_t pid = spawn(std::move(args));
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
void end(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// Ten seconds of a quiet sine as a WAV file, for pw-play.
void writeWav(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  const std::uint32_t rate = 48000, frames = rate * 10, bytes = frames * 4;
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(3000 * std::sin(i * 2 * M_PI * 330 / rate));
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v));
  }
}

// The graph's period: PipeWire's forced quantum, jackd's buffer size.
void setPeriod(test::AudioRecorder& rec, int frames) {
  if (e2e::onPipeWire())
    runToEnd({"pw-metadata", "-n", "settings", "0", "clock.force-quantum", std::to_string(frames)});
  else
    jack_set_buffer_size(rec.client(), static_cast<jack_nframes_t>(frames));
}

std::vector<std::string> connectionsOf(jack_client_t* c, const std::string& port) {
  std::vector<std::string> out;
  const jack_port_t* p = jack_port_by_name(c, port.c_str());
  if (!p) return out;
  if (const char** peers = jack_port_get_all_connections(c, p)) {
    for (const char** q = peers; *q; ++q) out.emplace_back(*q);
    jack_free(peers);
  }
  return out;
}

std::vector<std::string> physicalPlayback(jack_client_t* c) {
  std::vector<std::string> out;
  if (const char** p = jack_get_ports(c, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput | JackPortIsPhysical)) {
    for (const char** q = p; *q; ++q) out.emplace_back(*q);
    jack_free(p);
  }
  return out;
}

TEST(BuiltinAudioE2E, ABusyGraphPlaysTheChordAndNothingWaitsOnAudio) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  ASSERT_EQ(test::providePlaybackDevice(), "");
  qtApp();
  const fs::path dir = fs::temp_directory_path() / ("zephyra-audio-e2e-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  e2e::ScopedEnv env("XDG_CONFIG_HOME", dir.string());

  // The busy graph: another program playing, one recording, a long period.
  test::AudioRecorder rec;
  ASSERT_TRUE(rec.ok());
  const jack_nframes_t period = jack_get_buffer_size(rec.client());
  pid_t player = -1, recorder = -1;
  std::string defaultSink;  // PipeWire: the sink the voice must play to
  if (e2e::onPipeWire()) {
    writeWav(dir / "playing.wav");
    player = spawn({"pw-play", "--target", "zephyra-test-sink", (dir / "playing.wav").string()});
    recorder = spawn({"pw-record", "--target", "zephyra-test-sink", (dir / "recorded.wav").string()});
    ASSERT_GT(player, 0);
    ASSERT_GT(recorder, 0);
    ASSERT_TRUE(pumpUntil([&] { return !rec.outputs("^pw-play:").empty(); }, 5s)) << "pw-play did not start";
    setPeriod(rec, 1024);
    // A second sound card, and the default sink made the card that comes later in JACK's port
    // order: the voice must find the default through PipeWire, not take the first card.
    if (rec.outputs("^zephyra-second-sink:").empty()) {
      ASSERT_TRUE(runToEnd({"pw-cli", "create-node", "adapter",
                            "{ factory.name=support.null-audio-sink node.name=zephyra-second-sink "
                            "node.description=zephyra-second-sink media.class=Audio/Sink object.linger=true "
                            "audio.position=[FL FR] }"}));
      ASSERT_TRUE(pumpUntil([&] { return !rec.outputs("^zephyra-second-sink:").empty(); }, 5s));
    }
    std::vector<std::string> clients;
    for (const std::string& port : physicalPlayback(rec.client())) {
      const std::string c = port.substr(0, port.find(':'));
      if (std::find(clients.begin(), clients.end(), c) == clients.end()) clients.push_back(c);
    }
    ASSERT_GE(clients.size(), 2u);
    defaultSink = clients[1];
    const std::string json = "{\"name\":\"" + defaultSink + "\"}";
    runToEnd({"pw-metadata", "0", "default.configured.audio.sink", json});
    runToEnd({"pw-metadata", "0", "default.audio.sink", json});
    pump(1000ms);
  } else {
    setPeriod(rec, 1024);
  }

  std::vector<std::string> boxes;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&boxes] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    boxes.push_back(box->text().toStdString());
    box->reject();
  });
  answerer.start(20);

  auto host = std::make_unique<platform::QtHost>();
  ASSERT_TRUE(host->installTerminateSignals());
  auto program = std::make_unique<Program>(*host);
  Program& p = *program;
  ASSERT_TRUE(Startup(p));
  pump(50ms);
  ASSERT_EQ(p.midi.OutDevices.at(static_cast<std::size_t>(p.midiOut.MidiOutDevice)), "Zephyra JX-8P (built-in)");

  // The chord (as the panel's keyboard holds it) on a plain saw tone.
  const auto plain = synth::test::plainTone();
  std::copy(plain.begin(), plain.end(), p.tone.ToneData.begin());
  ShowTone(p);
  p.main->Menu_Tone_Send.onClick();
  std::vector<std::string> outs;
  ASSERT_TRUE(pumpUntil([&] { return (outs = rec.outputs("^Zephyra:JX-8P ")).size() == 2; }, 5s)) << boxes.size();
  ASSERT_TRUE(rec.connect(outs[0], 0));
  ASSERT_TRUE(rec.connect(outs[1], 1));
  // Connected to the sound card's playback ports, and to nothing of another program.
  const std::vector<std::string> card = physicalPlayback(rec.client());
  ASSERT_FALSE(card.empty());
  const auto others = [&](const std::string& o) {
    std::vector<std::string> peers;
    for (const std::string& peer : connectionsOf(rec.client(), o))
      if (peer.rfind("zephyra-audio-rec:", 0) != 0) peers.push_back(peer);
    return peers;
  };
  // (The ports exist a moment before the voice's worker connects them.)
  EXPECT_TRUE(pumpUntil([&] { return !others(outs[0]).empty() && !others(outs[1]).empty(); }, 3s));
  for (const std::string& o : outs) {
    const std::vector<std::string> peers = others(o);
    EXPECT_EQ(peers.size(), 1u) << o;
    for (const std::string& peer : peers) {
      EXPECT_NE(std::find(card.begin(), card.end(), peer), card.end()) << o << " -> " << peer;
      if (!defaultSink.empty()) {
        EXPECT_EQ(peer.rfind(defaultSink + ":", 0), 0u) << o << " -> " << peer << " (not the default sink)";
      }
    }
  }
  for (int note : {60, 64, 67}) MIDI_SendNote(p.midiOut, note, 100);
  rec.start();
  pump(1000ms);
  std::vector<float> left = rec.take(0);
  ASSERT_GT(left.size(), rec.rate() / 2);
  EXPECT_GT(synth::test::rms(left, left.size() / 3, left.size()), 0.01) << "the chord at a 1,024-frame period";
  // The period changes while the chord sounds.
  setPeriod(rec, 256);
  pump(500ms);
  rec.take(0);
  pump(800ms);
  left = rec.take(0);
  ASSERT_GT(left.size(), rec.rate() / 2);
  EXPECT_GT(synth::test::rms(left, 0, left.size()), 0.01) << "the chord after the period changed";
  EXPECT_EQ(jack_get_buffer_size(rec.client()), 256u);

  // MIDI Setup > OK returns at once (the audio restarts on its worker).
  bool okReturned = false;
  std::chrono::milliseconds okTook{};
  QTimer::singleShot(100, [&] {
    ASSERT_TRUE(p.midiSetup);
    const auto t0 = Clock::now();
    p.midiSetup->Cmd_Ok_Click();
    okTook = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
    okReturned = true;
  });
  p.main->Menu_MIDI_Setup.onClick();
  ASSERT_TRUE(pumpUntil([&] { return okReturned; }, 3s));
  EXPECT_LT(okTook, 300ms);
  for (int note : {60, 64, 67}) MIDI_SendNote(p.midiOut, note, 100);
  pump(300ms);

  // SIGTERM ends it within 2 s, with the chord sounding.
  p.tone.ToneSaved = true;
  const auto t0 = Clock::now();
  ::kill(::getpid(), SIGTERM);
  ASSERT_TRUE(pumpUntil([&] { return host->terminating(); }, 2s));
  TerminateQuietly(p);
  program.reset();
  host.reset();
  EXPECT_LT(Clock::now() - t0, 2s);
  EXPECT_TRUE(boxes.empty()) << boxes.front();

  setPeriod(rec, static_cast<int>(period));
  if (e2e::onPipeWire()) runToEnd({"pw-metadata", "-n", "settings", "-d", "0", "clock.force-quantum"});
  end(player);
  end(recorder);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

class VoiceHost : public platform::HeadlessHost {
 public:
  platform::MidiDevices& midi() override { return *devices; }
  std::unique_ptr<platform::BuiltinMidiDevices> devices;
};

TEST(BuiltinAudioE2E, AServerThatGoesIsToldOnceAndTheVoicePlaysWhenItIsBack) {
  std::string why;
  auto server = e2e::PrivateServer::start("zephyra-audio-back", &why);
  ASSERT_TRUE(server) << why;
  platform::AudioChoice audio;
  audio.api = "jack";
  audio.connectPorts = false;
  VoiceHost host;
  host.devices = std::make_unique<platform::BuiltinMidiDevices>(&host, nullptr, audio);
  platform::BuiltinVoice& voice = host.devices->voice();
  std::vector<std::string> problems;
  voice.setAudioProblemHandler([&](const std::string& t) { problems.push_back(t); });
  auto settle = [&](std::chrono::milliseconds t) {
    const auto endAt = Clock::now() + t;
    while (Clock::now() < endAt) {
      host.doEvents();
      std::this_thread::sleep_for(10ms);
    }
  };
  auto until = [&](const std::function<bool()>& cond, std::chrono::milliseconds t) {
    const auto endAt = Clock::now() + t;
    while (!cond()) {
      if (Clock::now() > endAt) return false;
      host.doEvents();
      std::this_thread::sleep_for(10ms);
    }
    return true;
  };
  const auto plain = synth::test::plainTone();
  platform::MidiHandle h = -1;
  ASSERT_EQ(host.devices->outNumDevs(), 1);
  ASSERT_EQ(host.devices->outOpen(0, h), platform::mmsys::NoError);
  Bytes tone = synth::test::wholeTone(plain);
  ASSERT_EQ(host.devices->outLongMsg(h, tone, 0), platform::mmsys::NoError);
  ASSERT_TRUE(until([&] { return voice.audioState() == platform::BuiltinVoice::AudioState::Running; }, 5s))
      << voice.audioError();

  // The server goes: told once, in plain words.
  server->stop();
  ASSERT_TRUE(until([&] { return !problems.empty(); }, 5s)) << "the voice went silent without a word";
  EXPECT_EQ(problems[0].rfind("The audio output stopped (the JACK server went away).", 0), 0u) << problems[0];
  EXPECT_EQ(voice.audioState(), platform::BuiltinVoice::AudioState::Failed);
  settle(300ms);
  EXPECT_EQ(problems.size(), 1u);

  // Back: the voice plays on it again, with the tone it held, and nothing more is told.
  ASSERT_TRUE(server->restart(&why)) << why;
  ASSERT_TRUE(until([&] { return voice.audioState() == platform::BuiltinVoice::AudioState::Running; }, 10s))
      << "the voice did not come back";
  test::AudioRecorder rec;
  ASSERT_TRUE(rec.ok());
  std::vector<std::string> outs;
  ASSERT_TRUE(until([&] { return (outs = rec.outputs("^Zephyra:JX-8P ")).size() == 2; }, 5s));
  ASSERT_TRUE(rec.connect(outs[0], 0));
  rec.start();
  ASSERT_EQ(host.devices->outShortMsg(h, 0x644590), platform::mmsys::NoError);  // note 69
  settle(1000ms);
  const std::vector<float> left = rec.take(0);
  ASSERT_GT(left.size(), rec.rate() / 2);
  EXPECT_GT(synth::test::rms(left, left.size() / 3, left.size()), 0.01) << "silent after the server came back";
  const std::vector<float> steady(left.begin() + static_cast<std::ptrdiff_t>(left.size() / 3), left.end());
  EXPECT_NEAR(1200 * std::log2(synth::test::pitchHz(steady, rec.rate()) / 440.0), 0.0, 5.0) << "the tone it held";
  EXPECT_EQ(problems.size(), 1u);
  host.devices->outClose(h);
  host.devices.reset();
}

}  // namespace
}  // namespace zephyra
