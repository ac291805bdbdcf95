#include "platform/rtmidi/rtmidi_devices.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/host.h"

namespace zephyra::platform {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

constexpr const char* kClientName = "Zephyra";
constexpr const char* kOutPortName = "Zephyra Out";
constexpr const char* kInPortName = "Zephyra In";
// The largest single JACK event we hand to RtMidi; a longer SysEx goes out in pieces of this size,
// back to back (RtMidi's JACK ring holds 16 KiB).
constexpr std::size_t kJackMaxEvent = 4096;
// JACK carries at most one port buffer (32 KiB with its event headers) per process cycle; RtMidi
// puts everything it has into the next cycle and JACK drops what does not fit. Pacing the sender
// to 512 bytes per millisecond (160 times the speed of a MIDI cable) keeps a burst within one
// buffer even with long periods of 50 ms.
constexpr double kJackBytesPerMs = 512.0;
constexpr double kJackBurstBytes = 8192.0;
constexpr int kJackConnectSettleMs = 30;  // a few periods of a usual JACK setup
constexpr std::size_t kJackEventOverhead = 12;

RtMidi::Api rtApi(RtMidiDevices::Api api) {
  return api == RtMidiDevices::Api::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

bool compiled(RtMidi::Api api) {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  return std::find(apis.begin(), apis.end(), api) != apis.end();
}

void quietJack(const char*) {}
void printJack(const char* msg) { std::fprintf(stderr, "%s\n", msg); }

// A JACK client of our own for looking at and changing connections (no ports, not activated).
jack_client_t* openJackHelper(const char* name) {
  jack_set_error_function(quietJack);
  jack_set_info_function(quietJack);
  jack_status_t status{};
  jack_client_t* c = jack_client_open(name, JackNoStartServer, &status);
  jack_set_error_function(printJack);
  jack_set_info_function(printJack);
  return c;
}

// Whether a JACK server answers, without starting one.
bool jackServerRunning() {
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  jack_client_t* c = openJackHelper("Zephyra probe");
  if (c) jack_client_close(c);
  return c != nullptr;
}

// Our MIDI ports of one direction, by full name ("Zephyra:Zephyra Out", "Zephyra-01:Zephyra Out").
std::vector<std::string> ownJackPorts(jack_client_t* c, bool output) {
  std::vector<std::string> out;
  const std::string pattern = std::string("^") + kClientName + "(-[0-9]+)?:" + (output ? kOutPortName : kInPortName) + "$";
  if (const char** ports = jack_get_ports(c, pattern.c_str(), JACK_DEFAULT_MIDI_TYPE, output ? JackPortIsOutput : JackPortIsInput)) {
    for (const char** p = ports; *p; ++p) out.emplace_back(*p);
    jack_free(ports);
  }
  return out;
}

// RtMidi connects a JACK port to the device by its number in a list that it reads again inside
// openPort: a port that comes or goes in between (another program starting) shifts the numbers,
// and the connection goes to another device. Our port is the one that is new since `before`;
// it is made to connect to the wanted device and nothing else. False when the wanted device
// cannot be connected (it went away). When our port cannot be told apart (two programs opened at
// the same moment) RtMidi's connection stands.
bool connectExactly(jack_client_t* c, const std::vector<std::string>& before, bool output, const std::string& wanted) {
  std::vector<std::string> fresh;
  for (const std::string& name : ownJackPorts(c, output))
    if (std::find(before.begin(), before.end(), name) == before.end()) fresh.push_back(name);
  if (fresh.size() != 1) return true;
  const std::string& ours = fresh.front();
  jack_port_t* port = jack_port_by_name(c, ours.c_str());
  if (!port) return true;
  bool connected = false;
  if (const char** peers = jack_port_get_all_connections(c, port)) {
    for (const char** p = peers; *p; ++p) {
      if (wanted == *p)
        connected = true;
      else if (output)
        jack_disconnect(c, ours.c_str(), *p);
      else
        jack_disconnect(c, *p, ours.c_str());
    }
    jack_free(peers);
  }
  if (connected) return true;
  const int r = output ? jack_connect(c, ours.c_str(), wanted.c_str()) : jack_connect(c, wanted.c_str(), ours.c_str());
  return r == 0 || r == EEXIST;
}

bool alsaSequencerPresent() { return ::access("/dev/snd/seq", R_OK | W_OK) == 0; }

// RtMidi's error kinds as the classic result codes; 0 for warnings.
int codeOf(RtMidiError::Type type) {
  switch (type) {
    case RtMidiError::WARNING:
    case RtMidiError::DEBUG_WARNING:
      return mmsys::NoError;
    case RtMidiError::NO_DEVICES_FOUND:
    case RtMidiError::INVALID_DEVICE:
      return mmsys::BadDeviceId;
    case RtMidiError::MEMORY_ERROR:
      return mmsys::NoMem;
    case RtMidiError::INVALID_PARAMETER:
      return mmsys::InvalParam;
    default:
      return mmsys::Error;
  }
}

// Collects the errors RtMidi reports through its callback (which replaces its exceptions).
struct ErrorSink {
  std::atomic<int> code{0};         // first error since the last take()
  std::atomic<bool> sending{false};  // set around sendMessage: RtMidi reports lost messages as warnings
  std::atomic<bool> warned{false};
  int take() { return code.exchange(0); }
};

void onRtMidiError(RtMidiError::Type type, const std::string&, void* user) {
  auto* sink = static_cast<ErrorSink*>(user);
  int c = codeOf(type);
  if (c == 0 && sink->sending.load()) c = mmsys::NotReady;  // the message did not go out
  if (c == 0) {
    sink->warned.store(true);
    return;
  }
  int expected = 0;
  sink->code.compare_exchange_strong(expected, c);
}

void ignoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Our own ports ("Zephyra:Zephyra Out"; JACK numbers a second client "Zephyra-01") are no devices.
bool ownPort(std::string_view stable) {
  const auto colon = stable.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view client = stable.substr(0, colon), port = stable.substr(colon + 1);
  if (port != kOutPortName && port != kInPortName) return false;
  const std::string_view base = kClientName;
  if (client.substr(0, base.size()) != base) return false;
  const std::string_view rest = client.substr(base.size());
  return rest.empty() || (rest.front() == '-' && allDigits(rest.substr(1)));
}

// Bytes of a short message by its status (0: not a short message).
std::size_t shortLength(std::uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xC0) return 3;
  if (status < 0xE0) return 2;
  if (status < 0xF0) return 3;
  switch (status) {
    case 0xF0:
    case 0xF7:
      return 0;
    case 0xF1:
    case 0xF3:
      return 2;
    case 0xF2:
      return 3;
    default:
      return 1;
  }
}

}  // namespace

