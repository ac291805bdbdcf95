#include "devices/rtmidi/jack_ports.h"

#include <jack/jack.h>
#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "devices/rtmidi/rtmidi_support.h"

namespace zephyra::platform::rtmidi {

namespace {

void quietJack(const char*) {}
void printJack(const char* msg) { std::fprintf(stderr, "%s\n", msg); }

// The memory this process holds locked now (bytes), as the kernel counts it against the limit.
rlim_t lockedNow() {
  std::FILE* f = std::fopen("/proc/self/status", "re");
  if (!f) return 0;
  char line[256];
  unsigned long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmLck: %lu kB", &kb) == 1) break;
  std::fclose(f);
  return static_cast<rlim_t>(kb) << 10;
}

// While a client opens, jackd's library's lock of the server's graph (about 100 MiB, see below)
// fails, as it does for a user without memlock rights: this thread's right to lock beyond the
// limit (CAP_IPC_LOCK, which root has) is set aside, and the limit is 16 MiB above what the
// process holds locked already. Both come back at the end. The small locks of the client's
// semaphores must still fit: libjack maps each of them locked (MAP_LOCKED), and the kernel counts
// every lock of the process against the limit, also what another client of jackd's library in
// the process holds (a port RtMidi opened, which locks the graph where the rights allow it).
// Against the plain limit (8 MiB here) or a flat 16 MiB such a map failed (EAGAIN), and with it
// the open ("Cannot ConnectSemaphore"): the port lists came out empty as if no server ran.
class NoMemoryLock {
 public:
  NoMemoryLock() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;  // this thread
    constexpr unsigned bit = 1u << (CAP_IPC_LOCK % 32);
    constexpr unsigned word = CAP_IPC_LOCK / 32;
    const bool mayLockAll = ::syscall(SYS_capget, &header_, caps_) == 0 && (caps_[word].effective & bit);
    if (::getrlimit(RLIMIT_MEMLOCK, &limit_) != 0) return;
    const rlim_t locked = lockedNow();
    const rlim_t room = locked + (16u << 20);
    rlimit want = limit_;
    if (mayLockAll) {
      // Once the right is set aside the limit counts for this thread: room for the small locks.
      want.rlim_cur = room;
      if (want.rlim_max != RLIM_INFINITY && want.rlim_max < room) want.rlim_max = room;
    } else if (limit_.rlim_cur == RLIM_INFINITY || limit_.rlim_cur > room) {
      want.rlim_cur = room;
    }
    if (want.rlim_cur != limit_.rlim_cur || want.rlim_max != limit_.rlim_max)
      limitSet_ = ::setrlimit(RLIMIT_MEMLOCK, &want) == 0;
    if (!mayLockAll) return;
    // Where that room cannot be made (raising the limit's ceiling takes a right of its own), the
    // right is set aside only if the small locks still fit under the limit as it is, which they do
    // unless another client of the process holds the graph locked already: then the right stays
    // (the graph is locked once more: memory, not a failed open).
    if (!limitSet_ && limit_.rlim_cur != RLIM_INFINITY && locked + (1u << 20) > limit_.rlim_cur) return;
    __user_cap_data_struct lowered[2] = {caps_[0], caps_[1]};
    lowered[word].effective &= ~bit;
    capsSet_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~NoMemoryLock() {
    if (capsSet_) ::syscall(SYS_capset, &header_, caps_);
    if (limitSet_) ::setrlimit(RLIMIT_MEMLOCK, &limit_);
  }
  NoMemoryLock(const NoMemoryLock&) = delete;
  NoMemoryLock& operator=(const NoMemoryLock&) = delete;

 private:
  rlimit limit_{};
  bool limitSet_ = false;
  __user_cap_header_struct header_{};
  __user_cap_data_struct caps_[2]{};
  bool capsSet_ = false;
};

// jackd's library maps the server's shared memory into each client process and locks it into
// memory (mlock), which succeeds where the limits allow it (root, the audio group's unlimited
// memlock): the graph alone is about 100 MiB of port buffers, all of it resident then, for as
// long as a client of ours is open. The program reads little of it (the port list, a few
// connections), and RtMidi's process callback only its own port's buffer, so the large segments
// are unlocked again and their pages dropped from this process (they are shared: the server
// keeps them, a later access maps them in again). A look-up that walks the ports maps many of
// them in again (the kernel maps a page's neighbours with it): the callers release after those.
void releaseJackSharedMemory() {
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return;
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long from = 0, to = 0;
    char perms[8] = {};
    int pathAt = 0;
    if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &from, &to, perms, &pathAt) < 3 || pathAt <= 0) continue;
    if (perms[3] != 's' || std::strncmp(line + pathAt, "/dev/shm/jack", 13) != 0) continue;
    constexpr unsigned long kLarge = 1ul << 20;  // leaves the small control blocks alone
    if (to - from < kLarge) continue;
    void* at = reinterpret_cast<void*>(from);
    ::munlock(at, to - from);
    ::madvise(at, to - from, MADV_DONTNEED);
  }
  std::fclose(maps);
}

}  // namespace

