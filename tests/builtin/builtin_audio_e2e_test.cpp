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
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "shell/settings.h"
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
  // (Ended also when an assertion ends the test early: a player left behind would play on into the
  // tests after this one.)
  const std::unique_ptr<void, std::function<void(void*)>> players(reinterpret_cast<void*>(1), [&](void*) {
    end(player);
    end(recorder);
  });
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
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// ---- PulseAudio and ALSA ------------------------------------------------------------------------

// A sink's monitor recorded through PulseAudio, as a desktop's recorder would (what the sink
// plays, float stereo at 48 kHz), on a thread of its own.
class PulseMonitor {
 public:
  explicit PulseMonitor(const std::string& sink) {
    const pa_sample_spec sample{PA_SAMPLE_FLOAT32LE, 48000, 2};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = 256 * 8;
    int error = 0;
    const std::string source = sink + ".monitor";
    simple_ = pa_simple_new(nullptr, "zephyra-audio-e2e", PA_STREAM_RECORD, source.c_str(), "monitor", &sample,
                            nullptr, &attr, &error);
    if (!simple_) return;
    thread_ = std::thread([this] {
      std::vector<float> chunk(256 * 2);
      while (!quit_) {
        if (pa_simple_read(simple_, chunk.data(), chunk.size() * sizeof(float), nullptr) < 0) break;
        std::lock_guard lock(m_);
        for (std::size_t i = 0; i < chunk.size(); i += 2) left_.push_back(chunk[i]);
      }
    });
  }
  ~PulseMonitor() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    if (simple_) pa_simple_free(simple_);
  }
  bool ok() const { return simple_ != nullptr; }
  std::vector<float> take() {
    std::lock_guard lock(m_);
    return std::exchange(left_, {});
  }

 private:
  pa_simple* simple_ = nullptr;
  std::thread thread_;
  std::atomic<bool> quit_{false};
  std::mutex m_;
  std::vector<float> left_;
};

// Samples of ALSA's file plugin (16-bit stereo, as the private configuration writes them): the
// left channel from frame `from` on.
std::vector<float> readRaw16(const fs::path& file, std::size_t from) {
  std::ifstream in(file, std::ios::binary);
  std::vector<float> left;
  in.seekg(static_cast<std::streamoff>(from * 4));
  std::int16_t frame[2];
  while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0] / 32768.0f);
  return left;
}
std::size_t framesIn(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : static_cast<std::size_t>(size / 4);
}

// The chord C-E-G on the plain saw: each of its three notes sounds well above the levels between
// them.
void expectChord(const std::vector<float>& x, const char* where) {
  ASSERT_GT(x.size(), 24000u) << where;
  EXPECT_GT(synth::test::rms(x, 0, x.size()), 0.01) << "silent " << where;
  double between = 0;
  for (double hz : {290.0, 355.0, 430.0}) between = std::max(between, synth::test::toneLevel(x, hz, 0, x.size(), 48000));
  for (double hz : {261.63, 329.63, 392.0})
    EXPECT_GT(synth::test::toneLevel(x, hz, 0, x.size(), 48000), 4 * between) << hz << " Hz " << where;
}

// The program on the Qt host with its settings in a folder of its own, message boxes answered
// (and kept), the voice's audio reached through the built-in device.
struct DesktopProgram {
  fs::path dir;
  std::vector<std::string> boxes;
  QTimer answerer;
  std::unique_ptr<platform::QtHost> host;
  std::unique_ptr<Program> program;
  std::unique_ptr<e2e::ScopedEnv> config;