// ---- the open output ---------------------------------------------------------------------------

struct RtMidiDevices::OutPort {
  MidiHandle handle = -1;
  bool jack = false;
  ErrorSink errors;  // outlives rt (rt is destroyed first, on the sender thread)
  std::unique_ptr<RtMidiOut> rt;
  std::uint8_t runningStatus = 0;  // UI thread only

  std::mutex m;
  std::condition_variable cv;
  std::deque<Bytes> queue;
  std::size_t queuedBytes = 0;  // including the message being sent
  bool busy = false;
  bool stop = false;      // closing: send what is queued, then close the port and end
  bool finished = false;  // the sender has closed the port and ends
  std::int64_t busySinceMs = 0;
  std::int64_t closingSinceMs = 0;  // UI thread only
  std::thread sender;

  // JACK only: a client of our own without ports that tells when the server goes away (it
  // crashed, or was stopped). RtMidi goes on taking messages into its ring then, and nothing
  // would ever report that they go nowhere.
  jack_client_t* watch = nullptr;
  std::atomic<bool> serverGone{false};

  static void onJackShutdown(jack_status_t, const char*, void* arg) {
    static_cast<OutPort*>(arg)->serverGone = true;
  }
  void startWatch() {
    watch = openJackHelper("Zephyra watch");
    if (!watch) return;
    jack_on_info_shutdown(watch, onJackShutdown, this);
    if (jack_activate(watch) != 0) {
      jack_client_close(watch);
      watch = nullptr;
    }
  }
  // Three JACK periods, at least 20 ms (the period as the watch client reads it).
  int settleAfterCloseMs() const {
    int ms = 20;
    if (watch) {
      const jack_nframes_t rate = jack_get_sample_rate(watch);
      if (rate > 0) ms = std::max(ms, static_cast<int>(3000.0 * jack_get_buffer_size(watch) / rate) + 1);
    }
    return std::min(ms, 500);
  }
  void endWatch() {
    if (!watch) return;
    jack_client_close(watch);  // also frees a client whose server has gone
    watch = nullptr;
  }