// The client the sharers hold; closed with the last of them.
struct JackClientCore {
  struct Watch {
    int id;
    std::atomic<bool>* gone;
    JackHelper::PortChange portChange;
    std::function<void()> onGone;
  };
  static constexpr std::size_t kProcessors = 4;

  jack_client_t* client = nullptr;
  std::string name;
  std::atomic<bool> gone{false};
  bool activated = false;  // under m
  std::mutex m;  // guards watches and nextId (JACK's threads read them)
  std::vector<Watch> watches;
  int nextId = 1;

  // The processors, read by the process thread without a lock: a place is taken or freed under
  // opsM; `inside` tells a remover that the process thread may still be in that processor.
  std::array<std::atomic<JackProcessor*>, kProcessors> processors{};
  std::array<std::atomic<int>, kProcessors> inside{};
  std::mutex opsM;           // adding and removing processors, joining and leaving the cycles
  bool inCycles = false;     // under opsM: the process callback is set

  ~JackClientCore() {
    if (client) jack_client_close(client);
  }

  // JACK's threads call these with the core as argument.
  static void serverGone(void* arg) {
    auto& c = *static_cast<JackClientCore*>(arg);
    c.gone.store(true);
    std::lock_guard lock(c.m);
    for (const Watch& w : c.watches) {
      w.gone->store(true);
      if (w.onGone) w.onGone();
    }
  }
  static void onInfoShutdown(jack_status_t, const char*, void* arg) { serverGone(arg); }
  static void onShutdown(void* arg) { serverGone(arg); }
  // A port that goes is still known by its id while its unregistration is told.
  static void onPortRegistration(jack_port_id_t id, int registered, void* arg) {
    auto& c = *static_cast<JackClientCore*>(arg);
    const jack_port_t* port = jack_port_by_id(c.client, id);
    const char* name = port ? jack_port_name(port) : nullptr;
    if (!name) return;
    std::lock_guard lock(c.m);
    for (const Watch& w : c.watches)
      if (w.portChange) w.portChange(name, registered != 0);
  }
  template <typename F>
  void forEachProcessor(F&& f) {
    for (std::size_t i = 0; i < kProcessors; ++i) {
      inside[i].fetch_add(1, std::memory_order_seq_cst);
      if (JackProcessor* p = processors[i].load(std::memory_order_seq_cst)) f(*p);
      inside[i].fetch_sub(1, std::memory_order_release);
    }
  }
  static int onProcess(jack_nframes_t frames, void* arg) {
    static_cast<JackClientCore*>(arg)->forEachProcessor([frames](JackProcessor& p) { p.process(frames); });
    return 0;
  }
  static int onBufferSize(jack_nframes_t frames, void* arg) {
    static_cast<JackClientCore*>(arg)->forEachProcessor([frames](JackProcessor& p) { p.bufferSizeChanged(frames); });
    return 0;
  }
  static int onSampleRate(jack_nframes_t rate, void* arg) {
    static_cast<JackClientCore*>(arg)->forEachProcessor([rate](JackProcessor& p) { p.sampleRateChanged(rate); });
    return 0;
  }
  // Sets the process callback (or takes it away) on the client, which must be inactive for it:
  // deactivated and activated again when it was active. Under opsM.
  void setCycles(bool join) {
    bool wasActive, watched;
    {
      std::lock_guard lock(m);
      wasActive = activated;
      watched = !watches.empty();
    }
    if (wasActive) jack_deactivate(client);
    jack_set_process_callback(client, join ? &JackClientCore::onProcess : nullptr, join ? this : nullptr);
    inCycles = join;
    // Active again when it has ports, or watchers that want to hear of ports.
    const bool active = join || watched;
    if (active) jack_activate(client);
    std::lock_guard lock(m);
    activated = active;
  }
};

