/*
 * Runs JACK or PipeWire servers for the tests and gives them a JACK client that sends and receives
 * MIDI. A locked file in /tmp reserves a JACK server's name, a child process runs the server under
 * it, and environment variables lead clients there; ensureJackServer() sees to one server per
 * process, while PrivateServer makes one that a test can freeze, stop and restart. JackPeer's
 * process callback shares two ring buffers with the test's threads: send() queues split messages
 * for it, and it hands back received events with their times. Note times can then be grouped into
 * steps and measured against a nominal interval.
 */
#include "jack_support.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace zephyra::e2e {

namespace {

std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Probing a server that is not up yet fails as a matter of course; this keeps JACK's messages
// about it out of the test output.
void quietJack(const char*) {}

// JackNoStartServer makes the open fail when no server runs, instead of starting one. The server
// name is a variadic argument that JACK reads only with JackServerName set, hence the two calls;
// with an empty name JACK picks its default server.
jack_client_t* openClient(const std::string& name, const std::string& server, jack_status_t* status,
                          bool exactName = false) {
  int opts = JackNoStartServer;
  if (exactName) opts |= JackUseExactName;
  if (!server.empty()) opts |= JackServerName;
  if (server.empty()) return jack_client_open(name.c_str(), static_cast<jack_options_t>(opts), status);
  return jack_client_open(name.c_str(), static_cast<jack_options_t>(opts), status, server.c_str());
}

// Length of a MIDI message by its status byte (0 for SysEx, which runs to F7).
std::size_t messageLength(std::uint8_t status) {
  if (status >= 0x80 && status < 0xC0) return 3;
  if (status >= 0xC0 && status < 0xE0) return 2;
  if (status >= 0xE0 && status < 0xF0) return 3;
  if (status == 0xF2) return 3;
  if (status == 0xF1 || status == 0xF3) return 2;
  if (status == 0xF0) return 0;
  return 1;
}

// The JACK events of a byte stream: one per message, a SysEx in chunks of at most maxChunk bytes.
std::vector<Bytes> splitEvents(const Bytes& bytes, std::size_t maxChunk) {
  std::vector<Bytes> out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    std::size_t end;
    if (b == 0xF0) {
      end = i + 1;
      while (end < bytes.size() && bytes[end] != 0xF7) ++end;
      // Takes in the F7, or stops at the end of the input when none came. With maxChunk 1000 a
      // SysEx of 2500 bytes becomes events of 1000, 1000 and 500.
      end = std::min(end + 1, bytes.size());
      for (std::size_t k = i; k < end; k += maxChunk)
        out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(k),
                         bytes.begin() + static_cast<std::ptrdiff_t>(std::min(end, k + maxChunk)));
      i = end;
      continue;
    }
    if (b < 0x80) {  // stray data bytes: up to the next status byte, as they are
      end = i;
      while (end < bytes.size() && bytes[end] < 0x80) ++end;
    } else {
      // A message cut off by the end of the input is passed on short. Running status is not
      // expanded: 90 3C 40 3E 40 gives 90 3C 40, then the data bytes 3E 40.
      end = std::min(i + messageLength(b), bytes.size());
    }
    out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
  return out;
}

// Members are destroyed in reverse order, so server stops before slot gives up the name's lock.
// Keep slot declared first, or another process could take the name while jackd still runs.
struct ProcessServer {
  ServerName slot;
  std::unique_ptr<JackServer> server;  // null when the test command runs the server
  std::string name;
  std::string error;
  bool tried = false;
};

ProcessServer& processServer() {
  static ProcessServer s;
  return s;
}

}  // namespace

// ---- ServerName ------------------------------------------------------------------------------

ServerName ServerName::take(const std::string& base) {
  // flock locks vanish with the process that holds them, so a crashed test leaves no name taken
  // even though its lock file stays.
  for (int n = 0; n < 16; ++n) {
    const std::string name = base + "-" + std::to_string(n);
    const std::string lock = "/tmp/" + name + ".lock";
    // O_CLOEXEC keeps the descriptor out of the jackd started later; an inherited copy would hold
    // the lock beyond this object's life.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ServerName s;
      s.name_ = name;
      s.fd_ = fd;
      return s;
    }
    ::close(fd);
  }
  return {};
}

