#pragma once
// Plain start on a PipeWire desktop: Debian's pipewire-jack installs PipeWire's JACK library in a
// folder of its own (pw-jack puts it first on LD_LIBRARY_PATH), so a program started plainly loads
// jackd's libjack, which finds no server. Before anything loads JACK, the program looks whether it
// should run on PipeWire's library instead and, if so, starts itself again with that folder first
// on the library path, as pw-jack does.
#include <string>
#include <vector>

namespace zephyra::platform {

// What the choice looks at.
struct JackLibraryFacts {
  bool alsaSequencer = false;  // /dev/snd/seq: the ALSA sequencer is used, JACK is not needed
  bool jackdRunning = false;   // a jackd server's socket answers
  bool pipewireRunning = false;  // PipeWire's socket is in the runtime folder
  std::string pipewireJackDir;   // the folder of PipeWire's libjack.so.0 (empty: not installed)
  std::string libraryPath;       // LD_LIBRARY_PATH
  bool alreadyRestarted = false;  // the marker of an earlier restart is set
};

// The facts of this process and machine, found cheaply (file tests and one socket connect; no
// JACK client is opened).
JackLibraryFacts currentJackLibraryFacts();

// The LD_LIBRARY_PATH to start again with, or empty when the program runs as it is: no ALSA
// sequencer, no jackd, a PipeWire running, its libjack installed and not on the path yet, and no
// restart before.
std::string pipewireLibraryPath(const JackLibraryFacts& facts);

// The environment variable that marks the restart (against loops).
inline constexpr const char* kPipeWireRestartMarker = "ZEPHYRA_PIPEWIRE_JACK";

// The program's own file (the link /proc/self/exe resolved); empty when it cannot be read.
std::string ThisExecutable();

// Starts this program again (same arguments, the same file, so the process keeps its name) on PipeWire's libjack when pipewireLibraryPath says
// so; returns when it does not (or the restart fails).
void restartOnPipeWireJackIfNeeded(char** argv);

}  // namespace zephyra::platform