  // After stop: waits at most ms for the sender to finish.
  bool waitFinished(int ms) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return finished; });
  }

  void run() {
    double tokens = kJackBurstBytes;
    auto last = Clock::now();
    // JACK makes a new connection part of its graph a cycle or two after the connect call
    // returns; what our port emits before that goes nowhere. The first message waits for it
    // (on this thread: the window never waits).
    bool first = jack;
    const auto settled = Clock::now() + std::chrono::milliseconds(kJackConnectSettleMs);
    for (;;) {
      Bytes msg;
      {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return stop || !queue.empty(); });
        if (queue.empty()) break;
        msg = std::move(queue.front());
        queue.pop_front();
        busy = true;
        busySinceMs = nowMs();
      }
      if (first) {
        first = false;
        std::this_thread::sleep_until(settled);
        last = Clock::now();
      }
      if (jack) {
        const double cost = static_cast<double>(msg.size() + kJackEventOverhead);
        for (;;) {
          const auto t = Clock::now();
          tokens = std::min(kJackBurstBytes,
                            tokens + kJackBytesPerMs * std::chrono::duration<double, std::milli>(t - last).count());
          last = t;
          if (tokens >= cost) break;
          std::this_thread::sleep_for(std::chrono::duration<double, std::milli>((cost - tokens) / kJackBytesPerMs));
        }
        tokens -= cost;
      }
      // With the server gone nothing drains RtMidi's ring: what is queued is dropped.
      if (!serverGone) {
        errors.sending = true;
        rt->sendMessage(msg.data(), msg.size());
        errors.sending = false;
      }
      {
        std::lock_guard lock(m);
        busy = false;
        queuedBytes -= std::min(queuedBytes, msg.size());
      }
      cv.notify_all();
    }
    // Closing the port waits until RtMidi has passed everything on. RtMidi's JACK output frees
    // its ring before it closes its client, while the client's process thread may still be
    // reading it; with the port closed first that thread stops touching the ring, and a pause of
    // a few periods lets a cycle that started before the close finish.
    rt->closePort();
    if (jack && !serverGone) std::this_thread::sleep_for(std::chrono::milliseconds(settleAfterCloseMs()));
    rt.reset();
    endWatch();
    {
      std::lock_guard lock(m);
      finished = true;
    }
    cv.notify_all();
  }
};

// ---- the open input ----------------------------------------------------------------------------

struct RtMidiDevices::InPort {
  MidiHandle handle = -1;
  RtMidiDevices* owner = nullptr;
  Host* host = nullptr;
  MidiInCallback callback;
  ErrorSink errors;
  std::unique_ptr<RtMidiIn> rt;
  std::weak_ptr<InPort> self;
  std::atomic<bool> started{false};  // read by RtMidi's thread

  // UI thread only:
  bool closed = false;
  std::deque<MidiInBuffer*> queue;
  std::deque<Bytes> pending;  // arrived, not yet handed over
  bool delivering = false;
  bool inSysex = false;