namespace {

// Opens a client of that name (no server started; the caller has set JACK_NO_START_SERVER for
// RtMidi's clients) with its callbacks set; null when no server answers.
std::shared_ptr<JackClientCore> openCore(const char* name) {
  jack_set_error_function(quietJack);
  jack_set_info_function(quietJack);
  jack_status_t status{};
  jack_client_t* client = nullptr;
  {
    const NoMemoryLock noLock;
    client = jack_client_open(name, JackNoStartServer, &status);
  }
  jack_set_error_function(printJack);
  jack_set_info_function(printJack);
  if (!client) return nullptr;
  auto core = std::make_shared<JackClientCore>();
  core->client = client;
  // The callbacks can only be set before the client is activated, which waits for the first
  // watch (the server tells a client that is not active of its own end, but not of ports).
  jack_on_info_shutdown(client, JackClientCore::onInfoShutdown, core.get());
  jack_on_shutdown(client, JackClientCore::onShutdown, core.get());
  jack_set_port_registration_callback(client, JackClientCore::onPortRegistration, core.get());
  // Told only to a client in the cycles; harmless (not waking) otherwise.
  jack_set_buffer_size_callback(client, JackClientCore::onBufferSize, core.get());
  jack_set_sample_rate_callback(client, JackClientCore::onSampleRate, core.get());
  core->name = jack_get_client_name(client);
  return core;
}

// The live clients by the name they were opened with: an open of the same name shares one
// (the device lists and the built-in voice use the same client).
struct OpenClients {
  std::mutex m;
  std::map<std::string, std::weak_ptr<JackClientCore>> byName;
};

OpenClients& openClients() {
  static OpenClients clients;
  return clients;
}

std::shared_ptr<JackClientCore> liveClient(const std::string& name) {
  OpenClients& o = openClients();
  std::lock_guard lock(o.m);
  const auto it = o.byName.find(name);
  if (it == o.byName.end()) return nullptr;
  std::shared_ptr<JackClientCore> core = it->second.lock();
  if (!core || core->gone.load()) return nullptr;
  return core;
}

void noteClient(const std::string& name, const std::shared_ptr<JackClientCore>& core) {
  if (!core) return;
  OpenClients& o = openClients();
  std::lock_guard lock(o.m);
  o.byName[name] = core;
}

// The client opened by openEarly until open() takes it. Destroyed at the end of the program
// (before libjack's own statics, which exist before it): it waits for the thread and closes a
// client nobody took.
struct EarlyClient {
  std::mutex m;
  std::string name;
  std::thread thread;
  std::shared_ptr<JackClientCore> core;
  bool answered = false;
  std::function<void()> onAnswered;
  ~EarlyClient() {
    if (thread.joinable()) thread.join();
  }
};

EarlyClient& earlyClient() {
  static EarlyClient early;
  return early;
}

}  // namespace

void JackHelper::openEarly(const char* name) {
  EarlyClient& e = earlyClient();
  std::lock_guard lock(e.m);
  if (e.thread.joinable() || e.core) return;
  // RtMidi's clients must not start a server either (set here: the environment is not changed
  // while other threads may read it).
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  e.name = name;
  e.thread = std::thread([&e, n = std::string(name)] {
    std::shared_ptr<JackClientCore> core = openCore(n.c_str());
    if (core) {
      // Not activated yet: the first port (the output's, the voice's) activates it with its
      // process callback in one step, and a watch without ports activates it without one.
      // The first walk of the port table maps much of the server's memory in (about 13 ms of
      // page faults): done here, off the window's way. What the open locked in goes again at
      // once (see releaseJackSharedMemory), not only after the device lists' first count: the
      // window shows before that count now, and the memory would stay resident till then.
      if (const char** ports = jack_get_ports(core->client, nullptr, JACK_DEFAULT_MIDI_TYPE, 0)) jack_free(ports);
      releaseJackSharedMemory();
    }
    std::lock_guard lock(e.m);
    e.core = std::move(core);
    e.answered = true;
    if (e.onAnswered) {
      const std::function<void()> done = std::move(e.onAnswered);
      e.onAnswered = nullptr;
      done();
    }
  });
}

bool JackHelper::earlyAnswered() {
  EarlyClient& e = earlyClient();
  std::lock_guard lock(e.m);
  return !e.thread.joinable() || e.answered;
}

void JackHelper::whenEarlyAnswered(std::function<void()> done) {
  EarlyClient& e = earlyClient();
  std::lock_guard lock(e.m);
  if (!e.thread.joinable() || e.answered) {
    e.onAnswered = nullptr;
    if (done) done();
    return;
  }
  e.onAnswered = std::move(done);
}