  explicit DesktopProgram(const std::string& name) {
    qtApp();
    dir = fs::temp_directory_path() / ("zephyra-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    config = std::make_unique<e2e::ScopedEnv>("XDG_CONFIG_HOME", dir.string());
    QObject::connect(&answerer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      boxes.push_back(box->text().toStdString());
      box->reject();
    });
    answerer.start(20);
  }
  ~DesktopProgram() {
    program.reset();
    host.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Starts it with that audio system in its settings ("" automatic); the plain tone is sent.
  ::testing::AssertionResult start(const std::string& system) {
    host = std::make_unique<platform::QtHost>();
    if (!host->installTerminateSignals()) return ::testing::AssertionFailure() << "no terminate signals";
    program = std::make_unique<Program>(*host);
    if (!system.empty()) WriteSetting(*program, "Audio", "System", system);
    if (!Startup(*program)) return ::testing::AssertionFailure() << "the start-up failed";
    pump(50ms);
    Program& p = *program;
    if (p.midi.OutDevices.at(static_cast<std::size_t>(p.midiOut.MidiOutDevice)) != "Zephyra JX-8P (built-in)")
      return ::testing::AssertionFailure() << "the built-in JX-8P is not the output";
    const auto plain = synth::test::plainTone();
    std::copy(plain.begin(), plain.end(), p.tone.ToneData.begin());
    ShowTone(p);
    p.main->Menu_Tone_Send.onClick();
    return ::testing::AssertionSuccess();
  }
  platform::BuiltinVoice& voice() {
    return dynamic_cast<platform::BuiltinMidiDevices&>(*program->devices().builtinSynth()).voice();
  }
  bool running(const std::string& api) {
    return pumpUntil([&] { return voice().audioState() == platform::BuiltinVoice::AudioState::Running &&
                                  voice().apiName() == api; },
                     5s);
  }
  void chord(int velocity) {
    for (int note : {60, 64, 67}) MIDI_SendNote(program->midiOut, note, velocity);
  }
  // MIDI Setup with the audio system of that caption and the device `device` chosen (it must be
  // listed), OK: how long the list of the system and OK took, and the devices that were listed.
  std::chrono::milliseconds chooseInSetup(const std::string& caption, const std::string& device,
                                          std::vector<std::string>& listed) {
    Program& p = *program;
    bool returned = false;
    std::chrono::milliseconds took{};
    QTimer::singleShot(100, [&] {
      MidiSetup& d = *p.midiSetup;
      const auto t0 = Clock::now();
      const auto sys = std::find(d.Audio_System.items.begin(), d.Audio_System.items.end(), caption);
      if (sys != d.Audio_System.items.end()) {
        d.Audio_System.listIndex = static_cast<int>(sys - d.Audio_System.items.begin());
        d.Audio_System.onClick();
      }
      listed = d.Audio_Device.items;
      const auto dev = std::find(d.Audio_Device.items.begin(), d.Audio_Device.items.end(), device);
      if (dev != d.Audio_Device.items.end()) d.Audio_Device.listIndex = static_cast<int>(dev - d.Audio_Device.items.begin());
      d.Cmd_Ok_Click();
      took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
      returned = true;
    });
    p.main->Menu_MIDI_Setup.onClick();
    if (!pumpUntil([&] { return returned; }, 5s)) return std::chrono::milliseconds::max();
    return took;
  }
  // SIGTERM with the chord sounding: how long until everything has ended.
  std::chrono::milliseconds terminate() {
    program->tone.ToneSaved = true;
    const auto t0 = Clock::now();
    ::kill(::getpid(), SIGTERM);
    if (!pumpUntil([&] { return host->terminating(); }, 3s)) return std::chrono::milliseconds::max();
    TerminateQuietly(*program);
    program.reset();
    host.reset();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
  }
};

// The PulseAudio server of the test command's private PipeWire (scripts/pipewire-test-server.sh
// runs pipewire-pulse there): its process, or -1 when there is none. Only that server is ever
// used, made sinks on, stopped or frozen: never a desktop's own.
pid_t privatePulseServer() {
  const char* dir = std::getenv("ZEPHYRA_PIPEWIRE_DIR");
  const char* server = std::getenv("PULSE_SERVER");
  if (!dir || !*dir || !server || std::string(server) != "unix:" + std::string(dir) + "/pulse/native") return -1;
  pid_t pid = -1;
  std::ifstream(fs::path(dir) / "pipewire-pulse.pid") >> pid;
  return pid;
}

// A null sink of the private PipeWire, as a sound card appears to PulseAudio.
bool provideSink(const std::string& name, const std::string& description) {
  const auto listed = [&] {
    FILE* f = ::popen("pactl list short sinks 2>/dev/null", "r");
    if (!f) return false;
    char line[512];
    bool found = false;
    while (std::fgets(line, sizeof line, f))
      if (std::string(line).find("\t" + name + "\t") != std::string::npos) found = true;
    ::pclose(f);
    return found;
  };
  if (listed()) return true;
  if (!runToEnd({"pw-cli", "create-node", "adapter",
                 "{ factory.name=support.null-audio-sink node.name=" + name + " node.description=\"" + description +
                     "\" media.class=Audio/Sink object.linger=true audio.position=[FL FR] }"}))
    return false;
  const auto endAt = Clock::now() + 5s;
  while (!listed()) {
    if (Clock::now() > endAt) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

TEST(BuiltinAudioE2E, OnPulseAudioTheChordSoundsOnTheChosenSinkAndNothingWaitsOnTheServer) {
  if (privatePulseServer() <= 0)
    GTEST_SKIP() << "no private PulseAudio server: the PipeWire pass runs one (pipewire-pulse, PULSE_SERVER)";
  ASSERT_TRUE(provideSink("zephyra-pulse-first", "zephyra-pulse-first"));
  ASSERT_TRUE(provideSink("zephyra-pulse-second", "Zephyra second card"));
  ASSERT_TRUE(runToEnd({"pactl", "set-default-sink", "zephyra-pulse-first"}));
  PulseMonitor first("zephyra-pulse-first"), second("zephyra-pulse-second");
  ASSERT_TRUE(first.ok() && second.ok());

  // The user chose PulseAudio; its default sink plays the chord.
  DesktopProgram run("pulse-e2e");
  ASSERT_TRUE(run.start("pulse"));
  ASSERT_TRUE(run.running("pulse")) << run.voice().audioError();
  EXPECT_EQ(run.voice().deviceName(), "zephyra-pulse-first");
  run.chord(100);
  pump(300ms);
  first.take();
  pump(1000ms);
  expectChord(first.take(), "on the default sink");

  // The other sink, by its description as MIDI Setup lists it: OK returns at once, and the chord
  // sounds there and no longer on the first.
  std::vector<std::string> listed;
  EXPECT_LT(run.chooseInSetup("PulseAudio", "Zephyra second card", listed), 300ms);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "Zephyra second card"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "zephyra-pulse-first"), listed.end());
  for (const std::string& d : listed) EXPECT_EQ(d.find(".monitor"), std::string::npos) << d;
  ASSERT_TRUE(pumpUntil([&] { return run.voice().deviceName() == "Zephyra second card"; }, 5s))
      << run.voice().audioError();
  ASSERT_TRUE(run.running("pulse"));
  run.chord(100);
  pump(300ms);
  second.take();
  first.take();
  pump(1000ms);
  expectChord(second.take(), "on the chosen sink");
  const std::vector<float> left = first.take();
  EXPECT_LT(synth::test::rms(left, 0, left.size()), 0.001) << "the first sink still plays";
  EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();

  // The server freezes (stopped, its socket still there) under the playing voice: MIDI Setup > OK,
  // which moves the voice back to the first sink, still returns at once, and SIGTERM still ends
  // the program within 2 s.
  const pid_t server = privatePulseServer();
  ASSERT_GT(server, 0);
  ASSERT_EQ(::kill(server, SIGSTOP), 0);
  const std::unique_ptr<void, std::function<void(void*)>> thaw(reinterpret_cast<void*>(1),
                                                               [server](void*) { ::kill(server, SIGCONT); });
  EXPECT_LT(run.chooseInSetup("PulseAudio", "zephyra-pulse-first", listed), 400ms) << "with the server frozen";
  EXPECT_NE(std::find(listed.begin(), listed.end(), "zephyra-pulse-first"), listed.end()) << "the list it gave last";
  run.chord(100);
  pump(300ms);
  EXPECT_LT(run.terminate(), 2000ms) << "with the server frozen";
}

// A desktop with a PulseAudio server and no JACK: the automatic choice plays the chord on the
// default sink.
TEST(BuiltinAudioE2E, WithoutJackTheAutomaticChoicePlaysOnPulseAudio) {
  if (privatePulseServer() <= 0)
    GTEST_SKIP() << "no private PulseAudio server: the PipeWire pass runs one (pipewire-pulse, PULSE_SERVER)";
  ASSERT_TRUE(provideSink("zephyra-pulse-first", "zephyra-pulse-first"));
  ASSERT_TRUE(runToEnd({"pactl", "set-default-sink", "zephyra-pulse-first"}));
  PulseMonitor monitor("zephyra-pulse-first");
  ASSERT_TRUE(monitor.ok());
  // PipeWire's JACK (and any jackd) out of reach; its PulseAudio server stays.
  e2e::ScopedEnv noJack("JACK_DEFAULT_SERVER", "zephyra-no-server");
  e2e::ScopedEnv noPipeWireJack("PIPEWIRE_REMOTE", "zephyra-no-remote");
  DesktopProgram run("pulse-auto-e2e");
  ASSERT_TRUE(run.start(""));
  ASSERT_TRUE(run.running("pulse")) << run.voice().audioError();
  EXPECT_EQ(run.voice().deviceName(), "zephyra-pulse-first");
  run.chord(100);
  pump(300ms);
  monitor.take();
  pump(1000ms);
  expectChord(monitor.take(), "on the default sink");
  EXPECT_LT(run.terminate(), 2000ms);
}

TEST(BuiltinAudioE2E, WithoutJackOrPulseTheVoicePlaysOnAlsaAndItsDevicesAreListed) {
  const fs::path alsaConf = "/usr/share/alsa/alsa.conf";
  ASSERT_TRUE(fs::exists(alsaConf));
  DesktopProgram run("alsa-e2e");
  // No JACK server and no PulseAudio server can be reached; ALSA's default is a file of ours (a
  // sound card that plays to a file), and a second named device another.
  const fs::path nowhere = run.dir / "runtime";
  fs::create_directories(nowhere);
  e2e::ScopedEnv noJack("JACK_DEFAULT_SERVER", "zephyra-no-server");
  e2e::ScopedEnv noPipeWire("PIPEWIRE_RUNTIME_DIR", nowhere.string());
  e2e::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nowhere.string());
  e2e::ScopedEnv noPulse("PULSE_SERVER", "unix:" + (nowhere / "no-pulse").string());
  const fs::path first = run.dir / "default.raw", second = run.dir / "second.raw";
  {
    std::ofstream conf(run.dir / "asound.conf");
    const auto card = [&](const std::string& name, const fs::path& file, const std::string& hint) {
      conf << "pcm." << name << " {\n  type plug\n  slave { pcm { type file slave.pcm \"null\" file \"" << file.string()
           << "\" format \"raw\" } format S16_LE rate 48000 channels 2 }\n" << hint << "}\n";
    };
    card("!default", first, "");
    card("zephyra_second", second, "  hint { show on description \"Zephyra's second test card\" }\n");
  }
  e2e::ScopedEnv alsa("ALSA_CONFIG_PATH", alsaConf.string() + ":" + (run.dir / "asound.conf").string());

