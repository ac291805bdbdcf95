// Which JACK library a plain start runs on: PipeWire's only when nothing else can serve MIDI and
// PipeWire runs, and only once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pipewire_jack.h"

namespace zephyra::platform {
namespace {

TEST(PipeWireJack, ARestartOnPipeWiresLibraryOnlyWhenNothingElseServes) {
  const std::string dir = "/usr/lib/x86_64-linux-gnu/pipewire-0.3/jack";
  JackLibraryFacts desktop;  // a Debian desktop on PipeWire, started from its menu
  desktop.pipewireRunning = true;
  desktop.pipewireJackDir = dir;
  struct Case {
    const char* what;
    JackLibraryFacts facts;
    std::string path;
  };
  std::vector<Case> cases;
  cases.push_back({"plain start on PipeWire", desktop, dir});
  {
    JackLibraryFacts f = desktop;
    f.libraryPath = "/opt/lib";
    cases.push_back({"a library path of the user's stays behind it", f, dir + ":/opt/lib"});
  }
  {
    JackLibraryFacts f = desktop;
    f.libraryPath = "/opt/lib:" + dir + "/";
    cases.push_back({"started through pw-jack", f, ""});
  }
  {
    JackLibraryFacts f = desktop;
    f.alreadyRestarted = true;
    cases.push_back({"restarted once already", f, ""});
  }
  {
    JackLibraryFacts f = desktop;
    f.alsaSequencer = true;
    cases.push_back({"the ALSA sequencer is there", f, ""});
  }
  {
    JackLibraryFacts f = desktop;
    f.jackdRunning = true;
    cases.push_back({"jackd runs", f, ""});
  }
  {
    JackLibraryFacts f = desktop;
    f.pipewireRunning = false;
    cases.push_back({"no PipeWire", f, ""});
  }
  {
    JackLibraryFacts f = desktop;
    f.pipewireJackDir.clear();
    cases.push_back({"pipewire-jack not installed", f, ""});
  }
  for (const Case& c : cases) EXPECT_EQ(pipewireLibraryPath(c.facts), c.path) << c.what;
}

}  // namespace
}  // namespace zephyra::platform