void JackHelper::open(const char* name) {
  close();
  if ((core_ = liveClient(name))) return;
  {
    EarlyClient& e = earlyClient();
    std::unique_lock lock(e.m);
    if (e.thread.joinable() && e.name == name) {
      std::thread t = std::move(e.thread);
      lock.unlock();
      t.join();
      lock.lock();
      core_ = std::move(e.core);
      // No server answered early: it may answer now.
      if (core_) {
        noteClient(name, core_);
        return;
      }
    }
  }
  // RtMidi's clients must not start a server either.
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  core_ = openCore(name);
  noteClient(name, core_);
}

void JackHelper::share(const JackHelper& other) {
  close();
  core_ = other.core_;
}

namespace {
std::atomic<int> releaseHolds{0};
}  // namespace

void JackHelper::releaseSharedMemory() {
  if (releaseHolds.load() == 0) releaseJackSharedMemory();
}

void JackHelper::holdReleases() { releaseHolds.fetch_add(1); }

void JackHelper::endHold(bool release) {
  if (releaseHolds.fetch_sub(1) == 1 && release) releaseJackSharedMemory();
}

bool JackHelper::isOpen() const { return core_ != nullptr; }

bool JackHelper::serverGone() const { return core_ && core_->gone.load(); }

jack_client_t* JackHelper::client() const { return core_ ? core_->client : nullptr; }

void JackHelper::close() {
  if (!core_) return;
  if (watchId_) {
    std::lock_guard lock(core_->m);
    auto& w = core_->watches;
    w.erase(std::remove_if(w.begin(), w.end(), [&](const JackClientCore::Watch& x) { return x.id == watchId_; }),
            w.end());
    watchId_ = 0;
  }
  core_.reset();
}

std::vector<std::string> JackHelper::midiPorts(bool receiving) const {
  std::vector<std::string> out;
  jack_client_t* c = client();
  if (!c) return out;
  if (const char** ports = jack_get_ports(c, nullptr, JACK_DEFAULT_MIDI_TYPE, receiving ? JackPortIsInput : JackPortIsOutput)) {
    for (const char** p = ports; *p; ++p) out.emplace_back(*p);
    jack_free(ports);
  }
  return out;
}

std::vector<std::string> JackHelper::ownPorts(bool output) const {
  std::vector<std::string> out;
  jack_client_t* const c = client();
  if (!c) return out;
  // (Our inputs: the input and the keyboard input.)
  const std::string pattern = std::string("^") + kClientName + "(-[0-9]+)?:" +
                              (output ? std::string(kOutPortName)
                                      : std::string("(") + kInPortName + "|" + kKeyboardPortName + ")") +
                              "$";
  if (const char** ports =
          jack_get_ports(c, pattern.c_str(), JACK_DEFAULT_MIDI_TYPE, output ? JackPortIsOutput : JackPortIsInput)) {
    for (const char** p = ports; *p; ++p) out.emplace_back(*p);
    jack_free(ports);
  }
  return out;
}

bool JackHelper::connectExactly(const std::vector<std::string>& before, bool output, const std::string& wanted,
                                std::string* oursOut) const {
  jack_client_t* const c = client();
  if (!c) return true;
  std::vector<std::string> fresh;
  for (const std::string& name : ownPorts(output))
    if (std::find(before.begin(), before.end(), name) == before.end()) fresh.push_back(name);
  if (fresh.size() != 1) return true;
  const std::string& ours = fresh.front();
  if (oursOut) *oursOut = ours;
  jack_port_t* port = jack_port_by_name(c, ours.c_str());
  if (!port) return true;
  // A connection runs from an output port to an input port.
  const auto link = [&](const char* peer, int (*op)(jack_client_t*, const char*, const char*)) {
    return output ? op(c, ours.c_str(), peer) : op(c, peer, ours.c_str());
  };
  bool connected = false;
  if (const char** peers = jack_port_get_all_connections(c, port)) {
    for (const char** p = peers; *p; ++p) {
      if (wanted == *p)
        connected = true;
      else
        link(*p, jack_disconnect);
    }
    jack_free(peers);
  }
  if (connected) return true;
  const int r = link(wanted.c_str(), jack_connect);
  return r == 0 || r == EEXIST;
}

