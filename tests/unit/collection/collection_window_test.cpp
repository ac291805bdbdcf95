// The collection window on a headless host: the worker's answers arrive through host.post.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "collection_fixture.h"
#include "hosts/headless/headless_host.h"
#include "library/collection_window.h"
#include "library/library_codec.h"

namespace zephyra::test {
namespace {

using collection::ToneBytes;

class CollectionWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.file("tones"));
    const ToneBytes bass = with(NamedTone("GOOD BASS"), {{35, 110}});
    WriteBytes(dir.file("tones/bass.syx"), WholeTone(bass));
    WriteBytes(dir.file("tones/bank.syx"), BankOf({with(NamedTone("WARM PAD"), {{43, 64}, {52, 80}}),
                                                   with(bass, {{0, 'D'}, {1, 'E'}, {2, 'E'}, {3, 'P'}}),
                                                   with(NamedTone("BRIGHT"), {{34, 127}})}));
  }
  static ToneBytes with(ToneBytes t, std::initializer_list<std::pair<int, int>> v) {
    for (auto [i, x] : v) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(x);
    return t;
  }
  std::unique_ptr<CollectionWindow> open() {
    CollectionLinks l;
    l.loadTone = [this](const LibraryTone& t, ToneLoad why) {
      events.push_back("load " + ToneNameOf(t.tone) + (why == ToneLoad::Audition ? " audition" : why == ToneLoad::Take ? " take" : " restore"));
    };
    l.sendTone = [this] { events.push_back("send"); };
    l.midiEnabled = [] { return true; };
    l.autoSend = [] { return true; };
    l.showToneDialog = [this](const std::string& mode, const std::string&) { return mode == "Folder" ? dir.file("tones") : ""; };
    l.toLibrary = [this](const std::vector<LibrarySlot>& s) { toLibrary = s; };
    l.databasePath = dir.file("c.db");
    l.previewDir = dir.file("previews");
    l.outputIsBuiltin = [this] { return builtinOutput; };
    l.playClip = [this](collection::Clip clip, unsigned rate) {
      clips.emplace_back(std::move(clip), rate);
      return true;
    };
    l.audioRate = [] { return 32000u; };
    l.playCheckNote = [this] { events.push_back("check note"); };
    auto w = std::make_unique<CollectionWindow>(host, std::move(l));
    settle(*w);
    return w;
  }
  void settle(CollectionWindow& w) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((w.busy() || w.worker().busy()) && std::chrono::steady_clock::now() < end) {
      host.doEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    host.doEvents();
    ASSERT_FALSE(w.busy());
  }
  std::vector<std::string> rowNames(const CollectionWindow& w) {
    std::vector<std::string> out;
    for (const auto& r : w.rows()) out.push_back(r.kind == CollectionWindow::Row::Kind::Heading ? "--" : r.tone.name);
    return out;
  }
  void click(CollectionWindow& w, int row) {
    w.Col_Tones.listIndex = row;
    w.Col_Tones.selectedRows = {row};
    w.Col_Tones_Click();
  }
  TempDir dir;
  platform::HeadlessHost host;
  std::vector<std::string> events;
  std::vector<LibrarySlot> toLibrary;
  bool builtinOutput = false;
  std::vector<std::pair<collection::Clip, unsigned>> clips;
};

