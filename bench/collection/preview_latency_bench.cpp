// A click in the collection window with previews from the cache: how long from the click to the
// clip's first frame on the built-in JX-8P's audio ports, on JACK. The built-in devices run as in
// the program (their audio output on the JACK server, the voice's ports unconnected to the sound
// card); the collection's PreviewPlayer does what a click does (the window's previewClip), with its
// clips in memory, on disk only, or not made yet (rendered at the click). A JACK client of the
// benchmark, connected to the voice's left port, finds the first frame of each clip.
//
// Both moments are frames of JACK's one frame clock: the click's (jack_frame_time when the click
// runs) and the clip's first frame (the recorder's cycle start + its place in the cycle, less the
// frames of near silence the clip itself begins with). The clip plays in the first cycle after it
// was handed over, so a clip in memory comes within one period.
//
//   flock /tmp/zephyra-jack.lock scripts/jack-test-server.sh run
//     build/dev/bench/collection/preview_latency_bench [--clicks N]    (one line)
//
// Prints each kind's median and largest in ms, the period, and PASS/FAIL against the targets: in
// memory and on disk within one period + 1 ms (disk: + 5 ms), not made yet within one period +
// 30 ms. Exit status 0 when all hold, 2 when not, 1 when the measurement could not run.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "collection/descriptors.h"
#include "collection/preview.h"
#include "devices/builtin/builtin_midi_devices.h"
#include "hosts/headless/headless_host.h"
#include "tone/tone_state.h"
#include "voice_recorder.h"

namespace {

using namespace zephyra;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr float Threshold = 1e-4f;  // -80 dBFS

using BuiltinHost = e2e::BuiltinVoiceHost;

// Distinct audible tones: a saw through an open filter, the cutoff and resonance varied.
collection::ToneBytes toneNumber(int n) {
  collection::ToneBytes t{};
  std::copy(NewToneValues.begin(), NewToneValues.end(), t.begin());
  t[12] = 64;
  t[28] = 127;
  t[34] = static_cast<std::uint8_t>(40 + n % 80);
  t[35] = static_cast<std::uint8_t>((n * 7) % 100);
  t[41] = 110;
  t[49] = 0;  // ENV-2's attack at once
  t[54] = 110;
  t[58] = 64;
  return t;
}

// The clip's own frames of near silence before it sounds.
std::size_t leadIn(const std::vector<float>& x) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > Threshold) return i;
  return x.size();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int clicks = 12;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--clicks") == 0 && i + 1 < argc) clicks = std::max(1, std::atoi(argv[++i]));
  }
  const fs::path dir = fs::temp_directory_path() / ("zephyra-preview-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);

  e2e::VoiceRecorder rec("zephyra-preview-rec", Threshold);
  if (!rec.ok()) {
    std::fprintf(stderr, "no JACK server (run it under scripts/jack-test-server.sh run)\n");
    return 1;
  }
  platform::AudioChoice audio;
  audio.api = "jack";
  audio.connectPorts = false;
  BuiltinHost host;
  host.devices = std::make_unique<platform::BuiltinMidiDevices>(&host, nullptr, audio);
  platform::BuiltinSynth& synth = *host.devices->builtinSynth();
  // The output starts with the first clip (as a click with the output stopped does).
  collection::PreviewCache warm("");
  synth.playClip(warm.get(toneNumber(999), 48000), 48000);
  host.devices->voice().waitAudioIdle(5000);
  host.doEvents();
  if (synth.audioRate() == 0) {
    std::fprintf(stderr, "the built-in voice's audio output did not start: %s\n", host.devices->voice().audioError().c_str());
    return 1;
  }
  if (!rec.connect("^Zephyra:JX-8P ")) {
    std::fprintf(stderr, "the voice's audio ports were not found\n");
    return 1;
  }
  synth.playClip(nullptr, 0);
  const unsigned rate = synth.audioRate();

  collection::PreviewPlayer player(
      std::make_unique<collection::PreviewCache>(dir.string()),
      [&host](std::function<void()> fn) { host.post(std::move(fn)); },
      [&synth](collection::Clip clip, unsigned r) { return synth.playClip(std::move(clip), r); });

  struct Kind {
    const char* name;
    double targetMs;  // beyond one period
    std::vector<double> ms;
    double handOverUs = 0;  // the click's own work, largest
  };
  Kind kinds[] = {{"in memory", 1.0, {}}, {"on disk", 5.0, {}}, {"not made yet", 30.0, {}}};
  int tone = 0;
  bool failed = false;
  for (int k = 0; k < 3; ++k) {
    Kind& kind = kinds[k];
    for (int c = 0; c < clicks; ++c) {
      const collection::ToneBytes t = toneNumber(tone++);
      std::size_t lead = 0;
      if (k < 2) {
        lead = leadIn(*player.cache().get(t, rate));
        if (k == 1) player.cache().clearMemory();
      } else {
        lead = leadIn(collection::RenderPreview(t, static_cast<int>(rate)));
      }
      synth.playClip(nullptr, 0);
      while (!rec.quiet()) {
      }
      // The click lands anywhere in a cycle: quiet() returns just after a cycle began, and the
      // clicks are spread over the period from there.
      const long periodUs = 1000000L * rec.period() / rate;
      std::this_thread::sleep_for(std::chrono::microseconds(300 + periodUs * c / clicks));
      rec.arm();
      const jack_nframes_t clickFrame = rec.now();
      const auto t0 = std::chrono::steady_clock::now();
      player.play(t, rate);
      kind.handOverUs = std::max(
          kind.handOverUs, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      const auto end = std::chrono::steady_clock::now() + 2s;
      while (rec.found() < 0 && std::chrono::steady_clock::now() < end) {
        host.runPosted();  // the window thread takes what the player's thread made
        std::this_thread::sleep_for(100us);
      }
      if (rec.found() < 0) {
        std::fprintf(stderr, "%s: no sound within 2 s\n", kind.name);
        failed = true;
        continue;
      }
      const double frames = static_cast<double>(rec.found() - static_cast<std::int64_t>(clickFrame)) - static_cast<double>(lead);
      kind.ms.push_back(frames * 1000.0 / rate);
    }
  }
  synth.playClip(nullptr, 0);
  fs::remove_all(dir);

  const double periodMs = rec.period() * 1000.0 / rate;
  std::printf("JACK at %u Hz, period %u frames (%.2f ms); %d clicks each\n", rate, rec.period(), periodMs, clicks);
  std::printf("%-14s %10s %10s %10s %14s\n", "clip", "median ms", "max ms", "target ms", "click work us");
  for (Kind& kind : kinds) {
    const double worst = kind.ms.empty() ? 1e9 : *std::max_element(kind.ms.begin(), kind.ms.end());
    const double target = periodMs + kind.targetMs;
    const bool ok = worst <= target && static_cast<int>(kind.ms.size()) == clicks;
    failed = failed || !ok;
    std::printf("%-14s %10.2f %10.2f %10.2f %14.0f  %s\n", kind.name, median(kind.ms), worst, target, kind.handOverUs,
                ok ? "PASS" : "FAIL");
  }
  return failed ? 2 : 0;
}