  // RtMidi's thread: copy the bytes and post them; nothing else.
  static void onMessage(double, std::vector<unsigned char>* message, void* user) {
    auto* port = static_cast<InPort*>(user);
    if (!message || message->empty() || !port->started.load()) return;
    Bytes bytes(message->begin(), message->end());
    std::weak_ptr<InPort> weak = port->self;
    port->host->post([weak, bytes = std::move(bytes)]() mutable {
      auto p = weak.lock();
      if (!p || p->closed) return;
      p->pending.push_back(std::move(bytes));
      p->owner->deliver(p);
    });
  }
};

// ---- construction ------------------------------------------------------------------------------

RtMidiDevices::RtMidiDevices(Host* host, Api api) : host_(host), requested_(api), alive_(std::make_shared<bool>(true)) {}

RtMidiDevices::~RtMidiDevices() {
  if (in_) {
    in_->closed = true;
    in_->started = false;
    in_->queue.clear();
    if (in_->rt) {
      in_->rt->cancelCallback();
      in_->rt->closePort();
      in_->rt.reset();
    }
    in_.reset();
  }
  if (out_) {
    std::shared_ptr<OutPort> port = std::move(out_);
    {
      std::lock_guard lock(port->m);
      if (port->busy && nowMs() - port->busySinceMs > stallLimitMs_) port->queue.clear();
      port->stop = true;
    }
    port->cv.notify_all();
    // Never wait long for a system that does not answer: a stuck sender ends on its own.
    if (port->waitFinished(std::max(200, stallLimitMs_)))
      port->sender.join();
    else
      port->sender.detach();
  }
}

std::string RtMidiDevices::stableName(const std::string& name, Api api) {
  if (api != Api::Alsa) return name;
  // RtMidi appends the sequencer address: "client name:port name 128:0".
  const auto blank = name.rfind(' ');
  if (blank == std::string::npos) return name;
  const std::string_view address = std::string_view(name).substr(blank + 1);
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || !allDigits(address.substr(0, colon)) || !allDigits(address.substr(colon + 1)))
    return name;
  return name.substr(0, blank);
}

std::vector<Bytes> RtMidiDevices::splitMessages(const std::uint8_t* data, std::size_t size) {
  std::vector<Bytes> out;
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t b = data[i];
    std::size_t end;
    if (b == 0xF0) {
      end = i + 1;
      while (end < size && data[end] != 0xF7) ++end;
      end = std::min(end + 1, size);
    } else if (b < 0x80 || b == 0xF7) {
      end = i + 1;
      while (end < size && data[end] < 0x80) ++end;
    } else {
      end = std::min(i + shortLength(b), size);
    }
    out.emplace_back(data + i, data + end);
    i = end;
  }
  return out;
}

RtMidiDevices::Api RtMidiDevices::chooseApi() {
  if ((out_ || in_) && current_ != Api::None) return current_;  // keep the system of the open ports
  switch (requested_) {
    case Api::Alsa:
      return compiled(RtMidi::LINUX_ALSA) ? Api::Alsa : Api::None;
    case Api::Jack:
      return compiled(RtMidi::UNIX_JACK) && jackServerRunning() ? Api::Jack : Api::None;
    case Api::None:
      return Api::None;
    case Api::Auto:
      break;
  }
  if (compiled(RtMidi::LINUX_ALSA) && alsaSequencerPresent()) return Api::Alsa;
  if (compiled(RtMidi::UNIX_JACK) && jackServerRunning()) return Api::Jack;
  return Api::None;
}

std::vector<std::string> RtMidiDevices::enumerate(bool output, std::vector<std::string>* rawNames) {
  current_ = chooseApi();
  std::vector<std::string> names;
  if (current_ == Api::None) return names;
  try {
    std::unique_ptr<RtMidiOut> outProbe;
    std::unique_ptr<RtMidiIn> inProbe;
    RtMidi* probe;
    if (output)
      probe = (outProbe = std::make_unique<RtMidiOut>(rtApi(current_), kClientName)).get();
    else
      probe = (inProbe = std::make_unique<RtMidiIn>(rtApi(current_), kClientName)).get();
    probe->setErrorCallback(ignoreRtMidiError, nullptr);
    const unsigned n = probe->getPortCount();
    for (unsigned i = 0; i < n; ++i) {
      const std::string raw = probe->getPortName(i);
      const std::string stable = stableName(raw, current_);
      if (stable.empty() || ownPort(stable)) continue;
      names.push_back(stable);
      if (rawNames) rawNames->push_back(raw);
    }
  } catch (const RtMidiError&) {
    names.clear();
  }
  return names;
}

