#pragma once
// The JACK side of the end-to-end tests and benchmarks: a private JACK server on the dummy
// backend, and a JACK client (JackPeer) that plays the synthesizer: it receives what the program
// sends, with frame-accurate arrival times, and sends MIDI to the program.
//
// Server: the test command starts one (scripts/jack-test-server.sh) and exports
// JACK_DEFAULT_SERVER=<name> and ZEPHYRA_JACK_STARTED=1. Without ZEPHYRA_JACK_STARTED the first
// call of ensureJackServer() starts a private `jackd --no-realtime --sync -d dummy -r 48000 -p 128`,
// exports JACK_DEFAULT_SERVER for this process (RtMidi and libjack read it) and stops the server
// when the process ends. A test whose server cannot be reached fails with the returned reason.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include "platform/types.h"


namespace zephyra::e2e {

using namespace std::chrono_literals;

// A server name that repeats from run to run: "<base>-<n>" with the lowest n that no process on
// the machine holds at the moment (a lock file per name, /tmp/<name>.lock, held while the object
// lives). JACK frees the registry entry of a server that was killed only when a server of the same
// name starts, and its registry holds only a few: names that repeat leave no entries behind.
class ServerName {
 public:
  static ServerName take(const std::string& base);  // !ok() when all 16 names are taken
  ServerName() = default;
  ServerName(ServerName&& o) noexcept;
  ServerName& operator=(ServerName&& o) noexcept;
  ~ServerName();
  bool ok() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int fd_ = -1;
};

// A jackd process on the dummy backend. Stopped (SIGTERM, then SIGKILL) by the destructor.
class JackServer {
 public:
  // Starts `jackd -n <name> --no-realtime --sync -d dummy -r <rate> -p <period>` and waits until it
  // answers (at most 20 s). Null with *error set when it does not come up.
  static std::unique_ptr<JackServer> start(const std::string& name, std::string* error, int rate = 48000,
                                           int period = 128);
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  const std::string& name() const { return name_; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }  // started and not stopped
  // Freeze and thaw the server process (SIGSTOP / SIGCONT): no process cycles run meanwhile, so
  // nothing drains the clients' output.
  void suspend();
  void resume();
  // SIGTERM (SIGKILL after 5 s); true when the server ended by itself.
  bool stop();

 private:
  JackServer(std::string name, pid_t pid) : name_(std::move(name)), pid_(pid) {}
  std::string name_;
  pid_t pid_ = -1;
  bool suspended_ = false;
};

// Sets an environment variable for the lifetime of the object (restores the old value after).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A private PipeWire of a test's own (scripts/pipewire-test-server.sh start / stop): its own
// runtime folder and session bus, the dummy driver. Stopped by the destructor.
class PipeWireServer {
 public:
  static std::unique_ptr<PipeWireServer> start(std::string* error);
  ~PipeWireServer();
  PipeWireServer(const PipeWireServer&) = delete;
  PipeWireServer& operator=(const PipeWireServer&) = delete;
  const std::string& dir() const { return dir_; }  // its runtime folder
  void suspend();  // SIGSTOP / SIGCONT of the pipewire process: no cycles run meanwhile
  void resume();
  void stop();

 private:
  explicit PipeWireServer(std::string dir) : dir_(std::move(dir)) {}
  pid_t pid() const;
  std::string dir_;
  bool suspended_ = false;
};

// Whether the end-to-end tests run on PipeWire's JACK (the test command started a private
// PipeWire: ZEPHYRA_PIPEWIRE_STARTED) rather than on jackd.
bool onPipeWire();

// A private server of the kind the tests run on (jackd, or PipeWire when onPipeWire()), which the
// JACK clients of this process use while the object lives (JACK_DEFAULT_SERVER, or PipeWire's
// runtime folder). For the tests that stop, freeze or restart a server.
class PrivateServer {
 public:
  // base: the jackd server's name is base-<n> (ServerName; PipeWire has none).
  static std::unique_ptr<PrivateServer> start(const std::string& base, std::string* error);
  ~PrivateServer();
  // The server name for JackPeer (empty under PipeWire: the runtime folder chooses it).
  std::string jackName() const { return jack_ ? jack_->name() : std::string(); }
  bool jackRunning() const { return jack_ && jack_->running(); }  // a jackd, not stopped
  void suspend();
  void resume();
  bool stop();  // true when a jackd ended by itself on SIGTERM (not killed)
  // Stops the server and starts it again in the same place (the same name or folder).
  bool restart(std::string* error);

 private:
  PrivateServer() = default;
  ServerName slot_;
  std::string name_;
  std::unique_ptr<JackServer> jack_;
  std::unique_ptr<PipeWireServer> pw_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// True when a server of that name (empty: JACK_DEFAULT_SERVER / the default) answers now.
bool jackServerAnswers(const std::string& serverName = {});

// Makes sure the process-wide test server is reachable (see the top of this file). Returns an
// empty string when it is, else the reason. Safe to call often; the server starts only once.
std::string ensureJackServer();
// The name of that server (valid after ensureJackServer() succeeded).
std::string jackServerName();


// One MIDI event as the peer received it.
struct MidiEvent {
  std::int64_t timeUs = 0;  // arrival time on JACK's microsecond clock (frame-accurate)
  Bytes bytes;
};

class JackPeer {
 public:
  // Opens a JACK client with one MIDI input port "in" and one MIDI output port "out" on the given
  // server (empty: JACK_DEFAULT_SERVER). ok() tells whether it worked, error() why not.
  explicit JackPeer(const std::string& clientName = "zephyra-test-peer", const std::string& serverName = {});
  ~JackPeer();
  JackPeer(const JackPeer&) = delete;
  JackPeer& operator=(const JackPeer&) = delete;

