// The bare JACK MIDI client that bench/idle_cpu_bench --output-open compares the program with:
// one client with one MIDI output port, activated, its process callback clearing the port's
// buffer every period (what any MIDI output does while it has nothing to send), idle otherwise.
// Given a port, its output is connected to it, as the program's output is to its device (a
// connected client also wakes the one after it in each cycle).
//
//   JACK_DEFAULT_SERVER=<name> bench/jack_client_baseline [DESTINATION-PORT]
//
// Runs until SIGTERM or SIGINT.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace {

jack_port_t* port = nullptr;

int process(jack_nframes_t frames, void*) {
  jack_midi_clear_buffer(jack_port_get_buffer(port, frames));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // JACK's threads inherit the mask
  jack_status_t status{};
  jack_client_t* client = jack_client_open("jack-baseline", JackNoStartServer, &status);
  if (!client) {
    std::fprintf(stderr, "jack_client_baseline: no JACK server answers\n");
    return 1;
  }
  port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(client, process, nullptr);
  if (!port || jack_activate(client) != 0) {
    std::fprintf(stderr, "jack_client_baseline: cannot activate\n");
    jack_client_close(client);
    return 1;
  }
  if (argc > 1 && jack_connect(client, jack_port_name(port), argv[1]) != 0)
    std::fprintf(stderr, "jack_client_baseline: cannot connect to %s\n", argv[1]);
  int sig = 0;
  sigwait(&stop, &sig);
  jack_deactivate(client);
  jack_client_close(client);
  return 0;
}
