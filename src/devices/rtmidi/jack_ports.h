#pragma once
// The JACK side of the RtMidi devices, the one place that talks to JACK itself (RtMidi has a
// client of its own for each open port): whether a server runs, the port lists, and the client
// without ports that looks at and changes our ports' connections and watches the server.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _jack_client;
struct _jack_port;

namespace zephyra::platform::rtmidi {

struct JackClientCore;

// Work that runs in the kept client's cycles: our MIDI output port, the built-in voice's audio.
// Called on JACK's process thread (no allocation, no lock, no call that waits).
class JackProcessor {
 public:
  virtual void process(std::uint32_t frames) = 0;
  // JACK's threads: the period or the rate changed (process() follows with the new size).
  virtual void bufferSizeChanged(std::uint32_t frames) { (void)frames; }
  virtual void sampleRateChanged(std::uint32_t rate) { (void)rate; }

 protected:
  ~JackProcessor() = default;
};

// The one JACK client of ours: it lists the ports, watches the server and the ports that come
// and go, and looks at and changes our ports' connections; our MIDI output port and the built-in
// voice's audio ports live on it too (addProcessor), so that one client serves the program. The
// device lists open it at the first count under JACK and keep it; an open output or input shares
// it (share()), and an open of the same name while it lives shares it too, so no client is opened
// and closed for a count or a check. Without ports it takes no part in the server's cycles (no
// process callback: the server never wakes it); with its first processor it joins them, with its
// last it leaves them again. The client closes with its last sharer. A JackHelper without a
// client (no server answered) does nothing at every call.
class JackHelper {
 public:
  // The name of the kept client (our ports are "Zephyra:Zephyra Out", "Zephyra:JX-8P L").
  static constexpr const char* KeptClientName = "Zephyra";

  JackHelper() = default;
  ~JackHelper() { close(); }
  JackHelper(const JackHelper&) = delete;
  JackHelper& operator=(const JackHelper&) = delete;

  // Shares the live client of that name when there is one (its server still runs); else opens a
  // client of that name with JackNoStartServer (no server is ever started), listening
  // for the server's shutdown and, once it is activated by the first watch (watchShutdown), for
  // ports that come and go. It has no process callback: the server's cycles never wake it. Call
  // it on a closed one.
  // An early client of that name (openEarly) is taken, waiting for it when it is still opening.
  void open(const char* name);
  // Starts opening a client of that name as open() does, on a thread of its own, so that the
  // server's work and the first walk of its port table (mapping the server's memory in) run
  // while the program sets up its windows. The next open() of that name takes it; one not taken
  // closes when the program ends. Call it on the main thread before any other thread reads the
  // environment (it sets JACK_NO_START_SERVER).
  static void openEarly(const char* name);
  // Whether no early client is still opening (none was started, it has answered, or it was taken).
  static bool earlyAnswered();
  // Calls done once the early client has answered (opened, or found no server), on the thread
  // that opened it; at once when none is opening. A later call replaces the done of an earlier
  // one; null drops it. Done must not block: it is called under the early client's lock.
  static void whenEarlyAnswered(std::function<void()> done);
  // Uses the client of `other` too (none when it has none). Call it on a closed one.
  void share(const JackHelper& other);

  bool isOpen() const;
  // The server told this client that it went away (it crashed, or was stopped): the client is
  // of no use any more.
  bool serverGone() const;
  // Stops listening (watchShutdown) and lets go of the client: it closes with its last sharer
  // (also one whose server has gone).
  void close();

  // jackd's library maps the server's shared memory (about 100 MiB of port buffers) into the
  // process, and each look-up by name or list of the ports maps much of it in (each port's page
  // brings its neighbours). Drops those pages from this process again (they are the server's: a
  // later access maps them in again). Mapping them in costs a look-up about 13 ms, so the
  // owner calls this once the look-ups of a moment are done (after the start-up's counts, not
  // between them).
  static void releaseSharedMemory();
  // While a new port of ours joins the server's cycles, letting go of that memory would hold up
  // the cycle that is to carry its first message: it unmaps pages the cycle touches, and munlock
  // holds the process's memory map meanwhile (a first message took 6 periods instead of 2.4).
  // Releases asked for while a hold stands are left out; the holder releases when it ends its
  // hold (endHold), which covers what they would have let go of.
  static void holdReleases();
  static void endHold(bool release);

  // The full names of the server's MIDI ports that receive (receiving) or send, in the server's
  // order.
  std::vector<std::string> midiPorts(bool receiving) const;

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

  // Tells this sharer when the server goes away: `gone` is set then, from JACK's thread (at once
  // when it has gone already). jackd calls the callback registered with jack_on_info_shutdown,
  // PipeWire's JACK only the one of jack_on_shutdown: both are registered (jackd then calls only
  // the first). portChange, when given, hears of every port that comes or goes, until close().
  // One watch per sharer.
  // onGone, when given, is called from JACK's thread right after `gone` is set (it may only
  // wake someone). activate false: the caller adds a processor next, which activates the client
  // with its process callback in one step (activating it twice would cost two cycles more).
  void watchShutdown(std::atomic<bool>& gone, PortChange portChange = {}, std::function<void()> onGone = {},
                     bool activate = true);

  // The processor joins the client's cycles (the client joins the server's cycles with the first
  // one: it is deactivated and activated again then, which a client without ports may be). False
  // without a client or when all places are taken. After removeProcessor returns, the processor
  // is called no more (a frozen server: at most 200 ms are waited for).
  bool addProcessor(JackProcessor& processor);
  void removeProcessor(JackProcessor& processor);
  // A port of ours on the client (short name), null when it could not be registered.
  _jack_port* registerPort(const std::string& shortName, const char* type, unsigned long flags) const;
  void unregisterPort(_jack_port* port) const;
  // For the process thread's clock calls (jack_last_frame_time, jack_time_to_frames).
  _jack_client* rawClient() const { return client(); }
  std::uint32_t sampleRate() const;
  std::uint32_t bufferSize() const;
  // The server is PipeWire's JACK.
  static bool onPipeWire();
  // The audio ports that play to a sound card (physical inputs: jackd's system:playback_N,
  // PipeWire's sinks), in the server's order.
  std::vector<std::string> playbackPorts() const;
  // The connections of one port by full name.
  std::vector<std::string> connections(const std::string& port) const;

  // Whether a port of that full name exists now.
  bool portExists(const std::string& name) const;
  // Connects output port `from` to input port `to` (true also when they already were).
  bool connect(const std::string& from, const std::string& to) const;
  // One period of the server in microseconds (5333 without a client).
  int periodUs() const;

 private:
  _jack_client* client() const;
  std::shared_ptr<JackClientCore> core_;
  int watchId_ = 0;  // this sharer's watch in the core (0: none)
};

}  // namespace zephyra::platform::rtmidi
