/*
 * Wraps one JACK client that has no ports of its own and works on the ports of other clients by
 * their full names. Opening may leave the client null, and the other methods test for that first,
 * so a missing server turns into a plain default answer. Connection repair compares the list of
 * our ports taken before an open with the list after it, then rewires the single newcomer.
 * Watching registers its callbacks and then activates the client; from there JACK's threads reach
 * the helper through the raw pointer they were given, so it must stay at its address until closed.
 */
#include "platform/rtmidi/jack_ports.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/rtmidi/rtmidi_support.h"

namespace zephyra::platform::rtmidi {

namespace {

void quietJack(const char*) {}
void printJack(const char* msg) { std::fprintf(stderr, "%s\n", msg); }

}  // namespace

// JACK's threads call these with the helper as argument.
struct JackHelperCallbacks {
  static void onInfoShutdown(jack_status_t, const char*, void* arg) { static_cast<JackHelper*>(arg)->gone_->store(true); }
  static void onShutdown(void* arg) { static_cast<JackHelper*>(arg)->gone_->store(true); }
  // A port that goes is still known by its id while its unregistration is told.
  static void onPortRegistration(jack_port_id_t id, int registered, void* arg) {
    auto& h = *static_cast<JackHelper*>(arg);
    // Either lookup can give null; such a change is dropped, as there is no name to report.
    const jack_port_t* port = jack_port_by_id(h.client_, id);
    const char* name = port ? jack_port_name(port) : nullptr;
    if (name && h.portChange_) h.portChange_(name, registered != 0);
  }
};

namespace {

}  // namespace

bool jackServerRunning() {
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  // The temporary client lives only for this statement: its destructor closes it once isOpen has
  // been read.
  return JackHelper("Zephyra probe").isOpen();
}

void JackHelper::open(const char* name) {
  // JACK's message handlers are process-wide. They are silenced just for the open, where a missing
  // server is an ordinary answer, and later messages go to stderr.
  jack_set_error_function(quietJack);
  jack_set_info_function(quietJack);
  jack_status_t status{};
  client_ = jack_client_open(name, JackNoStartServer, &status);
  jack_set_error_function(printJack);
  jack_set_info_function(printJack);
}

void JackHelper::close() {
  if (!client_) return;
  jack_client_close(client_);
  client_ = nullptr;
  // Dropped only after the client is closed, when JACK's thread can no longer be calling it.
  portChange_ = nullptr;
}

std::vector<std::string> JackHelper::ownPorts(bool output) const {
  std::vector<std::string> out;
  if (!client_) return out;
  // JACK adds a suffix such as -01 when a client name is taken; the anchors keep out names that
  // merely contain ours.
  const std::string pattern =
      std::string("^") + kClientName + "(-[0-9]+)?:" + (output ? kOutPortName : kInPortName) + "$";
  if (const char** ports =
          jack_get_ports(client_, pattern.c_str(), JACK_DEFAULT_MIDI_TYPE, output ? JackPortIsOutput : JackPortIsInput)) {
    for (const char** p = ports; *p; ++p) out.emplace_back(*p);
    jack_free(ports);
  }
  return out;
}

bool JackHelper::connectExactly(const std::vector<std::string>& before, bool output, const std::string& wanted,
                                std::string* oursOut) const {
  if (!client_) return true;
  std::vector<std::string> fresh;
  for (const std::string& name : ownPorts(output))
    if (std::find(before.begin(), before.end(), name) == before.end()) fresh.push_back(name);
  // With none or several new ports nothing is touched, and true lets the caller carry on.
  if (fresh.size() != 1) return true;
  const std::string& ours = fresh.front();
  if (oursOut) *oursOut = ours;
  jack_port_t* port = jack_port_by_name(client_, ours.c_str());
  if (!port) return true;
  // A connection runs from an output port to an input port.
  const auto link = [&](const char* peer, int (*op)(jack_client_t*, const char*, const char*)) {
    return output ? op(client_, ours.c_str(), peer) : op(client_, peer, ours.c_str());
  };
  bool connected = false;
  if (const char** peers = jack_port_get_all_connections(client_, port)) {
    for (const char** p = peers; *p; ++p) {
      // The loop goes on after a match, so that every other peer is still cut.
      if (wanted == *p)
        connected = true;
      else
        link(*p, jack_disconnect);
    }
    jack_free(peers);
  }
  if (connected) return true;
  const int r = link(wanted.c_str(), jack_connect);
  // EEXIST means the link is already there, which is the wanted state.
  return r == 0 || r == EEXIST;
}

void JackHelper::watchShutdown(std::atomic<bool>& gone, PortChange portChange) {
  if (!client_) return;
  gone_ = &gone;
  portChange_ = std::move(portChange);
  jack_on_info_shutdown(client_, JackHelperCallbacks::onInfoShutdown, this);
  jack_on_shutdown(client_, JackHelperCallbacks::onShutdown, this);
  if (portChange_) jack_set_port_registration_callback(client_, JackHelperCallbacks::onPortRegistration, this);
  // Callbacks must be in place before activation, since JACK refuses them on an active client.
  if (jack_activate(client_) != 0) close();
}

bool JackHelper::portExists(const std::string& name) const {
  return client_ && jack_port_by_name(client_, name.c_str()) != nullptr;
}

bool JackHelper::connected(const std::string& from, const std::string& to) const {
  if (!client_) return false;
  const jack_port_t* port = jack_port_by_name(client_, from.c_str());
  return port && jack_port_connected_to(port, to.c_str()) != 0;
}

bool JackHelper::connect(const std::string& from, const std::string& to) const {
  if (!client_) return false;
  const int r = jack_connect(client_, from.c_str(), to.c_str());
  return r == 0 || r == EEXIST;
}

int JackHelper::periodUs() const {
  if (client_) {
    const jack_nframes_t rate = jack_get_sample_rate(client_);
    if (rate > 0) return static_cast<int>(1e6 * jack_get_buffer_size(client_) / rate);
  }
  return 5333;
}

int JackHelper::settleAfterCloseMs() const {
  int ms = 20;
  if (client_) {
    const jack_nframes_t rate = jack_get_sample_rate(client_);
    // 1024 frames at 48000 Hz give 64 + 1 = 65 ms; 128 frames give 9, raised to 20. The added 1
    // makes up for the truncation.
    if (rate > 0) ms = std::max(ms, static_cast<int>(3000.0 * jack_get_buffer_size(client_) / rate) + 1);
  }
  return std::min(ms, 500);
}

}  // namespace zephyra::platform::rtmidi