// ---- output ------------------------------------------------------------------------------------

int RtMidiDevices::outNumDevs() {
  outNames_ = enumerate(true, nullptr);
  return static_cast<int>(outNames_.size());
}

int RtMidiDevices::outGetName(int id, std::string& name) {
  if (id < 0 || id >= static_cast<int>(outNames_.size())) return mmsys::BadDeviceId;
  name = outNames_[static_cast<std::size_t>(id)];
  return mmsys::NoError;
}

// The port's number in RtMidi's list now (-1: not there): the list may have changed since the
// program counted it.
int RtMidiDevices::portIndex(RtMidi& rt, const std::string& wanted) const {
  const unsigned n = rt.getPortCount();
  for (unsigned i = 0; i < n; ++i)
    if (stableName(rt.getPortName(i), current_) == wanted) return static_cast<int>(i);
  return -1;
}

int RtMidiDevices::outOpen(int id, MidiHandle& handle) {
  if (out_) return mmsys::Allocated;
  if (outNames_.empty()) outNames_ = enumerate(true, nullptr);
  if (id == MidiMapper) id = 0;
  if (id < 0 || id >= static_cast<int>(outNames_.size()) || current_ == Api::None) return mmsys::BadDeviceId;
  const std::string wanted = outNames_[static_cast<std::size_t>(id)];

  auto port = std::make_shared<OutPort>();
  port->jack = current_ == Api::Jack;
  try {
    port->rt = std::make_unique<RtMidiOut>(rtApi(current_), kClientName);
  } catch (const RtMidiError& e) {
    return codeOf(e.getType()) ? codeOf(e.getType()) : mmsys::Error;
  }
  port->rt->setErrorCallback(onRtMidiError, &port->errors);
  const int index = portIndex(*port->rt, wanted);
  port->errors.take();
  if (index < 0) return mmsys::BadDeviceId;
  if (port->jack) port->startWatch();
  const std::vector<std::string> before = port->watch ? ownJackPorts(port->watch, true) : std::vector<std::string>{};
  port->rt->openPort(static_cast<unsigned>(index), kOutPortName);
  if (const int e = port->errors.take()) {
    port->endWatch();
    return e;
  }
  if (!port->rt->isPortOpen()) {
    port->endWatch();
    return mmsys::Error;
  }
  if (port->watch && !connectExactly(port->watch, before, true, wanted)) {
    port->rt.reset();
    port->endWatch();
    return mmsys::BadDeviceId;
  }
  port->handle = nextHandle_++;
  port->sender = std::thread([port] { port->run(); });
  out_ = std::move(port);
  handle = out_->handle;
  return mmsys::NoError;
}

int RtMidiDevices::send(MidiHandle, Bytes message) {
  OutPort& port = *out_;
  {
    std::lock_guard lock(port.m);
    if (port.finished || port.queuedBytes + message.size() > queueLimit_) return mmsys::NotReady;
    port.queuedBytes += message.size();
    port.queue.push_back(std::move(message));
  }
  port.cv.notify_one();
  return mmsys::NoError;
}

