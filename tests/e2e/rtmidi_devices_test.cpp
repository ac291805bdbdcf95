// The RtMidi devices against a real JACK server (dummy backend): the bytes a JACK client receives
// from the program's output port, and what the program is handed from its input port.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

#include "jack_support.h"
#include "hosts/headless/headless_host.h"
#include "devices/rtmidi/rtmidi_devices.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;
using e2e::JackPeer;
using platform::MidiHandle;
using platform::MidiInBuffer;
using platform::MidiInMsg;
using platform::RtMidiDevices;
namespace mmsys = platform::mmsys;

Bytes readFixture(const std::string& name) {
  std::ifstream f(std::string(ZEPHYRA_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The 22-byte JX-8P patch message that follows a tone in a Tone/Send: header and 7 index/value pairs.
Bytes patchMessage() {
  Bytes m = {0xF0, 0x41, 0x36, 0x00, 0x21, 0x30, 0x01};
  for (std::uint8_t i = 0; i < 7; ++i) {
    m.push_back(i);
    m.push_back(static_cast<std::uint8_t>(10 * i + 3));
  }
  m.push_back(0xF7);
  return m;
}

Bytes sysex(std::size_t size, std::uint8_t seed = 0) {
  Bytes m(size);
  m.front() = 0xF0;
  for (std::size_t i = 1; i + 1 < size; ++i) m[i] = static_cast<std::uint8_t>((i * 7 + seed) & 0x7F);
  m.back() = 0xF7;
  return m;
}

int indexOf(const std::vector<std::string>& names, const std::string& name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> outNames(RtMidiDevices& d) {
  std::vector<std::string> names(static_cast<std::size_t>(d.outNumDevs()));
  for (std::size_t i = 0; i < names.size(); ++i) d.outGetName(static_cast<int>(i), names[i]);
  return names;
}

std::vector<std::string> inNames(RtMidiDevices& d) {
  std::vector<std::string> names(static_cast<std::size_t>(d.inNumDevs()));
  for (std::size_t i = 0; i < names.size(); ++i) d.inGetName(static_cast<int>(i), names[i]);
  return names;
}

class RtMidiJackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = e2e::ensureJackServer();
    ASSERT_EQ(why, "") << "no JACK server for the end-to-end tests";
    peer = std::make_unique<JackPeer>("zephyra-synth");
    ASSERT_TRUE(peer->ok()) << peer->error();
    devices = std::make_unique<RtMidiDevices>(&host);
  }
  void TearDown() override {
    if (devices && out >= 0) closeOutput();
    devices.reset();
    host.runPosted();
  }

  // Lets posted input work run until pred holds (or the time is up).
  template <class Pred>
  bool pump(Pred pred, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      host.runPosted();
      if (pred()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
  }

  void openOutputToPeer() {
    const int id = indexOf(outNames(*devices), peer->inPortName());
    ASSERT_GE(id, 0) << "the peer's input port is not listed";
    ASSERT_EQ(devices->outOpen(id, out), mmsys::NoError);
    ASSERT_GT(out, 0);
  }

  int closeOutput() {
    int r = mmsys::StillPlaying;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((r = devices->outClose(out)) == mmsys::StillPlaying && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    out = -1;
    return r;
  }

  int sendLong(const Bytes& bytes) { return devices->outLongMsg(out, bytes, 0); }

  static std::vector<Bytes> eventBytes(JackPeer& p) {
    std::vector<Bytes> out;
    for (auto& e : p.events()) out.push_back(e.bytes);
    return out;
  }

  platform::HeadlessHost host;
  std::unique_ptr<JackPeer> peer;
  std::unique_ptr<RtMidiDevices> devices;
  MidiHandle out = -1;
};

// ---- output ------------------------------------------------------------------------------------

TEST_F(RtMidiJackTest, OutputPortAppearsAndThePeerReceivesEveryMessageInOrder) {
  openOutputToPeer();
  EXPECT_EQ(devices->currentApi(), RtMidiDevices::Api::Jack);
  // Our port exists under our client's name and feeds the peer.
  EXPECT_NE(peer->waitForPort("^Zephyra[^:]*:Zephyra Out$", false), "");
  // PipeWire's JACK shows a new connection to other clients a moment after the connect.
  for (int i = 0; i < 200 && peer->inConnections() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(peer->inConnections(), 1);
  // The program's own ports are not offered as devices.
  for (const auto& n : inNames(*devices)) EXPECT_EQ(n.find("Zephyra Out"), std::string::npos) << n;

  const Bytes tone = readFixture("tones/bright.syx");
  ASSERT_EQ(tone.size(), 67u);
  Bytes toneSend = tone;  // Tone/Send: the whole tone, then the patch values, in one buffer
  const Bytes patch = patchMessage();
  toneSend.insert(toneSend.end(), patch.begin(), patch.end());
  ASSERT_EQ(toneSend.size(), 89u);
  const Bytes edit = {0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x23, 0x05, 0xF7};

  EXPECT_EQ(devices->outShortMsg(out, 0x00643C90), mmsys::NoError);  // Note On 60 / 100
  EXPECT_EQ(sendLong(edit), mmsys::NoError);
  EXPECT_EQ(sendLong(toneSend), mmsys::NoError);
  EXPECT_EQ(devices->outShortMsg(out, 0x00007BB0), mmsys::NoError);  // All Notes Off

  ASSERT_TRUE(peer->waitForBytes(3 + 10 + 89 + 3, 5s)) << peer->bytes().size() << " bytes, events " << peer->events().size();
  const std::vector<Bytes> expected = {{0x90, 0x3C, 0x64}, edit, tone, patch, {0xB0, 0x7B, 0x00}};
  EXPECT_EQ(eventBytes(*peer), expected);
  EXPECT_EQ(closeOutput(), mmsys::NoError);
  // The port is gone with the close (PipeWire's JACK tells the other clients a moment later).
  bool gone = false;
  for (int i = 0; i < 100 && !(gone = peer->midiPorts("^Zephyra[^:]*:Zephyra Out$", false).empty()); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(gone);
}

TEST_F(RtMidiJackTest, ShortMessagesGoOutWithTheLengthOfTheirStatus) {
  openOutputToPeer();
  struct Case {
    std::uint32_t packed;
    int result;
    Bytes wire;  // empty: nothing sent
  };
  const std::vector<Case> cases = {
      {0x00643C90, mmsys::NoError, {0x90, 0x3C, 0x64}},
      {0x00007F3C, mmsys::NoError, {0x90, 0x3C, 0x7F}},  // running status: data bytes only
      {0x00AA05C3, mmsys::NoError, {0xC3, 0x05}},         // program change: two bytes
      {0x00001FD0, mmsys::NoError, {0xD0, 0x1F}},
      {0x00402010, mmsys::NoError, {0xD0, 0x10}},         // running status of D0: one data byte
      {0x123456E2, mmsys::NoError, {0xE2, 0x56, 0x34}},   // the fourth byte is ignored
      {0x000000F8, mmsys::NoError, {0xF8}},
      {0x00000AF2, mmsys::NoError, {0xF2, 0x0A, 0x00}},
      {0x000000F0, mmsys::InvalParam, {}},                // SysEx is not a short message
      {0x000000F7, mmsys::InvalParam, {}},
      {0x00000010, mmsys::InvalParam, {}},                // F2 cancelled running status
  };
  std::vector<Bytes> expected;
  for (const auto& c : cases) {
    EXPECT_EQ(devices->outShortMsg(out, c.packed), c.result) << std::hex << c.packed;
    if (!c.wire.empty()) expected.push_back(c.wire);
  }
  EXPECT_EQ(devices->outShortMsg(out + 100, 0x00643C90), mmsys::InvalHandle);
  std::size_t total = 0;
  for (auto& e : expected) total += e.size();
  ASSERT_TRUE(peer->waitForBytes(total, 5s)) << peer->bytes().size() << " of " << total << " bytes, first event "
                                             << (peer->events().empty() ? -1 : peer->events()[0].bytes.at(0));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(eventBytes(*peer), expected);
}

TEST_F(RtMidiJackTest, BurstsArriveWholeAndInOrder) {
  // Each burst is more than JACK carries in one process cycle, but fits the output queue: nothing
  // may be lost on the way. (A loss in a cycle the server reported late is the scheduler's, not
  // ours: then the run is repeated.)
  openOutputToPeer();
  auto burst = [&]() -> ::testing::AssertionResult {
    peer->clear();
    Bytes expected;
    for (int i = 0; i < 12000; ++i) {
      const std::uint32_t msg = 0x90u | (static_cast<std::uint32_t>(i % 128) << 8) | (0x40u << 16);
      if (devices->outShortMsg(out, msg) != mmsys::NoError) return ::testing::AssertionFailure() << "note " << i;
      expected.insert(expected.end(), {0x90, static_cast<std::uint8_t>(i % 128), 0x40});
    }
    if (!peer->waitForBytes(expected.size(), 10s))
      return ::testing::AssertionFailure() << "notes: " << peer->bytes().size() << " of " << expected.size();
    for (int i = 0; i < 300; ++i) {
      const Bytes m = sysex(89, static_cast<std::uint8_t>(i));
      if (sendLong(m) != mmsys::NoError) return ::testing::AssertionFailure() << "SysEx " << i;
      expected.insert(expected.end(), m.begin(), m.end());
    }
    const Bytes big = sysex(20000, 3);  // longer than one JACK event may be: goes out in pieces
    if (sendLong(big) != mmsys::NoError) return ::testing::AssertionFailure() << "the long SysEx";
    expected.insert(expected.end(), big.begin(), big.end());
    if (!peer->waitForBytes(expected.size(), 10s))
      return ::testing::AssertionFailure() << "SysEx: " << peer->bytes().size() << " of " << expected.size();
    std::this_thread::sleep_for(20ms);
    if (peer->bytes() != expected) return ::testing::AssertionFailure() << "different bytes";
    return ::testing::AssertionSuccess();
  };
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto xrunsBefore = peer->xruns();
    result = burst();
    if (result || peer->xruns() == xrunsBefore) break;
    std::this_thread::sleep_for(500ms);  // let the rest of a lost burst drain
  }
  EXPECT_TRUE(result);
  EXPECT_EQ(peer->droppedEvents(), 0u);
  EXPECT_EQ(closeOutput(), mmsys::NoError);
}

TEST_F(RtMidiJackTest, OpenErrors) {
  const auto names = outNames(*devices);
  ASSERT_FALSE(names.empty());
  MidiHandle h = -1;
  EXPECT_EQ(devices->outOpen(static_cast<int>(names.size()), h), mmsys::BadDeviceId);
  EXPECT_EQ(devices->outOpen(-2, h), mmsys::BadDeviceId);
  EXPECT_EQ(h, -1);
  // The mapper picks the first device.
  ASSERT_EQ(devices->outOpen(platform::MidiMapper, out), mmsys::NoError);
  EXPECT_EQ(devices->outOpen(0, h), mmsys::Allocated);
  EXPECT_EQ(closeOutput(), mmsys::NoError);
  EXPECT_EQ(devices->outClose(out), mmsys::InvalHandle);
  // A device that went away after it was counted.
  const int id = indexOf(outNames(*devices), peer->inPortName());
  ASSERT_GE(id, 0);
  peer.reset();
  EXPECT_EQ(devices->outOpen(id, h), mmsys::BadDeviceId);
  std::string text;
  EXPECT_TRUE(devices->outErrorText(mmsys::BadDeviceId, text));
  EXPECT_FALSE(text.empty());
}

// Our client opens however much this process holds locked already (here 24 MiB of the test's
// own; in the program a port RtMidi opened may hold the server's graph locked): libjack maps the
// client's semaphores locked, and the kernel counts every lock of the process against the limit.
// With no other client of libjack in the process our open maps them itself (another client's
// thread may map them first, which made the fault come and go): the server answers at every
// open, and the peer's ports are listed.
TEST_F(RtMidiJackTest, OurClientOpensWhileTheProcessHoldsLockedMemory) {
  const std::string peerName = peer->clientName();
  peer.reset();
  std::vector<char> held(24u << 20, 1);
  if (::mlock(held.data(), held.size()) != 0) GTEST_SKIP() << "this user may not lock 24 MiB";
  for (int open = 0; open < 3; ++open) {
    SCOPED_TRACE("open " + std::to_string(open));
    devices = std::make_unique<RtMidiDevices>(&host);  // the kept client opens anew
    outNames(*devices);
    EXPECT_EQ(devices->currentApi(), RtMidiDevices::Api::Jack);
    devices.reset();
    host.runPosted();
  }
  devices = std::make_unique<RtMidiDevices>(&host);
  outNames(*devices);
  peer = std::make_unique<JackPeer>(peerName);
  ASSERT_TRUE(peer->ok()) << peer->error();
  EXPECT_GE(indexOf(outNames(*devices), peer->inPortName()), 0);
  EXPECT_GE(indexOf(inNames(*devices), peer->outPortName()), 0);
  ::munlock(held.data(), held.size());
}

TEST(RtMidiNoServer, NoSystemGivesNoDevices) {
  // No ALSA sequencer on this machine and no JACK server of that name (under PipeWire: no
  // PipeWire in that runtime folder): no devices, clean errors.
  e2e::ScopedEnv env("JACK_DEFAULT_SERVER", "zephyra-no-such-server");
  e2e::ScopedEnv pwRuntime("PIPEWIRE_RUNTIME_DIR", "/nonexistent/zephyra-no-pipewire");
  e2e::ScopedEnv runtime("XDG_RUNTIME_DIR", "/nonexistent/zephyra-no-pipewire");
  platform::HeadlessHost host;
  RtMidiDevices devices(&host, RtMidiDevices::Api::Jack);
  EXPECT_EQ(devices.outNumDevs(), 0);
  EXPECT_EQ(devices.inNumDevs(), 0);
  EXPECT_EQ(devices.currentApi(), RtMidiDevices::Api::None);
  MidiHandle h = -1;
  EXPECT_EQ(devices.outOpen(platform::MidiMapper, h), mmsys::BadDeviceId);
  EXPECT_EQ(devices.inOpen(0, h, {}), mmsys::BadDeviceId);
  EXPECT_EQ(h, -1);
}

// Private servers get names that repeat from run to run (the lowest one free at the moment), so
// that a server that was killed leaves no entry in JACK's small registry of servers for long.
TEST(JackServerNames, TheLowestFreeNameIsTakenAndGivenBack) {
  const std::string base = "zephyra-names-test-" + std::to_string(::getpid());
  {
    e2e::ServerName a = e2e::ServerName::take(base);
    e2e::ServerName b = e2e::ServerName::take(base);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.name(), base + "-0");
    EXPECT_EQ(b.name(), base + "-1");
  }
  EXPECT_EQ(e2e::ServerName::take(base).name(), base + "-0");
  for (int n = 0; n < 2; ++n) ::unlink(("/tmp/" + base + "-" + std::to_string(n) + ".lock").c_str());
}

// A private server of the test's own (jackd, or PipeWire when the tests run on it) that can be
// frozen, stopped and restarted, and a peer that can go and come back. Frozen, nothing drains the
// output: sends must answer at once (an error when the queue is full) and a close must give up
// within its limit, never hang.
class RtMidiStalledServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(e2e::ensureJackServer(), "");
    std::string why;
    // jackd, or a PipeWire of its own when the tests run on PipeWire.
    server = e2e::PrivateServer::start("zephyra-stall", &why);
    ASSERT_TRUE(server) << why;
    peer = std::make_unique<JackPeer>("zephyra-deaf-synth", server->jackName());
    ASSERT_TRUE(peer->ok()) << peer->error();
    devices = std::make_unique<RtMidiDevices>(&host);
    devices->setStallLimitMs(300);
    openToPeer();
  }
  void TearDown() override {
    if (server) server->resume();
    devices.reset();
    // A stuck sender finishes on its own and closes its client; the server is stopped only once
    // it has (a client that closes while the server shuts down kills it with SIGPIPE, and a
    // killed server keeps its entry in JACK's registry of servers).
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    const bool up = server && server->jackRunning();
    while (up && peer && !peer->midiPorts("^Zephyra", false).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(300ms);
    peer.reset();
    if (server) {
      EXPECT_TRUE(server->stop()) << "the private server had to be killed";
    }
    server.reset();
  }

  void openToPeer() {
    const int id = indexOf(outNames(*devices), peer->inPortName());
    ASSERT_GE(id, 0);
    ASSERT_EQ(devices->outOpen(id, out), mmsys::NoError);
  }

  int sendLong(const Bytes& m) { return devices->outLongMsg(out, m, 0); }

  // Lets posted work run until pred holds (or the time is up).
  template <class Pred>
  bool pump(Pred pred, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      host.runPosted();
      if (pred()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
  }

  // Retries the close as the program does; the last answer and how long it took.
  std::pair<int, std::chrono::milliseconds> closeUntilDone() {
    int r = mmsys::StillPlaying;
    double slowest = 0;
    const auto c0 = std::chrono::steady_clock::now();
    while (r == mmsys::StillPlaying && std::chrono::steady_clock::now() - c0 < 5s) {
      const auto s = std::chrono::steady_clock::now();
      r = devices->outClose(out);
      slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count());
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_LT(slowest, 100.0) << "one close call blocked";
    return {r, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - c0)};
  }

  std::unique_ptr<e2e::PrivateServer> server;
  std::unique_ptr<JackPeer> peer;
  platform::HeadlessHost host;
  std::unique_ptr<RtMidiDevices> devices;
  MidiHandle out = -1;
};

TEST_F(RtMidiStalledServerTest, ThousandsOfSendsAnswerAtOnceAndTheCloseGivesUp) {
  server->suspend();
  const Bytes m = sysex(89);
  int notReady = 0, ok = 0;
  double slowestMs = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 5000; ++i) {
    const auto s = std::chrono::steady_clock::now();
    const int r = devices->outLongMsg(out, std::span<const std::uint8_t>(m.data(), 89), 0);
    slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count());
    if (r == mmsys::NotReady) ++notReady;
    if (r == mmsys::NoError) ++ok;
  }
  const double totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GT(ok, 0);
  EXPECT_GT(notReady, 0) << "a full queue answers 67";
  EXPECT_EQ(ok + notReady, 5000);
  EXPECT_LT(slowestMs, 50.0);
  EXPECT_LT(totalMs, 2000.0);

  // "Still playing" while the sender waits, then an error once it has been stuck too long.
  EXPECT_EQ(devices->outClose(out), mmsys::StillPlaying);
  const auto [r, took] = closeUntilDone();
  EXPECT_EQ(r, mmsys::NotReady);
  EXPECT_LT(took, 2s);
  EXPECT_EQ(devices->outClose(out), mmsys::InvalHandle);
}

TEST_F(RtMidiStalledServerTest, ACloseOfAnIdlePortGivesUpToo) {
  // Everything was delivered; then the server stops, and closing the port needs the server.
  ASSERT_EQ(devices->outShortMsg(out, 0x00643C90), mmsys::NoError);
  ASSERT_TRUE(peer->waitForBytes(3, 5s));
  server->suspend();
  const auto [r, took] = closeUntilDone();
  EXPECT_EQ(r, mmsys::NotReady);
  EXPECT_LT(took, 2s);
}

// A server that goes away (it was shut down): the next sends answer an error at once instead of
// disappearing into RtMidi's ring, and the close does not hang. (A server killed outright would
// show the same, but it leaves its entry in JACK's registry of servers, which holds only a few.)
TEST_F(RtMidiStalledServerTest, AServerThatGoesAwayIsReportedAtTheNextSend) {
  ASSERT_EQ(devices->outShortMsg(out, 0x00643C90), mmsys::NoError);
  ASSERT_TRUE(peer->waitForBytes(3, 5s));
  ASSERT_TRUE(server->stop()) << "the server had to be killed";
  int r = mmsys::NoError;
  const auto t0 = std::chrono::steady_clock::now();
  while (r == mmsys::NoError && std::chrono::steady_clock::now() - t0 < 5s) {
    r = devices->outShortMsg(out, 0x00643C90);
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(r, mmsys::NoDevice);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
  const Bytes m = sysex(89);
  EXPECT_EQ(devices->outLongMsg(out, m, 0), mmsys::NoDevice);
  const auto [closed, took] = closeUntilDone();
  EXPECT_TRUE(closed == mmsys::NoError || closed == mmsys::NotReady) << closed;
  EXPECT_LT(took, 2s);
}

// The server comes back (restarted) and the output is opened again by the device's name, as
// MIDI Setup > OK does: the very first message after each open arrives, although the connection
// is new (the sender holds it until the connection is part of the graph).
TEST_F(RtMidiStalledServerTest, AfterARestartTheFirstMessageOfEachOpenArrives) {
  ASSERT_EQ(devices->outShortMsg(out, 0x00643C90), mmsys::NoError);
  ASSERT_TRUE(peer->waitForBytes(3, 5s));
  ASSERT_TRUE(server->stop()) << "the server had to be killed";
  int r = mmsys::NoError;
  for (int i = 0; i < 250 && r == mmsys::NoError; ++i) {
    r = devices->outShortMsg(out, 0x00643C90);
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(r, mmsys::NoDevice);
  // RtMidi's close of a port whose server has gone waits a second for a cycle that never comes;
  // the client must be gone before a new server of that name starts.
  devices->setStallLimitMs(3000);
  EXPECT_EQ(closeUntilDone().first, mmsys::NoError);
  peer.reset();
  std::string why;
  ASSERT_TRUE(server->restart(&why)) << why;
  peer = std::make_unique<JackPeer>("zephyra-deaf-synth", server->jackName());
  ASSERT_TRUE(peer->ok()) << peer->error();
  const Bytes toneSend = sysex(89);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    peer->clear();
    openToPeer();
    ASSERT_EQ(sendLong(toneSend), mmsys::NoError);
    EXPECT_TRUE(peer->waitForBytes(89, 3s)) << peer->bytes().size() << " bytes";
    EXPECT_EQ(closeUntilDone().first, mmsys::NoError);
  }
}

// The device's client ends and starts again (an interface unplugged and plugged in, a bridge
// restarted): the output says it is away, drops what is sent meanwhile without an error, and once
// the port of that name is back connects to it by itself and says so; the next message arrives.
TEST_F(RtMidiStalledServerTest, AnOutputFollowsItsDeviceWhenItGoesAndComesBack) {
  std::vector<bool> states;
  devices->setOutPortStateCallback([&](bool present) { states.push_back(present); });
  const std::string name = peer->inPortName();
  peer.reset();
  ASSERT_TRUE(pump([&] { return !states.empty(); })) << "not told that the device went away";
  EXPECT_EQ(states, std::vector<bool>{false});
  EXPECT_EQ(devices->outShortMsg(out, 0x00643C90), mmsys::NoError);
  EXPECT_EQ(sendLong(sysex(89)), mmsys::NoError);

  peer = std::make_unique<JackPeer>("zephyra-deaf-synth", server->jackName());
  ASSERT_TRUE(peer->ok()) << peer->error();
  ASSERT_EQ(peer->inPortName(), name);
  ASSERT_TRUE(pump([&] { return states.size() == 2; })) << "not told that the device is back";
  EXPECT_EQ(states, (std::vector<bool>{false, true}));
  const Bytes edit = {0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, 0x23, 0x05, 0xF7};
  ASSERT_EQ(sendLong(edit), mmsys::NoError);
  ASSERT_TRUE(peer->waitForBytes(10, 3s)) << "nothing arrived after the device came back";
  EXPECT_EQ(peer->bytes(), edit) << "what was sent while it was away is dropped";
  EXPECT_EQ(peer->inConnections(), 1);
}

// The input too (a Receive may be waiting): the synthesizer's port goes and comes back, and what
// it sends then arrives.
TEST_F(RtMidiStalledServerTest, AnInputFollowsItsDeviceWhenItGoesAndComesBack) {
  const int id = indexOf(inNames(*devices), peer->outPortName());
  ASSERT_GE(id, 0);
  MidiHandle in = -1;
  auto got = std::make_shared<std::vector<Bytes>>();  // outlives a failed assertion
  ASSERT_EQ(devices->inOpen(id, in,
                            [got](MidiInMsg msg, std::uint32_t, MidiInBuffer* buf) {
                              if (msg == MidiInMsg::LongData && buf)
                                got->emplace_back(buf->data.begin(), buf->data.begin() + buf->bytesRecorded);
                            }),
            mmsys::NoError);
  static MidiInBuffer buf;  // (the device may hold it until the fixture ends)
  buf = MidiInBuffer{};
  buf.data.assign(256, 0);
  ASSERT_EQ(devices->inPrepareHeader(in, buf), mmsys::NoError);
  ASSERT_EQ(devices->inAddBuffer(in, buf), mmsys::NoError);
  ASSERT_EQ(devices->inStart(in), mmsys::NoError);
  ASSERT_TRUE(pump([&] { return peer->outConnections() == 1; }));

  peer.reset();
  pump([] { return false; }, 200ms);
  peer = std::make_unique<JackPeer>("zephyra-deaf-synth", server->jackName());
  ASSERT_TRUE(peer->ok()) << peer->error();
  ASSERT_TRUE(pump([&] { return peer->outConnections() == 1; })) << "the input was not connected again";
  const Bytes dump = {0xF0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01, 0x11, 0xF7};
  peer->send(dump);
  ASSERT_TRUE(pump([&] { return !got->empty(); })) << "nothing arrived after the device came back";
  EXPECT_EQ(got->front(), dump);
  devices->inReset(in);
  pump([] { return false; }, 50ms);
  devices->inUnprepareHeader(in, buf);
  EXPECT_EQ(devices->inClose(in), mmsys::NoError);
}

// ---- input -------------------------------------------------------------------------------------

class RtMidiInputTest : public RtMidiJackTest {
 protected:
  struct Note {
    MidiInMsg msg;
    std::uint32_t param;
    Bytes bytes;  // LongData: the recorded bytes
  };

  void openInputFromPeer(bool start = true) {
    const int id = indexOf(inNames(*devices), peer->outPortName());
    ASSERT_GE(id, 0) << "the peer's output port is not listed";
    ASSERT_EQ(devices->inOpen(id, in,
                              [this](MidiInMsg msg, std::uint32_t param, MidiInBuffer* buf) {
                                Note n{msg, param, {}};
                                if (buf) n.bytes.assign(buf->data.begin(), buf->data.begin() + buf->bytesRecorded);
                                notes.push_back(n);
                                // Like the program: take the bytes and queue the buffer again.
                                if (msg == MidiInMsg::LongData && buf && requeue && buf->prepared)
                                  devices->inAddBuffer(in, *buf);
                              }),
              mmsys::NoError);
    for (auto& b : buffers) {
      b.data.assign(10000, 0);
      ASSERT_EQ(devices->inPrepareHeader(in, b), mmsys::NoError);
      ASSERT_EQ(devices->inAddBuffer(in, b), mmsys::NoError);
    }
    ASSERT_TRUE(peer->waitForPort("^Zephyra[^:]*:Zephyra In$", true) != "");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (peer->outConnections() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(peer->outConnections(), 1);
    if (start) {
      ASSERT_EQ(devices->inStart(in), mmsys::NoError);
    }
  }

  void closeInput() {
    if (in < 0) return;
    EXPECT_EQ(devices->inReset(in), mmsys::NoError);
    for (auto& b : buffers) EXPECT_EQ(devices->inUnprepareHeader(in, b), mmsys::NoError);
    EXPECT_EQ(devices->inClose(in), mmsys::NoError);
    in = -1;
  }

  void TearDown() override {
    if (devices && in >= 0) closeInput();
    RtMidiJackTest::TearDown();
  }

  Bytes longBytes() const {
    Bytes all;
    for (const auto& n : notes)
      if (n.msg == MidiInMsg::LongData) all.insert(all.end(), n.bytes.begin(), n.bytes.end());
    return all;
  }

  MidiHandle in = -1;
  std::array<MidiInBuffer, 4> buffers;
  std::vector<Note> notes;
  bool requeue = true;
};

TEST_F(RtMidiInputTest, ClockThenToneDumpArriveAsDataAndOneBuffer) {
  openInputFromPeer();
  const Bytes tone = readFixture("tones/bright.syx");
  ASSERT_EQ(tone.size(), 67u);
  ASSERT_TRUE(peer->send({0xF8, 0xF8, 0xFE}));
  ASSERT_TRUE(peer->waitSent());
  ASSERT_TRUE(pump([&] { return notes.size() >= 3; }));
  ASSERT_TRUE(peer->send(tone));
  ASSERT_TRUE(peer->send({0x90, 0x3C, 0x64}));
  ASSERT_TRUE(pump([&] { return notes.size() >= 5; }));
  std::this_thread::sleep_for(30ms);
  host.runPosted();
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_EQ(notes[0].msg, MidiInMsg::Data);
  EXPECT_EQ(notes[0].param, 0xF8u);
  EXPECT_EQ(notes[1].param, 0xF8u);
  EXPECT_EQ(notes[2].param, 0xFEu);
  EXPECT_EQ(notes[3].msg, MidiInMsg::LongData);
  EXPECT_EQ(notes[3].bytes, tone);
  EXPECT_EQ(notes[4].msg, MidiInMsg::Data);
  EXPECT_EQ(notes[4].param, 0x00643C90u);
}

TEST_F(RtMidiInputTest, LongSysExFillsSeveralBuffersInOrder) {
  openInputFromPeer();
  struct Case {
    std::size_t size;
    std::vector<std::size_t> parts;
  };
  const std::vector<Case> cases = {{20000, {10000, 10000}}, {25001, {10000, 10000, 5001}}, {10001, {10000, 1}}};
  for (const auto& c : cases) {
    notes.clear();
    const Bytes big = sysex(c.size, static_cast<std::uint8_t>(c.size));
    ASSERT_TRUE(peer->send(big));
    ASSERT_TRUE(pump([&] { return longBytes().size() >= big.size(); }, 10s)) << c.size;
    std::vector<std::size_t> parts;
    for (const auto& n : notes) parts.push_back(n.bytes.size());
    EXPECT_EQ(parts, c.parts) << c.size;
    EXPECT_EQ(longBytes(), big) << c.size;
  }
}

TEST_F(RtMidiInputTest, NothingBeforeStartAndResetReturnsTheBuffersEmpty) {
  openInputFromPeer(false);
  ASSERT_TRUE(peer->send({0x90, 0x3C, 0x64}));
  ASSERT_TRUE(peer->send(sysex(30)));
  ASSERT_TRUE(peer->waitSent());
  std::this_thread::sleep_for(50ms);
  host.runPosted();
  EXPECT_TRUE(notes.empty());

  ASSERT_EQ(devices->inStart(in), mmsys::NoError);
  // Buffers are still queued: they cannot be unprepared and the device cannot close.
  EXPECT_EQ(devices->inUnprepareHeader(in, buffers[0]), mmsys::StillPlaying);
  EXPECT_EQ(devices->inClose(in), mmsys::StillPlaying);
  requeue = false;
  EXPECT_EQ(devices->inReset(in), mmsys::NoError);
  host.runPosted();
  ASSERT_EQ(notes.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(notes[i].msg, MidiInMsg::LongData);
    EXPECT_TRUE(notes[i].bytes.empty());
  }
  EXPECT_EQ(devices->inAddBuffer(in, buffers[0]), mmsys::NoError);
  MidiInBuffer unprepared;
  unprepared.data.assign(16, 0);
  EXPECT_EQ(devices->inAddBuffer(in, unprepared), mmsys::Unprepared);
  EXPECT_EQ(devices->inReset(in), mmsys::NoError);
  host.runPosted();
  closeInput();
}

// Bytes that find no free buffer are lost, and the program is told once per message (LongError
// without a buffer), so that it never takes what is left of that message.
TEST_F(RtMidiInputTest, LostBytesAreToldOncePerMessage) {
  requeue = false;
  openInputFromPeer();
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(peer->send(sysex(30, static_cast<std::uint8_t>(i))));
  ASSERT_TRUE(pump([&] { return notes.size() >= 6; }));
  std::this_thread::sleep_for(30ms);
  host.runPosted();
  ASSERT_EQ(notes.size(), 6u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(notes[i].msg, MidiInMsg::LongData);
  for (std::size_t i = 4; i < 6; ++i) {
    EXPECT_EQ(notes[i].msg, MidiInMsg::LongError);
    EXPECT_TRUE(notes[i].bytes.empty());
  }
}

// Receive ends while a flood of MIDI data comes in (~375,000 events a second): the input closes
// while RtMidi's thread is delivering, and nothing runs on a cleared callback (it crashed in
// most runs when the callback was cancelled before the port was closed).
TEST_F(RtMidiInputTest, ClosingWhileAFloodArrivesIsSafe) {
  requeue = false;
  const int id = indexOf(inNames(*devices), peer->outPortName());
  ASSERT_GE(id, 0);
  peer->flood({0x90, 0x3C, 0x64}, 1000);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    notes.clear();
    ASSERT_EQ(devices->inOpen(id, in, [this](MidiInMsg msg, std::uint32_t param, MidiInBuffer*) {
      notes.push_back(Note{msg, param, {}});
    }), mmsys::NoError);
    for (auto& b : buffers) {
      b.data.assign(64, 0);
      ASSERT_EQ(devices->inPrepareHeader(in, b), mmsys::NoError);
      ASSERT_EQ(devices->inAddBuffer(in, b), mmsys::NoError);
    }
    ASSERT_EQ(devices->inStart(in), mmsys::NoError);
    ASSERT_TRUE(pump([&] { return notes.size() > 100; })) << "the flood does not arrive";
    closeInput();
    host.runPosted();
  }
  peer->flood({}, 0);
}

// ---- pure helpers ----------------------------------------------------------------------------

TEST(RtMidiNames, StableNamesDropTheAlsaAddress) {
  struct Case {
    std::string rt;
    RtMidiDevices::Api api;
    std::string stable;
  };
  const std::vector<Case> cases = {
      {"Midi Through:Midi Through Port-0 14:0", RtMidiDevices::Api::Alsa, "Midi Through:Midi Through Port-0"},
      {"UM-ONE:UM-ONE MIDI 1 24:0", RtMidiDevices::Api::Alsa, "UM-ONE:UM-ONE MIDI 1"},
      {"JX 8P:Port 2 128:10", RtMidiDevices::Api::Alsa, "JX 8P:Port 2"},
      {"Plain:Name", RtMidiDevices::Api::Alsa, "Plain:Name"},
      {"system:midi_capture_1", RtMidiDevices::Api::Jack, "system:midi_capture_1"},
      {"a2j:UM-ONE [24] (capture): UM-ONE MIDI 1", RtMidiDevices::Api::Jack, "a2j:UM-ONE [24] (capture): UM-ONE MIDI 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtMidiDevices::stableName(c.rt, c.api), c.stable) << c.rt;
}

TEST(RtMidiSplit, ALongBufferBecomesItsMessagesWithTheSameBytes) {
  const Bytes tone = sysex(67), patch = patchMessage();
  struct Case {
    std::string what;
    Bytes buffer;
    std::vector<Bytes> messages;
  };
  Bytes both = tone;
  both.insert(both.end(), patch.begin(), patch.end());
  const std::vector<Case> cases = {
      {"one SysEx", tone, {tone}},
      {"tone and patch", both, {tone, patch}},
      {"notes between", {0xF0, 0x01, 0xF7, 0x90, 0x3C, 0x64, 0xC0, 0x05, 0xF8}, {{0xF0, 0x01, 0xF7}, {0x90, 0x3C, 0x64}, {0xC0, 0x05}, {0xF8}}},
      {"unterminated SysEx", {0xF0, 0x41, 0x36}, {{0xF0, 0x41, 0x36}}},
      {"short message cut off", {0x90, 0x3C}, {{0x90, 0x3C}}},
      {"stray data bytes", {0x01, 0x02, 0xF0, 0xF7}, {{0x01, 0x02}, {0xF0, 0xF7}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RtMidiDevices::splitMessages(c.buffer.data(), c.buffer.size()), c.messages) << c.what;
}

}  // namespace
}  // namespace zephyra
