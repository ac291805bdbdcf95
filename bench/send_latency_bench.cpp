// A message sent with nothing before it on the cable: how long from the send call until a JACK
// peer receives it, through the program's MIDI output (RtMidiDevices: the paced queue, the sender
// thread, our port on the kept client) against a bare JACK client that writes the note in its next
// cycle (the least any JACK program can do). Both send to the same peer, alternating, at random
// moments of the period; the peer's arrival times are frame-accurate on JACK's clock.
//
//   scripts/jack-test-server.sh run build/dev/bench/send_latency_bench [--notes N] [--pacing fast|din]
//
// Prints the medians and the 90th percentiles of both and the difference of the medians.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "devices/rtmidi/rtmidi_devices.h"
#include "jack_support.h"

namespace {

using namespace std::chrono_literals;
using zephyra::platform::MidiHandle;
using zephyra::platform::OutPacing;
using zephyra::platform::RtMidiDevices;

std::int64_t steadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The bare client: one MIDI output port; a note handed over is written at the start of its next
// cycle.
class BareClient {
 public:
  BareClient() {
    jack_status_t status{};
    client_ = jack_client_open("zephyra-bare-sender", JackNoStartServer, &status);
    if (!client_) return;
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &BareClient::process, this);
    jack_activate(client_);
  }
  ~BareClient() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  bool ok() const { return client_ && port_; }
  std::string portName() const { return jack_port_name(port_); }
  jack_client_t* client() const { return client_; }
  void send(std::uint8_t note) { pending_.store(note, std::memory_order_release); }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<BareClient*>(arg);
    void* buf = jack_port_get_buffer(self->port_, frames);
    jack_midi_clear_buffer(buf);
    const int note = self->pending_.exchange(-1, std::memory_order_acq_rel);
    if (note >= 0) {
      const std::uint8_t m[3] = {0x90, static_cast<std::uint8_t>(note), 100};
      jack_midi_event_write(buf, 0, m, 3);
    }
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::atomic<int> pending_{-1};
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  int notes = 200;
  OutPacing pacing = OutPacing::Din;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--notes") == 0 && i + 1 < argc) notes = std::max(2, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--pacing") == 0 && i + 1 < argc)
      pacing = std::strcmp(argv[++i], "fast") == 0 ? OutPacing::Fast : OutPacing::Din;
  }
  if (const std::string why = zephyra::e2e::ensureJackServer(); !why.empty()) {
    std::fprintf(stderr, "send_latency_bench: %s\n", why.c_str());
    return 1;
  }
  zephyra::e2e::JackPeer peer("zephyra-latency-peer");
  BareClient bare;
  if (!peer.ok() || !bare.ok()) {
    std::fprintf(stderr, "send_latency_bench: no JACK clients\n");
    return 1;
  }
  jack_connect(bare.client(), bare.portName().c_str(), peer.inPortName().c_str());
  RtMidiDevices devices(nullptr, RtMidiDevices::Api::Jack);
  devices.setOutPacing(pacing);
  const int count = devices.outNumDevs();
  int id = -1;
  for (int i = 0; i < count; ++i) {
    std::string name;
    if (devices.outGetName(i, name) == 0 && name == peer.inPortName()) id = i;
  }
  MidiHandle h = -1;
  if (id < 0 || devices.outOpen(id, h) != 0) {
    std::fprintf(stderr, "send_latency_bench: the output did not open\n");
    return 1;
  }
  // The first message of an open waits for the connection: not counted.
  devices.outShortMsg(h, 0x00007F90);
  peer.waitForEvents(1, 2s);
  std::this_thread::sleep_for(100ms);

  std::int64_t offset = 0, spread = -1;  // JACK's clock minus the steady clock
  for (int i = 0; i < 9; ++i) {
    const std::int64_t a = steadyUs(), j = peer.nowUs(), b = steadyUs();
    if (spread < 0 || b - a < spread) {
      spread = b - a;
      offset = j - (a + b) / 2;
    }
  }
  const double periodMs = 1000.0 * peer.periodFrames() / peer.sampleRate();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause(4000, 12000);
  std::vector<double> ours, theirs;
  for (int n = 0; n < notes; ++n) {
    peer.clear();
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    const bool bareTurn = n % 2 == 1;
    const auto note = static_cast<std::uint8_t>(40 + n % 40);
    const std::int64_t sent = steadyUs();
    if (bareTurn)
      bare.send(note);
    else
      devices.outShortMsg(h, 0x00640090u | (static_cast<std::uint32_t>(note) << 8));
    if (!peer.waitForEvents(1, 1s)) continue;
    const double ms = (peer.events().front().timeUs - (sent + offset)) / 1000.0;
    (bareTurn ? theirs : ours).push_back(ms);
    if (!bareTurn) {
      devices.outShortMsg(h, 0x00000080u | (static_cast<std::uint32_t>(note) << 8));
      peer.waitForEvents(2, 1s);
    }
  }
  devices.outClose(h);
  std::printf("send call -> peer, %d notes alternating, %s pacing, period %.2f ms\n", notes,
              pacing == OutPacing::Fast ? "as fast as possible" : "DIN", periodMs);
  std::printf("  zephyra  p50 %.2f ms  p90 %.2f ms  (%zu)\n", percentile(ours, 0.5), percentile(ours, 0.9), ours.size());
  std::printf("  bare     p50 %.2f ms  p90 %.2f ms  (%zu)\n", percentile(theirs, 0.5), percentile(theirs, 0.9),
              theirs.size());
  std::printf("  difference of the medians %.2f ms (target within 0.2 ms)\n",
              percentile(ours, 0.5) - percentile(theirs, 0.5));
  return 0;
}
