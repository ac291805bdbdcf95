/*
 * Builds tones in memory, wraps them as single messages or banks, writes them to disk and indexes
 * them. A test usually starts from a named tone, changes a few values and writes the result below
 * the tones folder. The fixture opens a new database for each test, so nothing can be found until
 * index() has run.
 */
#pragma once
// Tone files made by the tests, and a collection over a temporary folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "collection/collection.h"
#include "test_support.h"
#include "tone/tone_state.h"

namespace zephyra::test {

// Names fill exactly ten places: GOOD BASS gets one space at the end, and anything past the tenth
// character is dropped.
inline collection::ToneBytes NamedTone(const std::string& name) {
  collection::ToneBytes t = NewToneValues;
  for (std::size_t i = 0; i < 10; ++i) t[i] = static_cast<std::uint8_t>(i < name.size() ? name[i] : ' ');
  // Audible: DCO-1 saw into an open filter, the VCA up.
  t[12] = 64;
  t[28] = 127;
  t[34] = 90;
  t[41] = 110;
  t[49] = 100;
  t[54] = 110;
  t[58] = 64;  // the VCA follows ENV-2
  return t;
}

inline Bytes WholeTone(const collection::ToneBytes& t) {
  Bytes b{0xF0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01};
  b.insert(b.end(), t.begin(), t.end());
  b.push_back(0xF7);
  return b;
}

inline Bytes BankOf(const std::vector<collection::ToneBytes>& tones) {
  Bytes b;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const Bytes t = WholeTone(tones[i]);
    b.insert(b.end(), t.begin(), t.end());
    // A short message after each tone carries its position in the bank, counted from 0.
    b.insert(b.end(), {0xF0, 0x41, 0x34, 0x00, 0x21, 0x20, 0x01, 0x00, static_cast<std::uint8_t>(i), 0x02, 0xF7});
  }
  return b;
}

inline void WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class CollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.file("tones"));
    ASSERT_EQ(db.open(dir.file("collection.db")), "");
  }
  std::string tones(const std::string& name) const { return dir.file("tones") + "/" + name; }
  collection::IndexReport index() {
    EXPECT_EQ(db.addFolder(dir.file("tones")), "");
    return db.index();
  }
  // A query that fails to parse also fails the test, so an empty list means that nothing matched.
  std::vector<std::string> names(const std::string& query) {
    std::vector<std::string> out;
    std::string error;
    for (const auto& r : db.search(query, collection::SortBy::Name, false, &error)) out.push_back(r.name);
    EXPECT_EQ(error, "") << query;
    return out;
  }
  // Declared before db so that the database object is destroyed first, while its folder object
  // still exists.
  TempDir dir;
  collection::Collection db;
};

}  // namespace zephyra::test
