// Previews to listen to: the clip cache (memory and disk, bounded, keyed by the sound) and the
// player that plays a click's clip at once or when it is ready.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "collection/descriptors.h"
#include "collection/preview.h"
#include "collection_fixture.h"

namespace zephyra::test {
namespace {

using collection::Clip;
using collection::PreviewCache;
using collection::PreviewPlayer;
using collection::ToneBytes;
namespace fs = std::filesystem;

constexpr unsigned Rate = 24000;
constexpr std::size_t ClipFrames = static_cast<std::size_t>(2.5 * Rate);  // 1.5 s held, 1 s released

ToneBytes toneWith(int param, int value) {
  ToneBytes t = NamedTone("CLIP");
  t[static_cast<std::size_t>(param)] = static_cast<std::uint8_t>(value);
  return t;
}

std::vector<fs::path> clipFiles(const std::string& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".clip") out.push_back(e.path());
  return out;
}

TEST(PreviewCache, KeepsTheRenderingOfASoundInMemoryAndOnDisk) {
  TempDir dir;
  const std::string cacheDir = dir.file("previews");
  const ToneBytes tone = toneWith(35, 100);
  Clip first;
  {
    PreviewCache cache(cacheDir);
    first = cache.get(tone, Rate);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), ClipFrames);
    EXPECT_EQ(*first, collection::RenderPreview(tone, Rate)) << "the voice's own rendering of the note";
    // The same sound under another name, or with values above 127 that the JX-8P hears the same:
    // the same clip, from memory.
    ToneBytes renamed = tone;
    renamed[0] = 'X';
    ToneBytes high = tone;
    high[35] = static_cast<std::uint8_t>(100 | 0x80);
    EXPECT_EQ(cache.cached(renamed, Rate), first);
    EXPECT_EQ(cache.get(high, Rate), first);
    EXPECT_EQ(cache.cached(tone, Rate + 1), nullptr) << "a clip is made for its rate";
    EXPECT_EQ(cache.cached(toneWith(35, 101), Rate), nullptr) << "another sound";
    EXPECT_EQ(cache.stats().renders, 1);
    EXPECT_EQ(clipFiles(cacheDir).size(), 1u);
  }
  {
    // Another run: read from disk (16 bits), not rendered again.
    PreviewCache cache(cacheDir);
    EXPECT_EQ(cache.cached(tone, Rate), nullptr);
    const Clip again = cache.get(tone, Rate);
    ASSERT_TRUE(again);
    EXPECT_EQ(cache.stats().diskHits, 1);
    EXPECT_EQ(cache.stats().renders, 0);
    ASSERT_EQ(again->size(), first->size());
    float worst = 0;
    for (std::size_t i = 0; i < again->size(); ++i) worst = std::max(worst, std::abs((*again)[i] - (*first)[i]));
    EXPECT_LT(worst, 1.0f / 32000);
  }
  // A damaged file (cut short, or another tone's under this name) is not played: rendered again.
  for (const bool cut : {true, false}) {
    const fs::path file = clipFiles(cacheDir).front();
    if (cut) {
      fs::resize_file(file, fs::file_size(file) - 3);
    } else {
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(12 + 25);  // a byte of the fingerprint
      f.put('\x7f');
    }
    PreviewCache cache(cacheDir);
    const Clip c = cache.get(tone, Rate);
    EXPECT_EQ(cache.stats().renders, 1) << (cut ? "cut" : "another tone");
    EXPECT_EQ(c->size(), ClipFrames);
  }
}