void JackHelper::watchShutdown(std::atomic<bool>& gone, PortChange portChange, std::function<void()> onGone,
                               bool activate) {
  const bool mayActivate = activate;
  if (!core_ || watchId_) return;
  {
    std::lock_guard lock(core_->m);
    watchId_ = core_->nextId++;
    core_->watches.push_back({watchId_, &gone, std::move(portChange), onGone});
    if (core_->gone.load()) {
      gone.store(true);
      if (onGone) onGone();
    }
    activate = mayActivate && !core_->activated;
    if (activate) core_->activated = true;
  }
  // Not under the lock: the server tells of the ports that are there meanwhile. Without a
  // process callback the server's cycles never wake the client.
  if (activate) jack_activate(core_->client);
}

bool JackHelper::portExists(const std::string& name) const {
  jack_client_t* const c = client();
  return c && jack_port_by_name(c, name.c_str()) != nullptr;
}

bool JackHelper::connect(const std::string& from, const std::string& to) const {
  jack_client_t* const c = client();
  if (!c) return false;
  const int r = jack_connect(c, from.c_str(), to.c_str());
  return r == 0 || r == EEXIST;
}

bool JackHelper::addProcessor(JackProcessor& processor) {
  if (!core_ || core_->gone.load()) return false;
  JackClientCore& c = *core_;
  std::lock_guard ops(c.opsM);
  std::size_t free = JackClientCore::kProcessors;
  bool any = false;
  for (std::size_t i = 0; i < JackClientCore::kProcessors; ++i) {
    JackProcessor* p = c.processors[i].load();
    if (p == &processor) return true;
    if (p) any = true;
    else if (free == JackClientCore::kProcessors) free = i;
  }
  if (free == JackClientCore::kProcessors) return false;
  c.processors[free].store(&processor, std::memory_order_seq_cst);
  if (!any && !c.inCycles) c.setCycles(true);
  return true;
}

void JackHelper::removeProcessor(JackProcessor& processor) {
  if (!core_) return;
  JackClientCore& c = *core_;
  std::lock_guard ops(c.opsM);
  bool any = false;
  for (std::size_t i = 0; i < JackClientCore::kProcessors; ++i) {
    if (c.processors[i].load() != &processor) {
      if (c.processors[i].load()) any = true;
      continue;
    }
    c.processors[i].store(nullptr, std::memory_order_seq_cst);
    // The process thread may be inside it right now: wait until it has left (a cycle is short;
    // a server that froze mid-cycle is not waited for long).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (c.inside[i].load(std::memory_order_seq_cst) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // The last one gone: the client leaves the server's cycles again (idle costs nothing).
  if (!any && c.inCycles && !c.gone.load()) c.setCycles(false);
}

_jack_port* JackHelper::registerPort(const std::string& shortName, const char* type, unsigned long flags) const {
  jack_client_t* const c = client();
  if (!c || core_->gone.load()) return nullptr;
  return jack_port_register(c, shortName.c_str(), type, flags, 0);
}

void JackHelper::unregisterPort(_jack_port* port) const {
  jack_client_t* const c = client();
  if (c && port) jack_port_unregister(c, port);
}

std::uint32_t JackHelper::sampleRate() const {
  jack_client_t* const c = client();
  return c ? jack_get_sample_rate(c) : 0;
}

std::uint32_t JackHelper::bufferSize() const {
  jack_client_t* const c = client();
  return c ? jack_get_buffer_size(c) : 0;
}

bool JackHelper::onPipeWire() {
  const char* version = jack_get_version_string();
  return version && std::strstr(version, "PipeWire");
}

std::vector<std::string> JackHelper::playbackPorts() const {
  std::vector<std::string> out;
  jack_client_t* c = client();
  if (!c) return out;
  if (const char** ports = jack_get_ports(c, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput | JackPortIsPhysical)) {
    for (const char** p = ports; *p; ++p) out.emplace_back(*p);
    jack_free(ports);
  }
  return out;
}

std::vector<std::string> JackHelper::connections(const std::string& name) const {
  std::vector<std::string> out;
  jack_client_t* c = client();
  if (!c) return out;
  const jack_port_t* port = jack_port_by_name(c, name.c_str());
  if (!port) return out;
  if (const char** peers = jack_port_get_all_connections(c, port)) {
    for (const char** p = peers; *p; ++p) out.emplace_back(*p);
    jack_free(peers);
  }
  return out;
}

int JackHelper::periodUs() const {
  if (jack_client_t* const c = client()) {
    const jack_nframes_t rate = jack_get_sample_rate(c);
    if (rate > 0) return static_cast<int>(1e6 * jack_get_buffer_size(c) / rate);
  }
  return 5333;
}

}  // namespace zephyra::platform::rtmidi
