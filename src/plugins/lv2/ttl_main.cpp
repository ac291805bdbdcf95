// Writes the plug-in bundle's Turtle files at build time:
//   zephyra-lv2-ttl BUNDLE_DIR BINARY_NAME
#include <cstdio>
#include <fstream>
#include <string>

#include "jx8p_turtle.h"

int main(int argc, char** argv) {
  // The program name plus two arguments.
  if (argc != 3) {
    std::fprintf(stderr, "usage: zephyra-lv2-ttl BUNDLE_DIR BINARY_NAME\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Closing before the test makes a failed flush count as an error.
  const auto write = [](const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::fprintf(stderr, "zephyra-lv2-ttl: cannot write %s\n", path.c_str());
      return false;
    }
    return true;
  };
  // The binary's name is only quoted in the manifest; the binary itself is not opened. Either
  // failure ends with status 1, stopping at the first.
  if (!write(dir + "/manifest.ttl", zephyra::lv2::ManifestTurtle(argv[2]))) return 1;
  if (!write(dir + "/zephyra-jx8p.ttl", zephyra::lv2::PluginTurtle())) return 1;
  return 0;
}