int RtMidiDevices::outShortMsg(MidiHandle h, std::uint32_t msg) {
  if (!out_ || h != out_->handle) return mmsys::InvalHandle;
  if (out_->serverGone) return mmsys::NoDevice;
  if (const int e = out_->errors.take()) return e;  // a failure of an earlier send
  std::uint8_t b[3] = {static_cast<std::uint8_t>(msg & 0xFF), static_cast<std::uint8_t>((msg >> 8) & 0xFF),
                       static_cast<std::uint8_t>((msg >> 16) & 0xFF)};
  Bytes bytes;
  if (b[0] < 0x80) {  // running status: the data bytes of the last channel message's status
    const std::uint8_t status = out_->runningStatus;
    if (status == 0) return mmsys::InvalParam;
    const std::size_t len = shortLength(status);
    bytes = {status, b[0]};
    if (len == 3) bytes.push_back(b[1]);
  } else {
    const std::size_t len = shortLength(b[0]);
    if (len == 0) return mmsys::InvalParam;
    bytes.assign(b, b + len);
    if (b[0] < 0xF0)
      out_->runningStatus = b[0];
    else if (b[0] < 0xF8)
      out_->runningStatus = 0;  // system common messages cancel running status
  }
  return send(h, std::move(bytes));
}

int RtMidiDevices::outPrepareHeader(MidiHandle h, MidiOutHeader& hdr) {
  if (!out_ || h != out_->handle) return mmsys::InvalHandle;
  if (!hdr.data || hdr.bufferLength == 0) return mmsys::InvalParam;
  hdr.prepared = true;
  return mmsys::NoError;
}

int RtMidiDevices::outLongMsg(MidiHandle h, MidiOutHeader& hdr) {
  if (!out_ || h != out_->handle) return mmsys::InvalHandle;
  if (!hdr.prepared) return mmsys::Unprepared;
  if (!hdr.data || hdr.bufferLength == 0) return mmsys::InvalParam;
  if (out_->serverGone) return mmsys::NoDevice;
  if (const int e = out_->errors.take()) return e;
  std::vector<Bytes> messages = splitMessages(hdr.data, hdr.bufferLength);
  if (out_->jack) {  // long SysEx in pieces that fit RtMidi's ring
    std::vector<Bytes> pieces;
    for (auto& m : messages) {
      if (m.size() <= kJackMaxEvent) {
        pieces.push_back(std::move(m));
        continue;
      }
      for (std::size_t k = 0; k < m.size(); k += kJackMaxEvent)
        pieces.emplace_back(m.begin() + static_cast<std::ptrdiff_t>(k),
                            m.begin() + static_cast<std::ptrdiff_t>(std::min(m.size(), k + kJackMaxEvent)));
    }
    messages = std::move(pieces);
  }
  OutPort& port = *out_;
  {
    std::lock_guard lock(port.m);
    if (port.finished || port.queuedBytes + hdr.bufferLength > queueLimit_) return mmsys::NotReady;
    for (auto& m : messages) {
      port.queuedBytes += m.size();
      port.queue.push_back(std::move(m));
    }
  }
  port.cv.notify_one();
  port.runningStatus = 0;
  return mmsys::NoError;
}

int RtMidiDevices::outUnprepareHeader(MidiHandle h, MidiOutHeader& hdr) {
  if (!out_ || h != out_->handle) return mmsys::InvalHandle;
  hdr.prepared = false;  // the bytes were copied by outLongMsg
  return mmsys::NoError;
}

int RtMidiDevices::outClose(MidiHandle h) {
  if (!out_ || h != out_->handle) return mmsys::InvalHandle;
  std::shared_ptr<OutPort> port = out_;
  const std::int64_t now = nowMs();
  bool giveUp = false;
  {
    std::lock_guard lock(port->m);
    if (!port->queue.empty() || port->busy) {
      if (!(port->busy && now - port->busySinceMs > stallLimitMs_)) return mmsys::StillPlaying;
      // The sender has been stuck on one message: drop the rest; it closes the port whenever the
      // system takes that message.
      port->queue.clear();
      giveUp = true;
    }
    port->stop = true;
  }
  port->cv.notify_all();
  if (!giveUp) {
    // Closing the port lets RtMidi pass on what it holds; that takes a few milliseconds with a
    // running system. The UI thread waits only briefly and answers "still playing" otherwise.
    if (port->waitFinished(50)) {
      port->sender.join();
      out_.reset();
      return mmsys::NoError;
    }
    if (port->closingSinceMs == 0) port->closingSinceMs = now;
    if (now - port->closingSinceMs <= stallLimitMs_) return mmsys::StillPlaying;
  }
  port->sender.detach();
  out_.reset();
  return mmsys::NotReady;
}