  ASSERT_TRUE(run.start(""));
  ASSERT_TRUE(run.running("alsa")) << run.voice().audioError();
  EXPECT_EQ(run.voice().deviceName(), "default");
  run.chord(100);
  pump(300ms);
  std::size_t at = framesIn(first);
  pump(1000ms);
  expectChord(readRaw16(first, at), "on ALSA's default");

  // ALSA's devices as MIDI Setup lists them: the named playback devices, not "null"; the second is
  // chosen, OK returns at once and the chord sounds there.
  std::vector<std::string> listed;
  EXPECT_LT(run.chooseInSetup("ALSA", "zephyra_second", listed), 300ms);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "zephyra_second"), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), "null"), listed.end());
  EXPECT_EQ(std::find(listed.begin(), listed.end(), "default"), listed.end());
  ASSERT_TRUE(pumpUntil([&] { return run.voice().deviceName() == "zephyra_second"; }, 5s)) << run.voice().audioError();
  ASSERT_TRUE(run.running("alsa"));
  run.chord(100);
  pump(300ms);
  at = framesIn(second);
  pump(1000ms);
  expectChord(readRaw16(second, at), "on the chosen ALSA device");

  EXPECT_LT(run.terminate(), 2000ms);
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

// The PulseAudio server (pipewire-pulse of the private PipeWire) goes away under a playing voice
// and comes back: told once, and the voice plays on it again with the tone it held.
TEST(BuiltinAudioE2E, APulseServerThatGoesIsToldOnceAndTheVoicePlaysWhenItIsBack) {
  if (privatePulseServer() <= 0)
    GTEST_SKIP() << "no private PulseAudio server: the PipeWire pass runs one (pipewire-pulse, PULSE_SERVER)";
  const fs::path pidFile = fs::path(std::getenv("ZEPHYRA_PIPEWIRE_DIR")) / "pipewire-pulse.pid";
  const auto serverPid = [&] {
    pid_t pid = -1;
    std::ifstream(pidFile) >> pid;
    return pid;
  };
  ASSERT_GT(serverPid(), 0);
  ASSERT_TRUE(provideSink("zephyra-pulse-first", "zephyra-pulse-first"));
  ASSERT_TRUE(runToEnd({"pactl", "set-default-sink", "zephyra-pulse-first"}));
  platform::AudioChoice audio;
  audio.api = "pulse";
  VoiceHost host;
  host.devices = std::make_unique<platform::BuiltinMidiDevices>(&host, nullptr, audio);
  platform::BuiltinVoice& voice = host.devices->voice();
  std::vector<std::string> problems;
  voice.setAudioProblemHandler([&](const std::string& t) { problems.push_back(t); });
  auto until = [&](const std::function<bool()>& cond, std::chrono::milliseconds t) {
    const auto endAt = Clock::now() + t;
    while (!cond()) {
      if (Clock::now() > endAt) return false;
      host.doEvents();
      std::this_thread::sleep_for(10ms);
    }
    return true;
  };
  platform::MidiHandle h = -1;
  ASSERT_EQ(host.devices->outOpen(0, h), platform::mmsys::NoError);
  const Bytes tone = synth::test::wholeTone(synth::test::plainTone());
  ASSERT_EQ(host.devices->outLongMsg(h, tone, 0), platform::mmsys::NoError);
  ASSERT_TRUE(until([&] { return voice.audioState() == platform::BuiltinVoice::AudioState::Running; }, 5s))
      << voice.audioError();
  EXPECT_EQ(voice.apiName(), "pulse");

  // The server goes (as a desktop's does when it is restarted): told once, in plain words.
  ::kill(serverPid(), SIGTERM);
  for (int i = 0; i < 100 && ::kill(serverPid(), 0) == 0; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(until([&] { return !problems.empty(); }, 5s)) << "the voice went silent without a word";
  EXPECT_EQ(problems[0].rfind("The audio output stopped (the PulseAudio server went away).", 0), 0u) << problems[0];
  // Back on the same socket (its pid where the test command's script stops it).
  const pid_t again = spawn({"pipewire-pulse"});
  ASSERT_GT(again, 0);
  std::ofstream(pidFile) << again << "\n";
  ASSERT_TRUE(until([&] { return voice.audioState() == platform::BuiltinVoice::AudioState::Running; }, 10s))
      << "the voice did not come back";
  PulseMonitor monitor("zephyra-pulse-first");
  ASSERT_TRUE(monitor.ok());
  ASSERT_EQ(host.devices->outShortMsg(h, 0x644590), platform::mmsys::NoError);  // note 69
  until([] { return false; }, 400ms);
  monitor.take();
  until([] { return false; }, 1000ms);
  const std::vector<float> left = monitor.take();
  ASSERT_GT(left.size(), 24000u);
  EXPECT_GT(synth::test::rms(left, 0, left.size()), 0.01) << "silent after the server came back";
  EXPECT_NEAR(1200 * std::log2(synth::test::pitchHz(left, 48000) / 440.0), 0.0, 5.0) << "the tone it held";
  EXPECT_EQ(problems.size(), 1u);
  host.devices->outClose(h);
  host.devices.reset();
}

}  // namespace
}  // namespace zephyra