TEST(PreviewCache, StaysWithinItsBoundsDroppingWhatWasUsedLeast) {
  TempDir dir;
  const std::string cacheDir = dir.file("previews");
  const std::size_t clipBytes = ClipFrames * sizeof(float), fileBytes = ClipFrames * 2 + 200;
  PreviewCache::Limits limits;
  limits.memoryBytes = clipBytes * 2 + clipBytes / 2;  // two clips
  limits.diskBytes = fileBytes * 3 + fileBytes / 2;    // three files
  PreviewCache cache(cacheDir, limits);
  const ToneBytes a = toneWith(35, 10), b = toneWith(35, 20), c = toneWith(35, 30), d = toneWith(35, 40),
                  e = toneWith(35, 50);
  cache.get(a, Rate);
  cache.get(b, Rate);
  cache.cached(a, Rate);  // a used again: b is now the oldest
  cache.get(c, Rate);
  EXPECT_NE(cache.cached(a, Rate), nullptr);
  EXPECT_EQ(cache.cached(b, Rate), nullptr);
  EXPECT_NE(cache.cached(c, Rate), nullptr);
  EXPECT_LE(cache.stats().memoryBytes, limits.memoryBytes);

  // On disk: b read back (used now), then two more; the folder comes back under its bound and
  // the clips used last stay.
  cache.clearMemory();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(cache.get(b, Rate), nullptr);
  EXPECT_EQ(cache.stats().diskHits, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  cache.get(d, Rate);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  cache.get(e, Rate);
  std::uint64_t total = 0;
  for (const auto& f : clipFiles(cacheDir)) total += fs::file_size(f);
  EXPECT_LE(total, limits.diskBytes);
  cache.clearMemory();
  const int before = cache.stats().renders;
  cache.get(e, Rate);
  cache.get(d, Rate);
  EXPECT_EQ(cache.stats().renders, before) << "the newest files are kept";
  cache.get(a, Rate);
  EXPECT_EQ(cache.stats().renders, before + 1) << "the oldest went";
}

// The player on a test's own "window thread": posts wait in a list until the test runs them.
class PreviewPlayerTest : public ::testing::Test {
 protected:
  PreviewPlayerTest()
      : player(std::make_unique<PreviewCache>(""), [this](std::function<void()> fn) {
          std::lock_guard lock(m);
          posted.push_back(std::move(fn));
        },
               [this](Clip clip, unsigned rate) {
                 played.emplace_back(std::move(clip), rate);
                 return true;
               }) {}
  void settle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (player.busy() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::function<void()>> run;
    {
      std::lock_guard lock(m);
      run.swap(posted);
    }
    for (auto& fn : run) fn();
  }
  std::mutex m;
  std::vector<std::function<void()>> posted;
  std::vector<std::pair<Clip, unsigned>> played;
  PreviewPlayer player;
};

TEST_F(PreviewPlayerTest, PlaysAClipAtOnceFromMemoryElseWhenReadyAndOnlyTheLatestClick) {
  const ToneBytes a = toneWith(35, 10), b = toneWith(35, 20), c = toneWith(35, 30);
  // Not ready: rendered on the player's thread, played when it comes back.
  EXPECT_FALSE(player.play(a, Rate));
  EXPECT_TRUE(played.empty());
  settle();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].first, player.cache().cached(a, Rate));
  EXPECT_EQ(played[0].second, Rate);
  // In memory: handed over within the click.
  EXPECT_TRUE(player.play(a, Rate));
  ASSERT_EQ(played.size(), 2u);
  // Clicks overtaken before their clip was ready do not play after the latest one.
  played.clear();
  player.play(b, Rate);
  player.play(c, Rate);
  settle();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].first, player.cache().cached(c, Rate));
  player.play(toneWith(35, 40), Rate);
  player.stop();
  settle();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[1].first, nullptr) << "a stop, and the click before it plays no more";
  // Prepared ahead: in memory for the next click, and nothing plays by itself.
  played.clear();
  player.prefetch({toneWith(35, 50), toneWith(35, 60)}, Rate);
  settle();
  EXPECT_TRUE(played.empty());
  EXPECT_TRUE(player.play(toneWith(35, 60), Rate));
}

}  // namespace
}  // namespace zephyra::test