bool RtMidiDevices::outErrorText(int code, std::string& text) { return classicMidiErrorText(code, text); }

// ---- input -------------------------------------------------------------------------------------

int RtMidiDevices::inNumDevs() {
  inNames_ = enumerate(false, nullptr);
  return static_cast<int>(inNames_.size());
}

int RtMidiDevices::inGetName(int id, std::string& name) {
  if (id < 0 || id >= static_cast<int>(inNames_.size())) return mmsys::BadDeviceId;
  name = inNames_[static_cast<std::size_t>(id)];
  return mmsys::NoError;
}

int RtMidiDevices::inOpen(int id, MidiHandle& handle, MidiInCallback callback) {
  if (in_) return mmsys::Allocated;
  if (inNames_.empty()) inNames_ = enumerate(false, nullptr);
  // There is no input mapper: -1 is no device.
  if (id < 0 || id >= static_cast<int>(inNames_.size()) || current_ == Api::None) return mmsys::BadDeviceId;
  const std::string wanted = inNames_[static_cast<std::size_t>(id)];

  auto port = std::make_shared<InPort>();
  port->self = port;
  port->owner = this;
  port->host = host_;
  port->callback = std::move(callback);
  try {
    port->rt = std::make_unique<RtMidiIn>(rtApi(current_), kClientName);
  } catch (const RtMidiError& e) {
    return codeOf(e.getType()) ? codeOf(e.getType()) : mmsys::Error;
  }
  port->rt->setErrorCallback(onRtMidiError, &port->errors);
  const int index = portIndex(*port->rt, wanted);
  port->errors.take();
  if (index < 0) return mmsys::BadDeviceId;
  // SysEx, timing clock and active sensing all come through; the program decides what to keep.
  port->rt->ignoreTypes(false, false, false);
  port->rt->setCallback(&InPort::onMessage, port.get());
  jack_client_t* helper = current_ == Api::Jack ? openJackHelper("Zephyra check") : nullptr;
  const std::vector<std::string> before = helper ? ownJackPorts(helper, false) : std::vector<std::string>{};
  port->rt->openPort(static_cast<unsigned>(index), kInPortName);
  int e = port->errors.take();
  if (!e && !port->rt->isPortOpen()) e = mmsys::Error;
  if (!e && helper && !connectExactly(helper, before, false, wanted)) e = mmsys::BadDeviceId;
  if (helper) jack_client_close(helper);
  if (e) {
    if (port->rt->isPortOpen()) port->rt->closePort();
    port->rt.reset();
    return e;
  }
  port->handle = nextHandle_++;
  in_ = std::move(port);
  handle = in_->handle;
  return mmsys::NoError;
}

int RtMidiDevices::inPrepareHeader(MidiHandle h, MidiInBuffer& buf) {
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  buf.prepared = true;
  return mmsys::NoError;
}

int RtMidiDevices::inUnprepareHeader(MidiHandle h, MidiInBuffer& buf) {
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  if (buf.queued) return mmsys::StillPlaying;
  buf.prepared = false;
  return mmsys::NoError;
}

int RtMidiDevices::inAddBuffer(MidiHandle h, MidiInBuffer& buf) {
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  if (!buf.prepared) return mmsys::Unprepared;
  if (buf.queued) return mmsys::StillPlaying;
  if (buf.data.empty()) return mmsys::InvalParam;
  buf.bytesRecorded = 0;
  buf.queued = true;
  in_->queue.push_back(&buf);
  return mmsys::NoError;
}

int RtMidiDevices::inStart(MidiHandle h) {
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  in_->started = true;
  return mmsys::NoError;
}

int RtMidiDevices::inStop(MidiHandle h) {
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  std::shared_ptr<InPort> p = in_;
  p->started = false;
  p->pending.clear();
  p->inSysex = false;
  // A partly filled buffer is returned with what it holds; empty ones stay queued.
  if (!p->queue.empty() && p->queue.front()->bytesRecorded > 0) returnBuffer(p, p->queue.front());
  return mmsys::NoError;
}