TEST_F(CollectionWindowTest, AddsAFolderShowsItsTonesAndAuditionsThem) {
  auto w = open();
  EXPECT_EQ(w->caption, "Library - Collection");
  EXPECT_TRUE(w->rows().empty());
  w->AddFolder();
  settle(*w);
  EXPECT_EQ(rowNames(*w), (std::vector<std::string>{"BRIGHT", "DEEP BASS", "WARM PAD"}));  // a tone's first place names it
  EXPECT_EQ(w->Col_Status.caption, "3 tones in 4 places; 2 of 2 files read, 3 sounds described");
  EXPECT_FALSE(w->Col_Cancel.visible);
  // The row's columns: name, category, favourite, rating, brightness, attack, decay, places.
  const std::string row = w->Col_Tones.items[1];
  EXPECT_EQ(row.substr(0, 20), "DEEP BASS  BASS     ");
  EXPECT_NE(row.find("Hz"), std::string::npos);
  EXPECT_EQ(row.substr(row.size() - 3), "  2");

  click(*w, 1);
  settle(*w);
  EXPECT_EQ(events, (std::vector<std::string>{"load DEEP BASS audition", "send"}));
  EXPECT_NE(w->Col_Detail.caption.find("In 2 places: " + dir.file("tones/bank.syx") + ":2, " + dir.file("tones/bass.syx") + " (GOOD BASS)"),
            std::string::npos)
      << w->Col_Detail.caption;
  ui::KeyEvent esc{ui::keys::Escape};
  w->Form_KeyDown(esc);
  EXPECT_EQ(events.back(), "send");
  EXPECT_NE(events[events.size() - 2].find(" restore"), std::string::npos);

  // Favourite and tags: kept and shown.
  click(*w, 1);
  w->ToggleFavourite();
  settle(*w);
  host.expectInput(std::string("dark, mine"));
  w->EditTags();
  settle(*w);
  EXPECT_EQ(w->rows()[1].tone.tags, "dark,mine");
  EXPECT_TRUE(w->rows()[1].tone.favourite);
  EXPECT_NE(w->Col_Tones.items[1].find("BASS     * "), std::string::npos) << w->Col_Tones.items[1];
  EXPECT_NE(w->Col_Tones.items[1].find("dark,mine"), std::string::npos);

  // Search, a sort by a column, the duplicates, Find Similar, To Library.
  w->Col_Search.text = "tag:dark";
  w->Search();
  settle(*w);
  EXPECT_EQ(rowNames(*w), (std::vector<std::string>{"DEEP BASS"}));
  w->Col_Search.text = "VCF RES >";
  w->Search();
  settle(*w);
  EXPECT_EQ(w->Col_Status.caption, "A number must follow >.");
  w->Col_Search.text = "";
  w->SortBy(collection::SortBy::Places);
  settle(*w);
  EXPECT_EQ(rowNames(*w).front(), "DEEP BASS");
  w->ShowDuplicates();
  settle(*w);
  EXPECT_EQ(rowNames(*w), (std::vector<std::string>{"--", "DEEP BASS", "GOOD BASS"}));
  w->Col_Tones.selectedRows = {0, 1, 2};
  w->Col_Tones.listIndex = 2;
  w->ToLibrary();
  ASSERT_EQ(toLibrary.size(), 1u);  // one copy of the tone
  click(*w, 2);
  w->FindSimilar();
  settle(*w);
  EXPECT_EQ(w->view(), CollectionWindow::View::Similar);
  EXPECT_EQ(w->rows().size(), 2u);  // the other tones, nearest first
  EXPECT_GE(w->rows()[1].distance, w->rows()[0].distance);
}

TEST_F(CollectionWindowTest, CancelStopsAnUpdateAndTheWindowStaysUsable) {
  std::vector<ToneBytes> many;
  for (int i = 0; i < 32; ++i) many.push_back(with(NamedTone("T" + std::to_string(i)), {{34, 4 * i}}));
  for (int f = 0; f < 20; ++f) WriteBytes(dir.file("tones/b" + std::to_string(f) + ".syx"), BankOf(many));
  auto w = open();
  w->AddFolder();
  w->Cancel();  // before the update even began: nothing happens
  host.doEvents();
  // The update runs once the folder is added; Cancel while it runs.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!w->Col_Cancel.visible && std::chrono::steady_clock::now() < end) {
    host.doEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(w->Col_Cancel.visible);
  EXPECT_FALSE(w->Col_Update.enabled);
  w->Cancel();
  settle(*w);
  EXPECT_FALSE(w->Col_Cancel.visible);
  EXPECT_TRUE(w->Col_Update.enabled);
  w->Update();
  settle(*w);
  EXPECT_EQ(w->rows().size(), 35u);

  // Opened again, the window reads what changed meanwhile by itself.
  w.reset();
  WriteBytes(dir.file("tones/new.syx"), WholeTone(NamedTone("NEWCOMER")));
  w = open();
  EXPECT_EQ(w->rows().size(), 36u);
  EXPECT_EQ(w->Col_Status.caption, "36 tones in 645 places; 1 of 23 files read, 1 sounds described");
}

}  // namespace
}  // namespace zephyra::test

