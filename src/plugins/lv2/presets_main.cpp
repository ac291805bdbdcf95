// zephyra-lv2-presets: tone files (single tones, banks, cartridges) into an LV2 preset bundle for
// the Zephyra JX-8P plug-in, one preset per tone.
#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "jx8p_turtle.h"
#include "render.h"

namespace {

constexpr long long MaxFileSize = 16ll * 1024 * 1024;  // far above any tone file

void Usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: zephyra-lv2-presets -o BUNDLE.lv2 FILE...\n"
               "Turns JX-8P tone files (.syx: single tones, banks, cartridges) into an LV2 preset\n"
               "bundle for the Zephyra JX-8P plug-in (urn:zephyra:jx8p), one preset per tone.\n"
               "Put the bundle where your host looks for LV2 bundles, e.g. ~/.lv2/.\n\n"
               "  -o, --output=DIR   the bundle folder to write (created; its name should end in .lv2)\n"
               "  -h, --help         this text\n"
               "  -V, --version      the version\n\n"
               "Exit status: 0 done, 1 a file could not be read or written, 2 wrong arguments.\n");
}

// Fills out and returns true, or returns false with a reason in why. An empty file is not an error
// here; it gives an empty vector.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* out, std::string* why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  // Checked before opening, since opening a named pipe, for example, could block until a writer
  // appears.
  if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    return false;
  }
  // The limit is tested before anything is read, so an oversized file is never loaded into memory.
  if (st.st_size > MaxFileSize) {
    *why = "too large for a tone file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot be opened";
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *why = "read error";
    return false;
  }
  return true;
}

}  // namespace

// Works in two phases: every input is read and parsed first, and only then is the bundle folder
// touched. A bad file anywhere in the list therefore ends the run before anything is written.
int main(int argc, char** argv) {
  static const option options[] = {{"output", required_argument, nullptr, 'o'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
  std::string output;
  int c;
  while ((c = getopt_long(argc, argv, "o:hV", options, nullptr)) != -1) {
    switch (c) {
      case 'o': output = optarg; break;
      case 'h': Usage(stdout); return 0;
      case 'V': std::printf("zephyra-lv2-presets %s\n", ZEPHYRA_VERSION); return 0;
      default: Usage(stderr); return 2;
    }
  }
  // After the option loop, optind is the index of the first file name; both an output folder and
  // at least one file are required.
  if (output.empty() || optind >= argc) {
    Usage(stderr);
    return 2;
  }
  while (output.size() > 1 && output.back() == '/') output.pop_back();

  std::vector<zephyra::lv2::PresetTone> presets;
  for (int i = optind; i < argc; ++i) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadFile(argv[i], &bytes, &why)) {
      std::fprintf(stderr, "zephyra-lv2-presets: %s: %s\n", argv[i], why.c_str());
      return 1;
    }
    const auto tones = zephyra::render::ReadTones(bytes);
    if (tones.empty()) {
      std::fprintf(stderr, "zephyra-lv2-presets: %s: no JX-8P tone in this file\n", argv[i]);
      return 1;
    }
    // A bank or cartridge adds several presets, in the order ReadTones returns them and after
    // those of earlier files.
    for (const auto& t : tones) {
      zephyra::lv2::PresetTone p;
      p.tone = t.values;
      // Patch values are optional; when absent, p.patch stays empty and PresetTurtle leaves the
      // patch out.
      if (t.patch) {
        std::array<std::uint8_t, zephyra::synth::jx8p::PatchSize> patch{};
        for (std::size_t k = 0; k < t.patch->size(); ++k) patch[k] = (*t.patch)[k];
        p.patch = patch;
      }
      // Gives the host something to show for an unnamed tone; the file name is derived from this
      // label too.
      p.label = t.name.empty() ? "JX-8P TONE" : t.name;
      presets.push_back(p);
    }
  }

  // An existing folder is accepted, so a bundle can be written again. Only the last path component
  // is created; a missing parent is an error.
  if (::mkdir(output.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "zephyra-lv2-presets: %s: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  // The stream is closed before it is tested, because buffered data may fail to reach the disk
  // only at that point.
  const auto write = [](const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "zephyra-lv2-presets: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
  };
  std::vector<std::string> files;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    // Numbers run from 1 across all input files, so no two presets of one run share a file name.
    const std::string name = zephyra::lv2::PresetFileName(static_cast<int>(i + 1), presets[i].label);
    if (!write(output + "/" + name, zephyra::lv2::PresetTurtle(presets[i]))) return 1;
    files.push_back(name);
  }
  // Written last, from the names collected above, so it lists only preset files that were written
  // successfully.
  if (!write(output + "/manifest.ttl", zephyra::lv2::PresetManifestTurtle(files))) return 1;
  std::printf("%zu presets written to %s\n", presets.size(), output.c_str());
  return 0;
}
