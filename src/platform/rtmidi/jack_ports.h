#pragma once
// The JACK side of the RtMidi devices, the one place that talks to JACK itself (RtMidi has a
// client of its own for each open port): whether a server runs, and helper clients without
// ports that look at and change our ports' connections or watch the server.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct _jack_client;

namespace zephyra::platform::rtmidi {

// Whether a JACK server answers, without starting one.
bool jackServerRunning();

// A JACK client of our own without ports (none when no server answers: every call then does
// nothing). Closed by the destructor or close().
class JackHelper {
 public:
  JackHelper() = default;
  explicit JackHelper(const char* name) { open(name); }
  ~JackHelper() { close(); }
  void open(const char* name);  // with JackNoStartServer, not activated (call it on a closed one)
  JackHelper(const JackHelper&) = delete;
  JackHelper& operator=(const JackHelper&) = delete;

  bool isOpen() const { return client_ != nullptr; }
  void close();  // also frees a client whose server has gone

  // Our MIDI ports of one direction, by full name ("Zephyra:Zephyra Out", "Zephyra-01:Zephyra Out").
  std::vector<std::string> ownPorts(bool output) const;

  // RtMidi connects a JACK port to the device by its number in a list that it reads again inside
  // openPort: a port that comes or goes in between (another program starting) shifts the numbers,
  // and the connection goes to another device. Our port is the one that is new since `before`
  // (ownPorts before the open); it is made to connect to the wanted device and nothing else.
  // False when the wanted device cannot be connected (it went away). When our port cannot be told
  // apart (two programs opened at the same moment) RtMidi's connection stands.
  // ours: set to our port's full name when it could be told apart (else left as it was).
  bool connectExactly(const std::vector<std::string>& before, bool output, const std::string& wanted,
                      std::string* ours = nullptr) const;

  // Called from JACK's thread when a port comes (registered) or goes: it may only note that and
  // wake someone (no calls into JACK there).
  using PortChange = std::function<void(const std::string& port, bool registered)>;

  // Makes this client tell when the server goes away (it crashed, or was stopped): `gone` is set
  // then, from JACK's thread. jackd calls the callback registered with jack_on_info_shutdown,
  // PipeWire's JACK only the one of jack_on_shutdown: both are registered (jackd then calls only
  // the first). portChange, when given, hears of every port that comes or goes. Activates the
  // client; when that fails the client is closed.
  void watchShutdown(std::atomic<bool>& gone, PortChange portChange = {});

  // Whether a port of that full name exists now.
  bool portExists(const std::string& name) const;
  // Whether the connection from output port `from` to input port `to` is part of the server's
  // graph now. jackd's clients read the graph the server's cycles run on, so it answers true only
  // from the first cycle that carries the connection; PipeWire's answers true once the link exists.
  bool connected(const std::string& from, const std::string& to) const;
  // Connects output port `from` to input port `to` (true also when they already were).
  bool connect(const std::string& from, const std::string& to) const;
  // One period of the server in microseconds (5333 without a client).
  int periodUs() const;

  // Three JACK periods, at least 20 ms and at most 500 ms (the period as this client reads it;
  // 20 ms without a client).
  int settleAfterCloseMs() const;

 private:
  friend struct JackHelperCallbacks;
  _jack_client* client_ = nullptr;
  PortChange portChange_;  // set before the client is activated
  std::atomic<bool>* gone_ = nullptr;
};

}  // namespace zephyra::platform::rtmidi
