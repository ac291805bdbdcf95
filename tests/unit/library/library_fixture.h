#pragma once
// Helpers for the Library tests: the fixture files, synthetic tones and a temporary folder.
// Plain C++ over the library code and the real file system (no Program).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "hosts/headless/memory_fs.h"
#include "library/library.h"
#include "tone/tone_state.h"

namespace zephyra::library_test {

inline std::string fixturePath(const std::string& name) { return std::string(ZEPHYRA_FIXTURES) + "/tones/" + name; }

inline Bytes readFixture(const std::string& name) {
  std::ifstream f(fixturePath(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The new tone named `name`, with `salt` in the VCF cutoff so that tones differ.
inline LibrarySlot namedSlot(const std::string& name, std::uint8_t salt = 0) {
  LibrarySlot s;
  s.tone = NewToneValues;
  StoreToneNameInto(s.tone, name);
  s.tone[34] = salt;
  return s;
}

inline std::vector<std::string> names(const Library& lib) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lib.size(); ++i) out.push_back(lib.name(i));
  return out;
}

// A library holding the given tones, opened (unchanged, no Undo) from their whole-tone messages.
inline Library libraryOf(const std::vector<LibrarySlot>& slots) {
  Bytes data;
  for (const LibrarySlot& s : slots) {
    const Bytes m = ComposeWholeToneMessage(s.tone, 0, ValueBytes::Raw);
    data.insert(data.end(), m.begin(), m.end());
  }
  Library lib;
  const LibraryStatus s = lib.openBytes(data, "TEST.SYX");
  EXPECT_FALSE(s) << s.text;
  return lib;
}

// Tones "A", "B", ... (n of them), all different.
inline Library lettersLibrary(std::size_t n) {
  std::vector<LibrarySlot> slots;
  for (std::size_t i = 0; i < n; ++i) slots.push_back(namedSlot(std::string(1, static_cast<char>('A' + i)), static_cast<std::uint8_t>(i)));
  return libraryOf(slots);
}

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = (std::filesystem::temp_directory_path() /
             ("zephyra-library-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                .string();
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const Bytes& data) const {
    std::ofstream f(file(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  Bytes read(const std::string& name) const {
    std::ifstream f(file(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

}  // namespace zephyra::library_test
