/*
 * Checks the tone collection from its text rules up to its database. Fingerprints, category rules
 * and query parsing are called as plain functions; the other tests write small tone files, index
 * them and read the result back through a Collection. Tones count as the same when their
 * parameters match, whatever their names, so the values a test overrides decide how many tones it
 * gets. Later steps often build on the state left by an earlier index run, so their order matters.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <thread>

#include "collection/categories.h"
#include "collection/query.h"
#include "collection_fixture.h"
#include "tone/smf.h"

namespace zephyra::test {
namespace {

using collection::FingerprintOf;
using collection::ToneBytes;

// Takes the tone by value, so the caller's copy stays as it was. Values are ints so that letters
// and numbers above 127 can be given alike; each is cut to one byte.
ToneBytes with(ToneBytes t, std::initializer_list<std::pair<int, int>> values) {
  for (auto [i, v] : values) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
  return t;
}

TEST(Fingerprint, LeavesTheNameOutAndMasksToSevenBits) {
  const ToneBytes a = NamedTone("GOOD BASS");
  EXPECT_EQ(FingerprintOf(a), FingerprintOf(NamedTone("OTHER NAME")));
  // 90 + 128 is 218, whose low seven bits are 90 again, so the fingerprint must not change. Index
  // 10 is the first value after the name.
  EXPECT_EQ(FingerprintOf(a), FingerprintOf(with(a, {{34, 90 + 128}, {10, a[10] + 128}})));
  EXPECT_NE(FingerprintOf(a), FingerprintOf(with(a, {{34, 91}})));
  EXPECT_NE(FingerprintOf(a), FingerprintOf(with(a, {{58, 0}})));  // the last parameter counts
}

TEST(Categories, RulesMatchLongWordsAnywhereAndShortOnesWhole) {
  const auto rules = collection::ParseCategoryRules(collection::DefaultCategoryRulesText());
  // The pairs to watch are EP 1, where EP stands alone and gives KEYS, and DEEP, which only
  // contains it and gives nothing. SYNBASS 2 shows a longer word found inside another.
  const std::pair<const char*, const char*> cases[] = {
      {"GOOD BASS", "BASS"}, {"SYNBASS 2", "BASS"}, {"BRASS 1", "BRASS"},  {"EP 1", "KEYS"},
      {"DEEP", ""},          {"H ORGAN", "ORGAN"},  {"WARM PAD", "PAD"},   {"strings", "STRINGS"},
      {"", ""},              {"SOLO-LD", "LEAD"},   {"F/ORGAN", "ORGAN"},
  };
  for (auto [name, cat] : cases) EXPECT_EQ(collection::CategoryOfName(rules, name), cat) << name;
  std::vector<int> bad;
  const auto custom = collection::ParseCategoryRules("# mine\n\nWOBBLE: wob\nno colon here\n: nothing\n", &bad);
  ASSERT_EQ(custom.size(), 1u);
  EXPECT_EQ(collection::CategoryOfName(custom, "BIG WOB"), "WOBBLE");
  EXPECT_EQ(bad, (std::vector<int>{4, 5}));
}

TEST(Query, ParameterNamesAndErrors) {
  EXPECT_EQ(collection::FindToneParameter("VCF RES"), 35);
  EXPECT_EQ(collection::FindToneParameter("vcf resonance"), 35);
  EXPECT_EQ(collection::FindToneParameter("VCF CUTOFF"), 34);
  EXPECT_EQ(collection::FindToneParameter("ENV1 ATTACK"), 47);
  EXPECT_EQ(collection::FindToneParameter("DCO2 F"), 20);
  // An ambiguous name gives -2 and an unknown one -1, so a caller can tell the two apart.
  EXPECT_EQ(collection::FindToneParameter("MIXER D"), -2);  // DCO1, DCO2, Dynamics
  EXPECT_EQ(collection::FindToneParameter("NOPE"), -1);
  const std::pair<const char*, const char*> errors[] = {
      {"VCF RES >", "A number must follow >."},
      {"VCF RES > x", "\"x\" is not a number."},
      {"> 5", "Name a parameter before >."},
      {"WOBBLE > 5", "No parameter is called \"WOBBLE\"."},
      {"tag:", "\"tag:\" needs a word after it."},
      {"is:big", "\"is:\" takes fav or dup."},
  };
  for (auto [q, e] : errors) EXPECT_EQ(collection::ParseQuery(q).error, e) << q;
}

TEST_F(CollectionTest, IndexesSinglesBanksAndMidiFilesAndKnowsEveryPlace) {
  const ToneBytes bass = with(NamedTone("GOOD BASS"), {{35, 110}});
  WriteBytes(tones("bass.syx"), WholeTone(bass));
  std::filesystem::create_directories(tones("sub"));
  // A bank with the bass under another name, and with a value above 127 the JX-8P hears the same.
  WriteBytes(tones("sub/bank.SYX"),
             BankOf({with(NamedTone("WARM PAD"), {{43, 64}}), with(bass, {{0, 'D'}, {1, 'E'}, {2, 'E'}, {3, 'P'}}), with(bass, {{35, 110 + 128}})}));
  WriteBytes(tones("song.mid"), ComposeSmf(WholeTone(with(NamedTone("BRASS 1"), {{47, 10}}))));
  WriteBytes(tones("notes.txt"), WholeTone(NamedTone("IGNORED")));
  WriteBytes(tones("empty.syx"), Bytes{1, 2, 3});

  // Four files count: bass.syx, bank.SYX, song.mid and empty.syx, which fails for lack of a tone;
  // notes.txt is passed over by its extension. The places are 1 + 3 + 1 = 5. Three of them hold
  // the bass, since neither the name DEEP BASS nor 110 + 128 makes another tone, which leaves
  // three tones to describe.
  const collection::IndexReport r = index();
  EXPECT_EQ(r.files, 4);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.tones, 3);
  EXPECT_EQ(r.places, 5);
  EXPECT_EQ(r.rendered, 3);

  const auto found = db.search("GOOD");
  ASSERT_EQ(found.size(), 1u);
  const auto places = db.places(found[0].id);
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].where(), tones("bass.syx"));
  // The number after the colon is the position in the bank counted from 1; the pad is first, so
  // the renamed bass is 2.
  EXPECT_EQ(places[1].where(), tones("sub/bank.SYX") + ":2");
  EXPECT_EQ(places[1].name, "DEEP BASS");
  EXPECT_EQ(places[2].bytes[35], 110 + 128);  // the bytes as the file holds them
  EXPECT_EQ(found[0].category, "BASS");
  EXPECT_EQ(found[0].categoryOrigin, "name");

  const auto dups = db.duplicates();
  ASSERT_EQ(dups.size(), 1u);
  EXPECT_EQ(dups[0].size(), 3u);
}

TEST_F(CollectionTest, ReindexReadsOnlyWhatChangedAndKeepsWhatTheUserSaid) {
  WriteBytes(tones("a.syx"), WholeTone(NamedTone("ALPHA")));
  WriteBytes(tones("b.syx"), WholeTone(with(NamedTone("BETA"), {{34, 20}})));
  index();
  const auto alpha = db.search("ALPHA").at(0);
  db.setTags(alpha.id, {"warm", "mine"});
  db.setFavourite(alpha.id, true);
  db.setRating(alpha.id, 4);
  db.setNotes(alpha.id, "Used on the demo");
  db.setCategory(alpha.id, "pad");

  auto r = db.index();
  EXPECT_EQ(r.read + r.touched, 0);
  EXPECT_EQ(r.unchanged, 2);
  EXPECT_EQ(r.rendered, 0);

  // The same content with a new time: only touched. Renamed: read again, same tone.
  std::filesystem::last_write_time(tones("a.syx"), std::filesystem::last_write_time(tones("a.syx")) + std::chrono::seconds(5));
  // Value 34 goes from 20 back to the 90 that NamedTone sets, so b.syx now holds the same tone as
  // a.syx under another name. That is what lets the tone outlive the removal of a.syx below.
  WriteBytes(tones("b.syx"), WholeTone(with(NamedTone("ALPHA COPY"), {{34, 90}})));
  r = db.index();
  EXPECT_EQ(r.touched, 1);
  EXPECT_EQ(r.read, 1);
  // Tags, rating, notes and the rest belong to the tone and not to a file, so they must survive as
  // long as one place still holds it.
  std::filesystem::remove(tones("a.syx"));
  r = db.index();
  EXPECT_EQ(r.removed, 1);
  EXPECT_EQ(r.tones, 1);

  const auto rows = db.search("");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "ALPHA COPY");
  EXPECT_EQ(rows[0].tags, "mine,warm");
  EXPECT_TRUE(rows[0].favourite);
  EXPECT_EQ(rows[0].rating, 4);
  EXPECT_EQ(rows[0].notes, "Used on the demo");
  EXPECT_EQ(rows[0].category, "PAD");
  EXPECT_EQ(rows[0].categoryOrigin, "user");
  // An empty category takes back the user's choice and leaves the tone to the suggestions again.
  db.setCategory(rows[0].id, "");
  EXPECT_EQ(db.search("").at(0).categoryOrigin, "");  // no rule knows "ALPHA"; the sound has no labelled neighbour
}

TEST_F(CollectionTest, SearchTermsCombineAndNoTextBecomesSql) {
  WriteBytes(tones("bank.syx"), BankOf({with(NamedTone("GOOD BASS"), {{35, 110}}), with(NamedTone("SOFT BASS"), {{35, 20}}),
                                        with(NamedTone("WARM PAD"), {{35, 105}, {47, 90}}), NamedTone("O'BRIEN")}));
  index();
  db.setFavourite(db.search("SOFT").at(0).id, true);
  db.setTags(db.search("WARM").at(0).id, {"Dark"});
  db.setCategory(db.search("BRIEN").at(0).id, "fx");  // the user's choice wins over any suggestion
  // O'BRIEN keeps the default resonance, which is how it meets <= 20. The quoted "d b" matches
  // across the gap between two words. The SQL-like texts must parse as ordinary words that find
  // nothing, because names() also fails on a query error.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"bass", {"GOOD BASS", "SOFT BASS"}},
      {"VCF RES > 100", {"GOOD BASS", "WARM PAD"}},
      {"bass VCF RES>100", {"GOOD BASS"}},
      {"VCF Resonance <= 20", {"O'BRIEN", "SOFT BASS"}},
      {"cat:FX", {"O'BRIEN"}},
      {"ENV1 ATTACK >= 90 VCF RES != 0", {"WARM PAD"}},
      {"cat:bass", {"GOOD BASS", "SOFT BASS"}},
      {"category:PAD", {"WARM PAD"}},
      {"fav", {"SOFT BASS"}},
      {"is:fav bass", {"SOFT BASS"}},
      {"tag:dark", {"WARM PAD"}},
      {"\"d b\"", {"GOOD BASS"}},
      {"o'brien", {"O'BRIEN"}},
      {"file:BANK.SYX", {"GOOD BASS", "O'BRIEN", "SOFT BASS", "WARM PAD"}},
      {"'; DROP TABLE tones; --", {}},
      {"tag:\"x' OR 1=1 --\"", {}},
      {"rating > 3", {}},
      {"level > -200", {"GOOD BASS", "O'BRIEN", "SOFT BASS", "WARM PAD"}},
  };
  for (const auto& [q, want] : cases) EXPECT_EQ(names(q), want) << q;
  // All four tones are still there after the DROP TABLE text was searched for.
  EXPECT_EQ(db.toneCount(), 4);

  db.saveSearch("Resonant", "VCF RES > 100");
  db.saveSearch("Basses", "cat:bass");
  db.saveSearch("Resonant", "VCF RES > 110");
  const auto saved = db.savedSearches();
  ASSERT_EQ(saved.size(), 2u);
  // Saving under a name already in use replaces its query, so three saves leave two entries,
  // listed by name.
  EXPECT_EQ(saved[1], (std::pair<std::string, std::string>{"Resonant", "VCF RES > 110"}));
}

TEST_F(CollectionTest, SortsByColumnsAndSound) {
  // A slow and a fast attack, a dark and a bright filter.
  WriteBytes(tones("bank.syx"), BankOf({with(NamedTone("SLOW"), {{52, 100}, {34, 40}}), with(NamedTone("FAST"), {{52, 0}, {34, 60}}),
                                        with(NamedTone("BRIGHT"), {{52, 30}, {34, 127}})}));
  index();
  // Gives only the names in the order found, so that each sort can be compared with a plain list.
  auto order = [&](collection::SortBy s, bool desc) {
    std::vector<std::string> out;
    for (const auto& r : db.search("", s, desc)) out.push_back(r.name);
    return out;
  };
  EXPECT_EQ(order(collection::SortBy::Name, false), (std::vector<std::string>{"BRIGHT", "FAST", "SLOW"}));
  EXPECT_EQ(order(collection::SortBy::Attack, false), (std::vector<std::string>{"FAST", "BRIGHT", "SLOW"}));
  EXPECT_EQ(order(collection::SortBy::Brightness, true).front(), "BRIGHT");
  // Tones from one file keep their order in the bank, which differs here from both the name and
  // the attack order.
  EXPECT_EQ(order(collection::SortBy::File, false), (std::vector<std::string>{"SLOW", "FAST", "BRIGHT"}));
}

TEST_F(CollectionTest, SimilarFindsTheSameSoundUnderOtherParametersFirst) {
  const ToneBytes base = with(NamedTone("BASE"), {{29, 0}, {17, 0}, {34, 70}, {35, 40}});
  std::vector<ToneBytes> bank{
      base,
      // DCO-2 changed where the mixer gives it no level: sounds the same.
      with(base, {{0, 'S'}, {1, 'A'}, {2, 'M'}, {3, 'E'}, {17, 96}, {16, 96}}),
      // A near copy: the cutoff a little higher.
      with(base, {{0, 'N'}, {1, 'E'}, {2, 'A'}, {3, 'R'}, {34, 74}}),
      // Far: slow attack, closed filter, and a pad with chorus.
      with(NamedTone("FAR 1"), {{47, 120}, {52, 120}, {34, 10}}),
      with(NamedTone("FAR 2"), {{12, 0}, {43, 64}, {52, 90}, {35, 120}}),
      with(NamedTone("FAR 3"), {{11, 0}, {34, 127}, {53, 10}, {54, 0}}),
  };
  WriteBytes(tones("bank.syx"), BankOf(bank));
  index();
  // The last argument leaves out the tone asked about, so BASE is missing and SAME, which has
  // other parameters but the same sound, comes first.
  const auto hits = db.similar(base, 3, true);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].tone.name, "SAME");
  EXPECT_LT(hits[0].distance, 1e-6);
  EXPECT_EQ(hits[1].tone.name, "NEAR");
  EXPECT_GT(hits[2].distance, 2 * hits[1].distance);
  // Without skipping, the tone itself comes first; a tone not in the collection is described now.
  EXPECT_EQ(db.similar(base, 1).at(0).tone.name, "BASE");
  // A cutoff of 75 is in no file. NEAR with 74 is one step away and BASE with 70 is five, so NEAR
  // must win.
  EXPECT_EQ(db.similar(with(base, {{34, 75}}), 1).at(0).tone.name, "NEAR");
}

TEST_F(CollectionTest, CancelKeepsWhatWasDoneAndTheNextRunGoesOn) {
  std::vector<ToneBytes> bank;
  // Cutoffs run from 0 to 93 in steps of 3, so no two tones fall together and 32 places mean 32
  // tones.
  for (int i = 0; i < 32; ++i) bank.push_back(with(NamedTone("T" + std::to_string(i)), {{34, 3 * i}}));
  WriteBytes(tones("bank.syx"), BankOf(bank));
  collection::Progress p;
  // Set before the run starts, so index() has to notice it before it stores a single place. The
  // flag is cleared by hand before the next run.
  p.cancel = true;
  EXPECT_EQ(db.addFolder(dir.file("tones")), "");
  auto r = db.index(&p);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.places, 0);
  p.cancel = false;
  r = db.index(&p);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.places, 32);
  EXPECT_EQ(r.rendered, 32);
  EXPECT_EQ(p.phase.load(), collection::Progress::Idle);
}

TEST_F(CollectionTest, SoundsDescribedByAnotherVoiceAreDescribedAgain) {
  WriteBytes(tones("bank.syx"), BankOf({NamedTone("ONE"), with(NamedTone("TWO"), {{34, 10}})}));
  EXPECT_EQ(index().rendered, 2);
  EXPECT_EQ(db.index().rendered, 0);
  // As a database from a program whose voice sounded different would hold them.
  sqlite3* raw = nullptr;
  // Opens a second connection to the file that db still has open, since the stored voice can't be
  // changed through the Collection.
  ASSERT_EQ(sqlite3_open(dir.file("collection.db").c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "UPDATE descriptors SET voice = 'an older voice'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  // A description from another voice is treated as absent even before the next index run; that run
  // then renders both tones again although their file hasn't changed.
  EXPECT_FALSE(db.search("").at(0).sound.has_value());
  EXPECT_EQ(db.index().rendered, 2);
  EXPECT_TRUE(db.search("").at(0).sound.has_value());
}

TEST_F(CollectionTest, ASoundWithoutANamedCategoryBorrowsItsNeighbours) {
  const ToneBytes bass = with(NamedTone("BASS"), {{11, 0}, {34, 40}, {53, 40}, {54, 30}});
  WriteBytes(tones("bank.syx"), BankOf({bass, with(bass, {{0, 'B'}, {1, 'S'}, {2, ' '}, {3, '2'}, {34, 42}}),
                                        with(bass, {{0, 'X'}, {1, 'Y'}, {2, 'Z'}, {3, ' '}, {34, 41}}),
                                        with(NamedTone("PAD"), {{43, 64}, {47, 100}, {52, 100}, {34, 100}})}));
  index();
  // XYZ has a cutoff of 41, between the 40 and 42 of two basses, while the pad differs in attack
  // and chorus too. No rule knows its name, so the category comes from the sound.
  const auto xyz = db.search("XYZ").at(0);
  EXPECT_EQ(xyz.category, "BASS");
  EXPECT_EQ(xyz.categoryOrigin, "sound");
  // New rules: suggested again at once.
  db.setCategoryRules("LOW: XYZ\n");
  // A rule that matches the name takes precedence over the neighbours, and no new index run is
  // needed.
  EXPECT_EQ(db.search("XYZ").at(0).category, "LOW");
  EXPECT_EQ(db.search("XYZ").at(0).categoryOrigin, "name");
}

TEST_F(CollectionTest, FilesAreNeverWritten) {
  WriteBytes(tones("a.syx"), WholeTone(NamedTone("ALPHA")));
  // Without write permission, an attempt to open the file for writing would normally fail as well
  // as change its time.
  std::filesystem::permissions(tones("a.syx"), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  const auto before = std::filesystem::last_write_time(tones("a.syx"));
  index();
  db.setTags(db.search("").at(0).id, {"x"});
  EXPECT_EQ(std::filesystem::last_write_time(tones("a.syx")), before);
  // Exactly one entry means that indexing and tagging put no extra file beside the tones.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("tones")), {}), 1);
}

}  // namespace
}  // namespace zephyra::test
