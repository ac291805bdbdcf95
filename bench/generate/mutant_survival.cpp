// mutant_survival: do mutants of real tones keep sounding? Every tone of the fixture files and a
// set of tones designed here is mutated N times (amount 0.2 by default, fixed seeds) and each
// mutant is played through the built-in voice offline (one note held, then released); a mutant
// "sounds" when its peak lies above the threshold (-60 dBFS). Prints the share per tone and over
// all, and exits 1 when the share falls below the target (95 %).
//
//   mutant_survival [--mutants N] [--amount A] [--threshold DB] [--target PERCENT] [--note N]
//                   [--length S] [--verbose]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render.h"
#include "tone/tone_generate.h"

namespace {

using zephyra::ToneArray;
using zephyra::render::ToneEntry;
namespace tp = zephyra::synth::jx8p::tp;

// One tone to test, with the label that the report prints for it: source is the fixture file's
// name, or "designed" for a tone built here.
struct Named {
  std::string source, name;
  ToneArray tone{};
};

// Makes a tone with every byte 0 except the name, which sits in the first ToneNameLength bytes.
// The spaces go in first so that a short name ends up padded, and a longer name is cut off at that
// length.
ToneArray named(const char* name) {
  ToneArray t{};
  for (int i = 0; i < zephyra::ToneNameLength; ++i) t[static_cast<std::size_t>(i)] = ' ';
  for (int i = 0; name[i] && i < zephyra::ToneNameLength; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(name[i]);
  return t;
}

// A playable starting point: DCO-1 saw 8', DCO-2 saw 8' detuned a little, filter half open,
// VCA on ENV-2, no chorus.
ToneArray base(const char* name) {
  // Parameters not set below keep the 0 from named(), among them VCF_Res, Chorus_Mode and both
  // envelopes' attack, so a design has to list them itself when it needs them.
  ToneArray t = named(name);
  auto set = [&t](int i, int v) { t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v); };
  set(tp::DCO1_Range, 32);
  set(tp::DCO1_Waveform, 96);
  set(tp::DCO1_Tune, 56);
  set(tp::DCO2_Range, 32);
  set(tp::DCO2_Waveform, 96);
  set(tp::DCO2_Tune, 56);
  set(tp::DCO2_FTune, 70);
  set(tp::Mixer_DCO1, 110);
  set(tp::Mixer_DCO2, 90);
  set(tp::VCF_HPF, 32);
  set(tp::VCF_Cutoff, 80);
  set(tp::VCF_ENV, 40);
  set(tp::VCF_Keyfollow, 64);
  set(tp::VCA_Level, 110);
  set(tp::LFO_Waveform, 64);
  set(tp::LFO_Rate, 60);
  set(tp::ENV1_Decay, 60);
  set(tp::ENV1_Sustain, 60);
  set(tp::ENV1_Release, 40);
  set(tp::ENV2_Decay, 60);
  set(tp::ENV2_Sustain, 110);
  set(tp::ENV2_Release, 40);
  set(tp::VCA_Mode, 64);
  return t;
}

// Builds each design as base() plus a short list of edits, so a change to base() alters every
// design that doesn't override that parameter.
std::vector<Named> designedTones() {
  struct Edit {
    int index, value;
  };
  struct Design {
    const char* name;
    std::vector<Edit> edits;
  };
  const std::vector<Design> designs{
      {"WARM PAD", {{tp::ENV2_Attack, 70}, {tp::ENV2_Release, 80}, {tp::VCF_Cutoff, 60}, {tp::Chorus_Mode, 32}}},
      {"SOLID BASS",
       {{tp::DCO1_Range, 0}, {tp::DCO2_Range, 0}, {tp::VCF_Cutoff, 60}, {tp::VCF_ENV, 80}, {tp::ENV1_Sustain, 10},
        {tp::VCF_Res, 40}}},
      {"SQR LEAD", {{tp::DCO1_Waveform, 64}, {tp::DCO2_Waveform, 64}, {tp::VCF_Cutoff, 100}, {tp::DCO1_LFO, 10}}},
      {"BRASS", {{tp::ENV1_Attack, 30}, {tp::VCF_ENV, 90}, {tp::VCF_Cutoff, 50}, {tp::ENV2_Attack, 20}}},
      {"PLUCK", {{tp::ENV2_Sustain, 0}, {tp::ENV2_Decay, 50}, {tp::ENV1_Sustain, 0}, {tp::VCF_ENV, 100}}},
      {"SYNC LEAD", {{tp::DCO2_Crossmod, 64}, {tp::DCO2_ENV, 80}, {tp::VCF_Cutoff, 110}}},
      {"BELL XMOD", {{tp::DCO2_Crossmod, 96}, {tp::DCO2_Tune, 104}, {tp::ENV2_Sustain, 20}, {tp::ENV2_Decay, 90}}},
      {"ORGAN", {{tp::DCO1_Waveform, 32}, {tp::DCO2_Waveform, 32}, {tp::DCO2_Range, 64}, {tp::VCF_Cutoff, 127}}},
      {"SWEEP", {{tp::VCF_LFO, 70}, {tp::LFO_Rate, 40}, {tp::VCF_Res, 90}, {tp::VCF_Cutoff, 70}}},
      {"NOISE FX", {{tp::DCO1_Waveform, 0}, {tp::Mixer_DCO2, 0}, {tp::VCF_Cutoff, 90}}},
      {"GATE KEYS", {{tp::VCA_Mode, 0}, {tp::VCF_Cutoff, 90}, {tp::Chorus_Mode, 64}}},
      {"HPF THIN", {{tp::VCF_HPF, 96}, {tp::VCF_Cutoff, 120}}},
  };
  std::vector<Named> out;
  for (const Design& d : designs) {
    Named n{"designed", d.name, base(d.name)};
    // Edits are written after base() and replace its values: SOLID BASS lowers VCF_Cutoff from 80
    // to 60 but keeps VCA_Level at 110.
    for (const Edit& e : d.edits) n.tone[static_cast<std::size_t>(e.index)] = static_cast<std::uint8_t>(e.value);
    out.push_back(n);
  }
  return out;
}

// Replaces whatever out held. False means the file could not be opened; an empty file still gives
// true, with no bytes.
bool readFile(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Renders the tone at 48 kHz and turns the largest absolute sample of either channel into decibels
// relative to 1.0: a peak of 1.0 gives 0 dBFS, 0.001 gives -60.
double peakDb(const ToneArray& tone, const zephyra::render::NoteRender& note) {
  ToneEntry e;
  e.values = tone;
  const auto audio = zephyra::render::RenderNote(e, note, 48000);
  float peak = 0;
  for (float s : audio.left) peak = std::max(peak, std::fabs(s));
  for (float s : audio.right) peak = std::max(peak, std::fabs(s));
  // Complete silence has no logarithm, so it gets -400, which lies below the lowest threshold the
  // options accept (-200) and therefore always counts as silent.
  return peak > 0 ? 20.0 * std::log10(peak) : -400.0;
}

// Reads the value after option i and moves i onto it, so the caller's loop doesn't take the value
// for an option. On failure out keeps its default.
bool number(int& i, int argc, char** argv, double lo, double hi, double& out) {
  if (i + 1 >= argc) return false;
  char* end = nullptr;
  const double v = std::strtod(argv[++i], &end);
  // Text left over after the number, as in "12x", is refused. The range test is written as a
  // negation so that NaN, for which both comparisons are false, is refused too. Both limits are
  // allowed.
  if (*end != '\0' || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // All are doubles because number() writes doubles; the mutant count and the note are cut to
  // whole numbers where they are used, so 2.9 mutants means 2.
  double mutants = 100, amount = 0.2, threshold = -60, target = 95, noteNumber = 60, length = 1.0;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    bool ok = true;
    if (a == "--mutants") ok = number(i, argc, argv, 1, 100000, mutants);
    else if (a == "--amount") ok = number(i, argc, argv, 0, 1, amount);
    else if (a == "--threshold") ok = number(i, argc, argv, -200, 0, threshold);
    else if (a == "--target") ok = number(i, argc, argv, 0, 100, target);
    else if (a == "--note") ok = number(i, argc, argv, 0, 127, noteNumber);
    else if (a == "--length") ok = number(i, argc, argv, 0.05, 60, length);
    else if (a == "--verbose") verbose = true;
    else ok = false;
    // An unknown option and a missing or out-of-range value both end here, with exit code 2 to
    // tell them from a missed target, which gives 1.
    if (!ok) {
      std::fprintf(stderr,
                   "usage: mutant_survival [--mutants N] [--amount A] [--threshold DB] [--target PERCENT]\n"
                   "                       [--note N] [--length S] [--verbose]\n");
      return 2;
    }
  }

  std::vector<Named> tones;
  for (const char* file : {"bright.syx", "good-bass.syx", "stab-orch.syx", "bank-rom0.syx"}) {
    std::vector<std::uint8_t> bytes;
    const std::string path = std::string(ZEPHYRA_FIXTURES) + "/tones/" + file;
    if (!readFile(path, bytes)) {
      std::fprintf(stderr, "mutant_survival: cannot read %s\n", path.c_str());
      return 1;
    }
    for (const ToneEntry& t : zephyra::render::ReadTones(bytes)) tones.push_back({file, t.name, t.values});
  }
  // The fixture tones must be loaded before the designed ones: the loop below recognises a fixture
  // tone by its index being less than this count.
  const std::size_t fixtureCount = tones.size();
  for (const Named& d : designedTones()) tones.push_back(d);

  zephyra::render::NoteRender note;
  note.notes = {static_cast<int>(noteNumber)};
  note.velocity = 100;
  note.length = length;
  note.release = 0.5;

  const zephyra::SectionSet none{};
  long sounding = 0, total = 0, fixtureSounding = 0, fixtureTotal = 0, silentOriginals = 0;
  for (std::size_t k = 0; k < tones.size(); ++k) {
    const Named& t = tones[k];
    const double original = peakDb(t.tone, note);
    // At or below the threshold is silent, the same boundary as for the mutants below, where only
    // a peak above it counts as sounding.
    if (original <= threshold) {
      // A tone silent on this note already tells nothing about its mutants.
      ++silentOriginals;
      std::printf("%-14s %-10s original %.1f dBFS: silent itself, left out\n", t.source.c_str(), t.name.c_str(),
                  original);
      // Skipping here keeps the tone out of both the sounding count and the total, so it neither
      // raises nor lowers the share.
      continue;
    }
    int ok = 0;
    const int n = static_cast<int>(mutants);
    for (int m = 0; m < n; ++m) {
      // The seed depends only on the tone's position and the mutant's number, so a run can be
      // repeated exactly. At most 100000 mutants are allowed, fewer than the factor 100003, so no
      // two tones share a seed: tone 0 ends at 99999 at the latest and tone 1 starts at 100003.
      // Inserting a tone shifts the seeds of all the tones after it.
      zephyra::ToneRng rng(static_cast<std::uint64_t>(k) * 100003u + static_cast<std::uint64_t>(m));
      const ToneArray mutant = zephyra::MutateTone(t.tone, amount, none, rng);
      const double db = peakDb(mutant, note);
      if (db > threshold) ++ok;
      else if (verbose) std::printf("  silent mutant %d of %s: %.1f dBFS\n", m, t.name.c_str(), db);
    }
    sounding += ok;
    total += n;
    if (k < fixtureCount) {
      fixtureSounding += ok;
      fixtureTotal += n;
    }
    std::printf("%-14s %-10s original %6.1f dBFS  mutants sounding %3d / %d\n", t.source.c_str(), t.name.c_str(),
                original, ok, n);
  }
  // With every tone left out the total is 0; the share is then 0 rather than a division by zero,
  // and the run fails unless the target is 0 as well.
  const double share = total ? 100.0 * static_cast<double>(sounding) / static_cast<double>(total) : 0;
  const double fixtureShare =
      fixtureTotal ? 100.0 * static_cast<double>(fixtureSounding) / static_cast<double>(fixtureTotal) : 0;
  std::printf("\namount %.2f, note %d held %.2f s, threshold %.0f dBFS, %ld tones left out as silent\n", amount,
              note.notes.front(), length, threshold, silentOriginals);
  std::printf("fixture tones:  %ld / %ld mutants sound (%.1f %%)\n", fixtureSounding, fixtureTotal, fixtureShare);
  std::printf("all tones:      %ld / %ld mutants sound (%.1f %%), target >= %.0f %%\n", sounding, total, share,
              target);
  // Only the share over all tones decides the result; the fixture share is just printed. The
  // unrounded value is compared, so 94.96 prints as 95.0 and still misses a target of 95.
  return share >= target ? 0 : 1;
}