int RtMidiDevices::inReset(MidiHandle h) {
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  std::shared_ptr<InPort> p = in_;
  p->started = false;
  p->pending.clear();
  p->inSysex = false;
  std::deque<MidiInBuffer*> returned;
  returned.swap(p->queue);
  std::weak_ptr<bool> alive = alive_;
  for (MidiInBuffer* buf : returned) {
    buf->queued = false;
    buf->bytesRecorded = 0;
    MidiInCallback cb = p->callback;
    host_->post([alive, cb, buf] {
      if (!alive.expired() && cb) cb(MidiInMsg::LongData, 0, buf);
    });
  }
  return mmsys::NoError;
}

int RtMidiDevices::inClose(MidiHandle h) {
  if (!in_ || h != in_->handle) return mmsys::InvalHandle;
  if (!in_->queue.empty()) return mmsys::StillPlaying;
  std::shared_ptr<InPort> p = std::move(in_);
  p->closed = true;
  p->started = false;
  p->pending.clear();
  if (p->rt) {
    p->rt->cancelCallback();
    p->rt->closePort();
    p->rt.reset();  // RtMidi's thread has ended: nothing calls onMessage any more
  }
  return mmsys::NoError;
}

bool RtMidiDevices::inErrorText(int code, std::string& text) { return classicMidiErrorText(code, text); }

// Hands the posted messages to the program, in order of arrival. Runs on the UI thread; a
// program callback that lets events run may post more, which the loop below picks up in turn.
void RtMidiDevices::deliver(const std::shared_ptr<InPort>& p) {
  if (p->delivering) return;
  p->delivering = true;
  while (!p->pending.empty() && !p->closed) {
    Bytes msg = std::move(p->pending.front());
    p->pending.pop_front();
    if (!p->started.load() || msg.empty()) continue;
    const std::uint8_t first = msg[0];
    const bool sysexData = first == 0xF0 || (p->inSysex && (first < 0x80 || first == 0xF7));
    if (sysexData) {
      if (first == 0xF0 && p->inSysex && !p->queue.empty() && p->queue.front()->bytesRecorded > 0)
        returnBuffer(p, p->queue.front());  // the previous SysEx never ended
      p->inSysex = true;
      for (std::uint8_t b : msg) {
        if (p->closed || !p->started.load()) break;
        if (b == 0xF7) p->inSysex = false;
        if (p->queue.empty()) continue;  // no buffer: the byte is lost, as with a driver
        MidiInBuffer* buf = p->queue.front();
        buf->data[buf->bytesRecorded++] = b;
        if (b == 0xF7 || buf->bytesRecorded >= buf->data.size()) returnBuffer(p, buf);
      }
      continue;
    }
    if (first < 0xF8 && p->inSysex) {  // a new status ends an unterminated SysEx
      p->inSysex = false;
      if (!p->queue.empty() && p->queue.front()->bytesRecorded > 0) returnBuffer(p, p->queue.front());
      if (p->closed || !p->started.load()) continue;
    }
    if (first < 0x80) continue;  // stray data bytes without a status
    std::uint32_t packed = first;
    if (msg.size() > 1) packed |= static_cast<std::uint32_t>(msg[1]) << 8;
    if (msg.size() > 2) packed |= static_cast<std::uint32_t>(msg[2]) << 16;
    if (p->callback) p->callback(MidiInMsg::Data, packed, nullptr);
  }
  p->delivering = false;
}

void RtMidiDevices::returnBuffer(const std::shared_ptr<InPort>& p, MidiInBuffer* buf) {
  auto it = std::find(p->queue.begin(), p->queue.end(), buf);
  if (it == p->queue.end()) return;
  p->queue.erase(it);
  buf->queued = false;
  if (p->callback) p->callback(MidiInMsg::LongData, 0, buf);
}

}  // namespace zephyra::platform