  bool ok() const { return client_ != nullptr; }
  const std::string& error() const { return error_; }

  std::string clientName() const;
  std::string inPortName() const;   // full name "client:in"
  std::string outPortName() const;  // full name "client:out"
  std::uint32_t sampleRate() const;
  std::uint32_t periodFrames() const;
  // JACK's microsecond clock (the clock of MidiEvent::timeUs).
  std::int64_t nowUs() const;

  // Full names of the server's MIDI ports whose names match the regular expression (extended
  // syntax, as jack_get_ports takes it); input = ports that receive (JackPortIsInput).
  std::vector<std::string> midiPorts(const std::string& pattern, bool input) const;
  // Waits until a MIDI port matching the pattern exists; its full name, or empty after timeout.
  std::string waitForPort(const std::string& pattern, bool input, std::chrono::milliseconds timeout = 5s) const;

  // Connect a source port to our "in" / our "out" to a destination port.
  bool connectFrom(const std::string& sourcePort);
  bool connectTo(const std::string& destinationPort);
  // Number of connections of our "in" / "out" port.
  int inConnections() const;
  int outConnections() const;

  // ---- receiving -----------------------------------------------------------------------------
  // Waits until at least n bytes (all events together) / n events have arrived.
  bool waitForBytes(std::size_t n, std::chrono::milliseconds timeout);
  bool waitForEvents(std::size_t n, std::chrono::milliseconds timeout);
  // Every event received so far, in order of arrival.
  std::vector<MidiEvent> events();
  // Their bytes concatenated.
  Bytes bytes();
  // Arrival times (µs) of the Note On messages with a velocity above 0, in order.
  std::vector<std::int64_t> noteOnTimesUs();
  void clear();
  // Events the process callback had to drop because the receive ring was full (should stay 0).
  std::uint64_t droppedEvents() const { return dropped_.load(); }
  // Cycles the server reported as late (xruns) since the peer opened. Without realtime
  // scheduling a busy machine causes them, and a late client's output of that cycle can be lost:
  // a test that sees a loss together with an xrun may try again.
  std::uint64_t xruns() const { return xruns_.load(); }

  // ---- sending -------------------------------------------------------------------------------
  // Sends bytes (one or several MIDI messages) from our "out" port, split into one JACK event per
  // message in order; a long SysEx goes out in chunks of at most 1000 bytes over several cycles,
  // as a hardware interface would. False when the send ring is full.
  bool send(const Bytes& bytes);
  // Waits until everything handed to send() has been written to the port.
  bool waitSent(std::chrono::milliseconds timeout = 5s);
  // Floods our "out" port: from the next cycle on, every cycle carries `perCycle` copies of
  // `message` (one event each), besides what send() queued; an empty message stops it. At 48 kHz
  // and 128 frames, 1,000 per cycle are 375,000 events a second.
  void flood(const Bytes& message, std::uint32_t perCycle);

 private:
  static int process(std::uint32_t frames, void* arg);
  int onProcess(std::uint32_t frames);
  void drainReceived();  // ring -> received_ (caller holds mutex_)

  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_ = nullptr;
  jack_ringbuffer_t* rxRing_ = nullptr;
  jack_ringbuffer_t* txRing_ = nullptr;
  std::string error_;
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint64_t> xruns_{0};
  std::atomic<std::uint64_t> txQueued_{0}, txWritten_{0};
  std::mutex mutex_;  // guards received_ and the reader side of rxRing_
  std::vector<MidiEvent> received_;
  std::size_t receivedBytes_ = 0;
  std::mutex txMutex_;  // guards the writer side of txRing_
  std::mutex floodMutex_;  // try-locked by the process thread
  Bytes flood_;
  std::uint32_t floodPerCycle_ = 0;
};

// Statistics of note-on arrival times for the timing benchmarks.
struct StepTiming {
  std::size_t intervals = 0;
  double nominalUs = 0;
  double meanIntervalUs = 0;
  double driftUs = 0;           // (last - first) - nominal * intervals
  double driftPercent = 0;      // drift relative to the elapsed nominal time
  double p50DeviationUs = 0;    // |interval - nominal|
  double p99DeviationUs = 0;
  double maxDeviationUs = 0;
};
// Step starts from note-on times: notes closer together than minGapUs belong to one step (a
// step sends several notes in one burst); then the statistics of the intervals between steps.
std::vector<std::int64_t> groupSteps(const std::vector<std::int64_t>& noteOnTimesUs, std::int64_t minGapUs = 5000);
StepTiming measureSteps(const std::vector<std::int64_t>& stepTimesUs, double nominalIntervalUs);
std::string describe(const StepTiming& t);

}  // namespace zephyra::e2e