// The source gives up the descriptor; otherwise its destructor would close it and release the lock
// the new object relies on.
ServerName::ServerName(ServerName&& o) noexcept : name_(std::move(o.name_)), fd_(o.fd_) { o.fd_ = -1; }

ServerName& ServerName::operator=(ServerName&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    name_ = std::move(o.name_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

ServerName::~ServerName() {
  if (fd_ >= 0) ::close(fd_);
}

// ---- JackServer ------------------------------------------------------------------------------

std::unique_ptr<JackServer> JackServer::start(const std::string& name, std::string* error, int rate, int period) {
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  const std::string log = "/tmp/" + name + ".jackd.log";
  const std::string rateText = std::to_string(rate), periodText = std::to_string(period);
  const pid_t pid = ::fork();
  if (pid < 0) {
    if (error) *error = std::string("fork failed: ") + std::strerror(errno);
    return nullptr;
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // no orphaned server when a test process dies
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::close(fd);
    }
    const int nul = ::open("/dev/null", O_RDONLY);
    if (nul >= 0) ::dup2(nul, 0);
    // --sync: the server waits for late clients instead of dropping their cycle. Without
    // realtime scheduling a busy machine makes clients late; the dummy backend has no deadline,
    // so a late cycle only slips and no MIDI event is lost.
    // ZEPHYRA_JACK_REALTIME=1 (for the timing benchmarks on a busy machine): the server and its
    // clients' process threads run with realtime scheduling, as a JACK setup for music does.
    const char* rt = std::getenv("ZEPHYRA_JACK_REALTIME");
    const bool realtime = rt && std::string(rt) == "1";
    ::execlp("jackd", "jackd", "-n", name.c_str(), realtime ? "-R" : "--no-realtime", "--sync", "-d", "dummy", "-r",
             rateText.c_str(), "-p", periodText.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails. _Exit skips the static destructors and exit handlers copied
    // from the test process. The parent then shows the raw wait status, 127 * 256 = 32512, in its
    // error text.
    std::_Exit(127);
  }
  std::unique_ptr<JackServer> server(new JackServer(name, pid));
  const auto deadline = steadyMs() + 20000;
  while (steadyMs() < deadline) {
    int st = 0;
    if (::waitpid(pid, &st, WNOHANG) == pid) {
      // waitpid has reaped the child, so its number may be reused; -1 keeps the destructor from
      // signalling a stranger.
      server->pid_ = -1;
      if (error) {
        std::ostringstream os;
        os << "jackd for server '" << name << "' exited at start (status " << st << "), see " << log;
        *error = os.str();
      }
      return nullptr;
    }
    if (jackServerAnswers(name)) return server;
    std::this_thread::sleep_for(50ms);
  }
  if (error) *error = "jackd for server '" + name + "' did not answer within 20 s, see " + log;
  return nullptr;  // the destructor stops the process
}

JackServer::~JackServer() { stop(); }

void JackServer::suspend() {
  if (pid_ > 0 && !suspended_) {
    ::kill(pid_, SIGSTOP);
    suspended_ = true;
  }
}

void JackServer::resume() {
  if (pid_ > 0 && suspended_) {
    ::kill(pid_, SIGCONT);
    suspended_ = false;
  }
}

bool JackServer::stop() {
  if (pid_ <= 0) return true;
  // SIGTERM stays pending on a stopped process, so a frozen server must run again before it can
  // end in time.
  resume();
  ::kill(pid_, SIGTERM);
  const auto deadline = steadyMs() + 5000;
  int st = 0;
  bool clean = true;
  while (::waitpid(pid_, &st, WNOHANG) == 0) {
    if (steadyMs() > deadline) {
      // A killed server leaves its entry in JACK's registry of servers until a server of the same
      // name starts again.
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &st, 0);
      clean = false;
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  pid_ = -1;
  if (!clean || !WIFEXITED(st)) std::fprintf(stderr, "jackd '%s' ended with status %d\n", name_.c_str(), st);
  // True for a server that exited by itself in the time allowed, whatever its exit code; false
  // after SIGKILL or death by another signal.
  return clean && WIFEXITED(st);
}

// ---- PipeWireServer ----------------------------------------------------------------------------

namespace {

// Returns only what the command wrote to standard output. Its exit status is dropped, so success
// has to be judged by the text, and a failed popen looks like a silent command.
std::string runScript(const std::string& command) {
  std::string out;
  if (FILE* f = ::popen(command.c_str(), "r")) {
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

const std::string kPipeWireScript = std::string(ZEPHYRA_SCRIPTS_DIR) + "/pipewire-test-server.sh";

}  // namespace

std::unique_ptr<PipeWireServer> PipeWireServer::start(std::string* error) {
  const std::string out = runScript("'" + kPipeWireScript + "' start");
  const std::string key = "export ZEPHYRA_PIPEWIRE_DIR=";
  const auto at = out.find(key);
  if (at == std::string::npos) {
    if (error) *error = "scripts/pipewire-test-server.sh start did not start a PipeWire";
    return nullptr;
  }
  // The key has 28 characters: with at 0 and the value /tmp/x, end is 34 and 34 - 0 - 28 = 6
  // characters are taken. Without a newline, substr stops at the end of the output.
  const auto end = out.find('\n', at);
  return std::unique_ptr<PipeWireServer>(new PipeWireServer(out.substr(at + key.size(), end - at - key.size())));
}

PipeWireServer::~PipeWireServer() { stop(); }

// Read from the file on each call, not stored. A missing file leaves -1 and text that is not a
// number gives 0; the callers accept only values above 0, because kill() takes 0 and -1 to mean
// many processes.
pid_t PipeWireServer::pid() const {
  std::ifstream f(dir_ + "/pipewire.pid");
  pid_t p = -1;
  f >> p;
  return p;
}

void PipeWireServer::suspend() {
  if (!dir_.empty() && !suspended_ && pid() > 0) {
    ::kill(pid(), SIGSTOP);
    suspended_ = true;
  }
}

void PipeWireServer::resume() {
  if (suspended_ && pid() > 0) ::kill(pid(), SIGCONT);
  suspended_ = false;
}

void PipeWireServer::stop() {
  if (dir_.empty()) return;
  resume();
  runScript("ZEPHYRA_PIPEWIRE_DIR='" + dir_ + "' '" + kPipeWireScript + "' stop");
  // An empty dir_ marks the server as stopped, so the destructor after an explicit stop() does
  // nothing.
  dir_.clear();
}

bool onPipeWire() {
  const char* pw = std::getenv("ZEPHYRA_PIPEWIRE_STARTED");
  return pw && *pw;
}

// ---- PrivateServer -----------------------------------------------------------------------------

std::unique_ptr<PrivateServer> PrivateServer::start(const std::string& base, std::string* error) {
  std::unique_ptr<PrivateServer> s(new PrivateServer);
  s->slot_ = ServerName::take(base);
  // The name matters to JACK alone; with PipeWire a failed reservation is ignored, since clients
  // find that server by its folder.
  if (!onPipeWire() && !s->slot_.ok()) {
    if (error) *error = "no free name for a private JACK server (" + base + "-0..15 all run)";
    return nullptr;
  }
  s->name_ = s->slot_.name();
  if (!s->restart(error)) return nullptr;
  return s;
}

bool PrivateServer::restart(std::string* error) {
  if (onPipeWire()) {
    // A fresh runtime folder each time: PipeWire's clients find the server by the environment.
    // The environment changes only once the new server runs: meanwhile it keeps naming the old
    // folder, so a client that tries again in that time (the built-in voice does every 500 ms)
    // cannot reach the test command's own PipeWire instead.
    pw_.reset();
    std::unique_ptr<PipeWireServer> next = PipeWireServer::start(error);
    if (!next) return false;
    pw_ = std::move(next);
    // The old entries put back the outer values first. Otherwise the new ones would remember the
    // previous private folder as the value to restore.
    env_.clear();
    env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", pw_->dir()));
    env_.push_back(std::make_unique<ScopedEnv>("PIPEWIRE_RUNTIME_DIR", pw_->dir()));
    return true;
  }
  jack_.reset();
  env_.clear();
  jack_ = JackServer::start(name_, error);
  if (!jack_) return false;
  env_.push_back(std::make_unique<ScopedEnv>("JACK_DEFAULT_SERVER", jack_->name()));
  return true;
}

// The servers end while the environment still names them and the lock on the name is held; slot_
// is released after this body.
PrivateServer::~PrivateServer() {
  jack_.reset();
  pw_.reset();
  env_.clear();
}

void PrivateServer::suspend() {
  if (jack_) jack_->suspend();
  if (pw_) pw_->suspend();
}

void PrivateServer::resume() {
  if (jack_) jack_->resume();
  if (pw_) pw_->resume();
}

bool PrivateServer::stop() {
  bool clean = true;
  if (jack_) clean = jack_->stop();
  if (pw_) pw_->stop();
  return clean;
}

bool jackServerAnswers(const std::string& serverName) {
  jack_set_error_function(quietJack);
  jack_set_info_function(quietJack);
  jack_status_t status{};
  jack_client_t* c = openClient("zephyra-probe", serverName, &status);
  if (c) jack_client_close(c);
  return c != nullptr;
}

std::string ensureJackServer() {
  ProcessServer& s = processServer();
  // The outcome is kept, failure included: later calls return the same text at once, empty for
  // success, and do not wait 20 s again.
  if (s.tried) return s.error;
  s.tried = true;
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  const char* started = std::getenv("ZEPHYRA_JACK_STARTED");
  if (!started || !*started) started = std::getenv("ZEPHYRA_PIPEWIRE_STARTED");  // PipeWire's JACK
  const char* name = std::getenv("JACK_DEFAULT_SERVER");
  if (started && *started) {
    s.name = name ? name : "default";
    const auto deadline = steadyMs() + 20000;
    while (!jackServerAnswers(s.name)) {
      if (steadyMs() > deadline) {
        s.error = "the JACK server '" + s.name + "' started by the test command does not answer";
        return s.error;
      }
      std::this_thread::sleep_for(100ms);
    }
    return s.error;
  }
  s.slot = ServerName::take("zephyra-e2e");
  if (!s.slot.ok()) {
    s.error = "no free name for a private JACK server (zephyra-e2e-0..15 all run)";
    return s.error;
  }
  s.name = s.slot.name();
  s.server = JackServer::start(s.name, &s.error);
  if (!s.server) return s.error;
  ::setenv("JACK_DEFAULT_SERVER", s.name.c_str(), 1);
  // Stop the server when the process ends (static destruction runs after the tests).
  return s.error;
}

std::string jackServerName() { return processServer().name; }

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // Copied before setenv, which may invalidate the pointer from getenv. An unset variable leaves
  // old_ without a value, which is how the destructor tells it from one set to an empty string.
  if (const char* v = std::getenv(name)) old_ = v;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

// ---- JackPeer --------------------------------------------------------------------------------

namespace {
constexpr std::size_t kRxRing = 1 << 20;
constexpr std::size_t kTxRing = 1 << 18;
constexpr std::size_t kChunk = 1000;          // SysEx bytes per event
constexpr std::size_t kBytesPerCycle = 4000;  // written per process cycle at most
// Goes into the ring ahead of each event's bytes. It is copied raw, padding included, so writer
// and reader must both use sizeof.
struct RxHeader {
  std::int64_t timeUs;
  std::uint32_t size;
};
}  // namespace

JackPeer::JackPeer(const std::string& clientName, const std::string& serverName) {
  jack_status_t status{};
  client_ = openClient(clientName, serverName, &status);
  if (!client_) {
    error_ = "jack_client_open failed (status 0x" + [&] {
      char b[16];
      std::snprintf(b, sizeof b, "%x", static_cast<unsigned>(status));
      return std::string(b);
    }() + ")";
    return;
  }
  in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  rxRing_ = jack_ringbuffer_create(kRxRing);
  txRing_ = jack_ringbuffer_create(kTxRing);
  // The order counts: ports, rings and callbacks are ready before jack_activate, because process()
  // may run from that moment. The first failure skips the rest.
  if (!in_ || !out_ || !rxRing_ || !txRing_ || jack_set_process_callback(client_, &JackPeer::process, this) != 0 ||
      jack_set_xrun_callback(
          client_,
          [](void* arg) {
            static_cast<JackPeer*>(arg)->xruns_.fetch_add(1);
            return 0;
          },
          this) != 0 ||
      jack_activate(client_) != 0) {
    error_ = "could not set up the JACK test client";
    jack_client_close(client_);
    client_ = nullptr;
  }
}

JackPeer::~JackPeer() {
  if (client_) {
    // Deactivating stops the process callback, which uses the rings; they may be freed only after
    // that.
    jack_deactivate(client_);
    jack_client_close(client_);
  }
  if (rxRing_) jack_ringbuffer_free(rxRing_);
  if (txRing_) jack_ringbuffer_free(txRing_);
}

std::string JackPeer::clientName() const { return client_ ? jack_get_client_name(client_) : std::string(); }
std::string JackPeer::inPortName() const { return in_ ? jack_port_name(in_) : std::string(); }
std::string JackPeer::outPortName() const { return out_ ? jack_port_name(out_) : std::string(); }
std::uint32_t JackPeer::sampleRate() const { return client_ ? jack_get_sample_rate(client_) : 0; }
std::uint32_t JackPeer::periodFrames() const { return client_ ? jack_get_buffer_size(client_) : 0; }
// The same clock as the times of received events, so the two can be subtracted.
std::int64_t JackPeer::nowUs() const { return static_cast<std::int64_t>(jack_get_time()); }

int JackPeer::process(std::uint32_t frames, void* arg) { return static_cast<JackPeer*>(arg)->onProcess(frames); }

// Runs on JACK's own thread, which must not wait: data passes through lock-free rings and atomic
// counters, and the one mutex is only tried.
int JackPeer::onProcess(std::uint32_t frames) {
  // Receive: every event with its frame-accurate time.
  void* inBuf = jack_port_get_buffer(in_, frames);
  // ev.time counts frames from the start of the cycle: with cycleStart 48000 and ev.time 96 the
  // event's frame is 48096, which JACK then turns into microseconds.
  const jack_nframes_t cycleStart = jack_last_frame_time(client_);
  const std::uint32_t n = jack_midi_get_event_count(inBuf);
  for (std::uint32_t i = 0; i < n; ++i) {
    jack_midi_event_t ev;
    if (jack_midi_event_get(&ev, inBuf, i) != 0) continue;
    RxHeader h{static_cast<std::int64_t>(jack_frames_to_time(client_, cycleStart + ev.time)),
               static_cast<std::uint32_t>(ev.size)};
    // Header and bytes go in together or not at all; half an event would make the reader take data
    // for the next header.
    if (jack_ringbuffer_write_space(rxRing_) < sizeof h + ev.size) {
      dropped_.fetch_add(1);
      continue;
    }
    jack_ringbuffer_write(rxRing_, reinterpret_cast<const char*>(&h), sizeof h);
    jack_ringbuffer_write(rxRing_, reinterpret_cast<const char*>(ev.buffer), ev.size);
  }
  // Send: queued events, a bounded amount per cycle.
  void* outBuf = jack_port_get_buffer(out_, frames);
  jack_midi_clear_buffer(outBuf);
  std::size_t written = 0;
  std::uint32_t size = 0;
  while (jack_ringbuffer_peek(txRing_, reinterpret_cast<char*>(&size), sizeof size) == sizeof size) {
    // Four chunks of 1000 fit in a cycle and a fifth waits. An event above the limit still goes
    // when it is first, so the limit alone cannot hold it back for good.
    if (written > 0 && written + size > kBytesPerCycle) break;
    if (jack_ringbuffer_read_space(txRing_) < sizeof size + size) break;  // not complete yet
    jack_midi_data_t* dst = jack_midi_event_reserve(outBuf, 0, size);
    if (!dst) break;  // port buffer full: next cycle
    // Consumed only after the port has given room, so an event that did not fit is still whole in
    // the ring for the next cycle.
    jack_ringbuffer_read_advance(txRing_, sizeof size);
    jack_ringbuffer_read(txRing_, reinterpret_cast<char*>(dst), size);
    written += size;
    txWritten_.fetch_add(1);
  }
  std::unique_lock flood(floodMutex_, std::try_to_lock);
  if (flood.owns_lock() && !flood_.empty())
    for (std::uint32_t i = 0; i < floodPerCycle_; ++i) {
      // Spreads the copies evenly: 256 frames and 4 per cycle give offsets 0, 64, 128 and 192.
      // They follow the queued events at offset 0, because JACK refuses events out of time order.
      jack_midi_data_t* dst = jack_midi_event_reserve(outBuf, i * frames / floodPerCycle_, flood_.size());
      if (!dst) break;
      std::memcpy(dst, flood_.data(), flood_.size());
    }
  return 0;
}

void JackPeer::flood(const Bytes& message, std::uint32_t perCycle) {
  std::lock_guard lock(floodMutex_);
  flood_ = message;
  floodPerCycle_ = message.empty() ? 0 : std::max<std::uint32_t>(perCycle, 1);
}

std::vector<std::string> JackPeer::midiPorts(const std::string& pattern, bool input) const {
  std::vector<std::string> out;
  if (!client_) return out;
  const char** ports = jack_get_ports(client_, pattern.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                      input ? JackPortIsInput : JackPortIsOutput);
  if (!ports) return out;
  for (const char** p = ports; *p; ++p) out.emplace_back(*p);
  jack_free(ports);
  return out;
}

std::string JackPeer::waitForPort(const std::string& pattern, bool input, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto ports = midiPorts(pattern, input);
    if (!ports.empty()) return ports.front();
    if (std::chrono::steady_clock::now() > deadline) return {};
    std::this_thread::sleep_for(10ms);
  }
}

bool JackPeer::connectFrom(const std::string& sourcePort) {
  if (!client_) return false;
  const int r = jack_connect(client_, sourcePort.c_str(), jack_port_name(in_));
  // EEXIST means the connection is already there, which is as good as making it.
  return r == 0 || r == EEXIST;
}

bool JackPeer::connectTo(const std::string& destinationPort) {
  if (!client_) return false;
  const int r = jack_connect(client_, jack_port_name(out_), destinationPort.c_str());
  return r == 0 || r == EEXIST;
}

int JackPeer::inConnections() const { return in_ ? jack_port_connected(in_) : 0; }
int JackPeer::outConnections() const { return out_ ? jack_port_connected(out_) : 0; }

// Call with mutex_ held: the ring allows one reader at a time, and received_ and receivedBytes_
// are guarded by the same lock. An event whose bytes have not all arrived stays for the next call.
void JackPeer::drainReceived() {
  RxHeader h{};
  while (jack_ringbuffer_peek(rxRing_, reinterpret_cast<char*>(&h), sizeof h) == sizeof h &&
         jack_ringbuffer_read_space(rxRing_) >= sizeof h + h.size) {
    jack_ringbuffer_read_advance(rxRing_, sizeof h);
    MidiEvent ev;
    ev.timeUs = h.timeUs;
    ev.bytes.resize(h.size);
    if (h.size) jack_ringbuffer_read(rxRing_, reinterpret_cast<char*>(ev.bytes.data()), h.size);
    receivedBytes_ += h.size;
    received_.push_back(std::move(ev));
  }
}

// Counts everything since the last clear(), not since this call. The lock is let go before the
// sleep so other threads can read meanwhile.
bool JackPeer::waitForBytes(std::size_t n, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (rxRing_) drainReceived();
      if (receivedBytes_ >= n) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

bool JackPeer::waitForEvents(std::size_t n, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (rxRing_) drainReceived();
      if (received_.size() >= n) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

std::vector<MidiEvent> JackPeer::events() {
  std::lock_guard lock(mutex_);
  if (rxRing_) drainReceived();
  return received_;
}

Bytes JackPeer::bytes() {
  Bytes out;
  for (const auto& e : events()) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  return out;
}

// A note-on with velocity 0 means note-off and is left out; the channel in the low four bits is
// ignored.
std::vector<std::int64_t> JackPeer::noteOnTimesUs() {
  std::vector<std::int64_t> out;
  for (const auto& e : events())
    if (e.bytes.size() >= 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0) out.push_back(e.timeUs);
  return out;
}

void JackPeer::clear() {
  std::lock_guard lock(mutex_);
  // Empties the ring too, or events that came before clear() would turn up after it.
  if (rxRing_) drainReceived();
  received_.clear();
  receivedBytes_ = 0;
}

bool JackPeer::send(const Bytes& bytes) {
  if (!client_) return false;
  std::lock_guard lock(txMutex_);
  const auto evs = splitEvents(bytes, kChunk);
  // All or nothing: a 2500 byte SysEx needs 3 * 4 + 2500 = 2512 bytes, and if they are not free
  // nothing is queued.
  std::size_t need = 0;
  for (const auto& e : evs) need += sizeof(std::uint32_t) + e.size();
  if (jack_ringbuffer_write_space(txRing_) < need) return false;
  for (const auto& e : evs) {
    const auto size = static_cast<std::uint32_t>(e.size());
    // The process callback takes an event only once its size and all its bytes are readable.
    jack_ringbuffer_write(txRing_, reinterpret_cast<const char*>(&size), sizeof size);
    jack_ringbuffer_write(txRing_, reinterpret_cast<const char*>(e.data()), e.size());
    txQueued_.fetch_add(1);
  }
  return true;
}

// Sent means handed to JACK's port buffer in a process cycle, not received at the other end.
bool JackPeer::waitSent(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (txWritten_.load() < txQueued_.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// ---- timing statistics -------------------------------------------------------------------------

std::vector<std::int64_t> groupSteps(const std::vector<std::int64_t>& t, std::int64_t minGapUs) {
  // The gap is measured from a step's first time, so a chord's later notes do not stretch it. With
  // minGapUs 1000, the times 0, 400, 900 and 1300 give steps 0 and 1300.
  std::vector<std::int64_t> steps;
  for (std::int64_t x : t)
    if (steps.empty() || x - steps.back() >= minGapUs) steps.push_back(x);
  return steps;
}

StepTiming measureSteps(const std::vector<std::int64_t>& s, double nominal) {
  StepTiming r;
  r.nominalUs = nominal;
  if (s.size() < 2) return r;
  r.intervals = s.size() - 1;
  std::vector<double> dev;
  dev.reserve(r.intervals);
  for (std::size_t i = 1; i < s.size(); ++i) dev.push_back(std::fabs(static_cast<double>(s[i] - s[i - 1]) - nominal));
  const double elapsed = static_cast<double>(s.back() - s.front());
  r.meanIntervalUs = elapsed / static_cast<double>(r.intervals);
  // With nominal 1000 and steps 0, 1010, 1990 and 3030, the deviations are 10, 20 and 40, the mean
  // interval 1010 and the drift 30, or 1 %.
  r.driftUs = elapsed - nominal * static_cast<double>(r.intervals);
  r.driftPercent = 100.0 * r.driftUs / (nominal * static_cast<double>(r.intervals));
  std::sort(dev.begin(), dev.end());
  auto pct = [&](double p) {
    // Nearest rank in the sorted list: with three deviations p50 takes ceil(1.5) - 1 = index 1 and
    // p99 ceil(2.97) - 1 = index 2, the largest.
    const std::size_t k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(dev.size()))) - 1;
    return dev[std::min(k, dev.size() - 1)];
  };
  r.p50DeviationUs = pct(0.50);
  r.p99DeviationUs = pct(0.99);
  r.maxDeviationUs = dev.back();
  return r;
}

std::string describe(const StepTiming& t) {
  char b[400];
  std::snprintf(b, sizeof b,
                "%zu intervals, nominal %.3f ms: mean %.3f ms, drift %.3f ms (%.4f %%), deviation p50 %.3f ms, "
                "p99 %.3f ms, max %.3f ms",
                t.intervals, t.nominalUs / 1000, t.meanIntervalUs / 1000, t.driftUs / 1000, t.driftPercent,
                t.p50DeviationUs / 1000, t.p99DeviationUs / 1000, t.maxDeviationUs / 1000);
  return b;
}

}  // namespace zephyra::e2e