namespace zephyra::test {
namespace {

// A click plays the tone's clip through the built-in voice's output when that is the MIDI output,
// or when "Preview from Cache" is on (kept with the collection); the tone is sent either way.
TEST_F(CollectionWindowTest, AClickPlaysTheCachedClipWhenTheOutputIsTheBuiltInVoiceOrWhenChosen) {
  {
    auto w = open();
    w->AddFolder();
    settle(*w);
    // A real JX-8P: the click sends the tone, no clip.
    click(*w, 0);
    settle(*w);
    EXPECT_TRUE(clips.empty());
    EXPECT_EQ(events.back(), "send");
    EXPECT_FALSE(w->Menu_Col_PreviewCache.checked);

    builtinOutput = true;
    events.clear();
    click(*w, 1);
    settle(*w);
    EXPECT_EQ(events, (std::vector<std::string>{"load DEEP BASS audition", "send"}));
    ASSERT_EQ(clips.size(), 1u);
    ASSERT_TRUE(clips[0].first);
    EXPECT_EQ(clips[0].second, 32000u) << "at the rate the output runs at";
    EXPECT_EQ(*clips[0].first, collection::RenderPreview(w->rows()[1].tone.first.bytes, 32000));
    // The rows around it were made ready: the next click hands its clip over at once.
    clips.clear();
    click(*w, 2);
    ASSERT_EQ(clips.size(), 1u) << "within the click";
    // Play: the check note alone (the clip stops); Escape stops it too.
    clips.clear();
    w->Col_Play.onMouseDown(ui::MouseEvent{});
    EXPECT_EQ(events.back(), "check note");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].first, nullptr);

    builtinOutput = false;
    w->TogglePreviewFromCache();
    EXPECT_TRUE(w->Menu_Col_PreviewCache.checked);
    clips.clear();
    click(*w, 0);
    settle(*w);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_NE(clips[0].first, nullptr);
  }
  // Kept with the collection for the next time.
  auto w = open();
  EXPECT_TRUE(w->previewFromCache());
  EXPECT_TRUE(w->Menu_Col_PreviewCache.checked);
}

}  // namespace
}  // namespace zephyra::test

namespace zephyra::test {
namespace {

// While the window is open, tone files that come, change or go bring an update by themselves,
// after the changes have paused; the selected tone stays selected.
TEST_F(CollectionWindowTest, FollowsTheFoldersWhileOpen) {
  auto w = open();
  w->AddFolder();
  settle(*w);
  ASSERT_EQ(rowNames(*w), (std::vector<std::string>{"BRIGHT", "DEEP BASS", "WARM PAD"}));
  const auto waitFor = [&](auto pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred() && std::chrono::steady_clock::now() < end) {
      host.runPosted();
      host.advance(CollectionWindow::FollowDelayMs / 2);
      settle(*w);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
  };
  ASSERT_TRUE(waitFor([&] { return w->watchedFolders() == 1; }));
  click(*w, 1);
  settle(*w);

  WriteBytes(dir.file("tones/new.syx"), WholeTone(NamedTone("ALPHA")));
  // Not before the pause: the first change only starts the delay.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until) host.runPosted();
  EXPECT_EQ(w->rows().size(), 3u);
  ASSERT_TRUE(waitFor([&] { return w->rows().size() == 4; }));
  EXPECT_EQ(rowNames(*w), (std::vector<std::string>{"ALPHA", "BRIGHT", "DEEP BASS", "WARM PAD"}));
  ASSERT_NE(w->Col_Tones.listIndex, -1);
  EXPECT_EQ(w->rows()[static_cast<std::size_t>(w->Col_Tones.listIndex)].tone.name, "DEEP BASS");

  std::filesystem::remove(dir.file("tones/bank.syx"));
  ASSERT_TRUE(waitFor([&] { return w->rows().size() == 2; }));
  EXPECT_EQ(rowNames(*w), (std::vector<std::string>{"ALPHA", "GOOD BASS"}));
}

}  // namespace
}  // namespace zephyra::test
