// The windows that make tones, on a headless host: what Mutate, Breed and Morph leave in the
// Editor and send, the backup they keep for Undo, the morph slider's paced sending, the guided
// search's generations and takes, and the History's entries and returns.
#include <gtest/gtest.h>

#include <algorithm>

#include "generate/generate_window.h"
#include "generate/history_window.h"
#include "generate/search_window.h"
#include "shell/menu_wiring.h"
#include "shell/generate_windows.h"
#include "shell/main_window.h"
#include "dialogs/random_tone.h"
#include "shell/settings.h"
#include "dialogs/tone_files.h"
#include "test_support.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

class GenerateTest : public ProgramTest {
 protected:
  GenerateTest() {
    p().midi.MidiEnabled = 1;
    p().midi.AutoSend = 1;
    p().main = std::make_unique<MainWindow>(p());
    WireToneFileMenus(p());
    WireGenerateMenus(p());
    NewTone(p());
    SetupHeaders(p());
    // A tone with something in every level, as a real one.
    ToneArray t = p().tone.ToneData;
    for (int i = 10; i < ToneSize; ++i) t[at(i)] = static_cast<std::uint8_t>((i * 29) % 128);
    t = WithToneName(t, "START");
    ApplyWholeTone(p(), &t, {}, {.history = "Start"});
    p().tone.ToneSaved = true;
    midi().clear();
  }
  // The whole-tone messages sent since the last clear.
  std::vector<Bytes> wholeTones() {
    std::vector<Bytes> out;
    for (const Bytes& m : midi().messages())
      if (m.size() >= 67 && m[2] == 0x35) out.push_back(m);
    return out;
  }
  std::vector<Bytes> paramMessages() {
    std::vector<Bytes> out;
    for (const Bytes& m : midi().messages())
      if (m.size() == 10 && m[2] == 0x36 && m[5] == 0x20) out.push_back(m);
    return out;
  }
  ToneArray tone() const { return program->tone.ToneData; }
};

TEST_F(GenerateTest, MutateIsTakenHeardAndUndone) {
  const ToneArray before = tone();
  p().generateSettings.amountPercent = 30;
  p().generateSettings.locked[static_cast<std::size_t>(ToneSection::Vcf)] = true;
  p().main->Menu_Tone_Mutate.onClick();

  const ToneArray now = tone();
  EXPECT_NE(now, before);
  for (int i = 0; i < ToneSize; ++i) {
    if (ParamSections[at(i)] == ToneSection::Vcf || GeneKindOf(i) == GeneKind::Kept) {
      EXPECT_EQ(now[at(i)], before[at(i)]) << i;
    }
    if (GeneKindOf(i) == GeneKind::Level) {
      EXPECT_LE(std::abs(now[at(i)] - before[at(i)]), 38) << i;
    }
  }
  EXPECT_EQ(p().tone.ToneName, "START");
  const auto sent = wholeTones();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Bytes(sent[0].begin() + 7, sent[0].begin() + 66), Bytes(now.begin(), now.end()));
  EXPECT_FALSE(p().tone.ToneSaved);
  EXPECT_TRUE(p().main->Menu_Edit_Undo.enabled);
  EXPECT_EQ(p().tone.history.entries().back().what, "Mutate 30 %");

  // A second mutation of the changed tone keeps the first one as the backup.
  p().main->Menu_Tone_Mutate.onClick();
  UndoTone(p());
  EXPECT_EQ(tone(), now);
}

TEST_F(GenerateTest, BreedFromCurrentTonesAndMorphFollowsTheSliderPaced) {
  Menu_Tone_Generate_Click(p());
  ASSERT_TRUE(p().generateWindow);
  GenerateWindow& w = *p().generateWindow;
  const ToneArray a = tone();
  w.AddCurrent();
  w.SetA();
  Menu_Tone_Random_Click(p());
  const ToneArray b = tone();
  w.AddCurrent();
  w.SetB();
  ASSERT_EQ(w.parents().size(), 2u);
  midi().clear();
  w.Breed();
  for (int i = 0; i < ToneSize; ++i)
    if (GeneKindOf(i) == GeneKind::Level) {
      EXPECT_GE(tone()[at(i)], std::min(a[at(i)], b[at(i)])) << i;
      EXPECT_LE(tone()[at(i)], std::max(a[at(i)], b[at(i)])) << i;
    }
  EXPECT_EQ(wholeTones().size(), 1u);
  EXPECT_EQ(p().tone.history.entries().back().what, "Breed 2 parents");

  // Dragging: the Editor shows each position at once, parameter messages follow at most once a
  // period, the release takes the tone with one whole tone.
  midi().clear();
  const std::size_t entries = p().tone.history.entries().size();
  ui::MouseEvent m;
  m.button = ui::LeftButton;
  m.x = GenerateWindow::GrooveLeft;
  w.Gen_Morph.onMouseDown(m);
  EXPECT_EQ(tone(), a);
  for (int k = 1; k <= 10; ++k) {
    m.x = GenerateWindow::GrooveLeft + k * GenerateWindow::GrooveWidth / 20;
    w.Gen_Morph.onMouseMove(m);
    host.advance(10);
  }
  EXPECT_EQ(tone(), MorphTones(a, b, 0.5));
  EXPECT_TRUE(wholeTones().empty());
  EXPECT_FALSE(paramMessages().empty());
  host.advance(100);
  EXPECT_EQ(p().tone.history.entries().size(), entries);  // nothing taken while dragging
  w.Gen_Morph.onMouseUp(m);
  EXPECT_EQ(tone(), MorphTones(a, b, 0.5));
  EXPECT_EQ(wholeTones().size(), 1u);
  EXPECT_EQ(p().tone.history.entries().back().what, "Morph 50 %");
  EXPECT_EQ(w.morphPosition(), 500);
}

TEST_F(GenerateTest, MorphSendsAtMostOneRoundPerPeriod) {
  Menu_Tone_Generate_Click(p());
  GenerateWindow& w = *p().generateWindow;
  w.SetA();
  Menu_Tone_Random_Click(p());
  w.SetB();
  midi().clear();
  // Twenty moves within 20 ms: the first goes out at once, the rest waits for the period.
  for (int k = 1; k <= 20; ++k) {
    w.MorphTo(k * 40, false);
    host.advance(1);
  }
  const std::size_t early = paramMessages().size();
  host.advance(PacedToneFollower::PeriodMs + 5);
  const auto all = paramMessages();
  EXPECT_GT(all.size(), early);
  // What was sent last for each parameter is the Editor's value now.
  for (const Bytes& msg : all) {
    const int index = msg[7];
    int lastValue = -1;
    for (const Bytes& m2 : all)
      if (m2[7] == index) lastValue = m2[8];
    EXPECT_EQ(lastValue, tone()[at(index)] & 0x7F) << index;
  }
  // Never more than two rounds for 20 moves inside one period and a bit.
  std::vector<int> perParam(ToneSize, 0);
  for (const Bytes& msg : all) ++perParam[msg[7]];
  for (int n : perParam) EXPECT_LE(n, 2);
}

TEST_F(GenerateTest, GuidedSearchAuditionsKeepsAndTakes) {
  const ToneArray start = tone();
  Menu_Tone_Search_Click(p());
  ASSERT_TRUE(p().searchWindow);
  SearchWindow& s = *p().searchWindow;
  EXPECT_EQ(s.cells(), 9);
  ASSERT_EQ(s.candidates().size(), 9u);
  EXPECT_FALSE(s.Srch_Cell[9]->visible);

  // A click loads the candidate and plays the check note until the release.
  midi().clear();
  ui::MouseEvent m;
  m.button = ui::LeftButton;
  s.Srch_Cell[4]->onMouseDown(m);
  EXPECT_EQ(tone(), s.candidates()[4]);
  ASSERT_EQ(wholeTones().size(), 1u);
  const auto msgs = midi().messages();
  EXPECT_EQ(msgs.back()[0] & 0xF0, 0x90);  // the note
  s.Srch_Cell[4]->onMouseUp(m);
  const Bytes off = midi().messages().back();
  EXPECT_EQ(off[0] & 0xF0, 0x90);
  EXPECT_EQ(off[1], msgs.back()[1]);
  EXPECT_EQ(off[2], 0);  // the check note ends, nothing else
  EXPECT_EQ(p().tone.history.entries().back().what, "Start");  // listening enters nothing

  // A note held on the Keyboard window sounds the candidates itself: no check note.
  p().play.down[48] = true;
  midi().clear();
  s.Srch_Cell[3]->onMouseDown(m);
  s.Srch_Cell[3]->onMouseUp(m);
  ASSERT_EQ(midi().messages().size(), 1u);  // the whole tone only
  p().play.down[48] = false;
  EXPECT_TRUE(p().tone.ToneSaved);

  // Two kept: they stay in the next generation, the others are new.
  s.ToggleKeep(2);
  s.ToggleKeep(7);
  const ToneArray k2 = s.candidates()[2], k7 = s.candidates()[7];
  const auto old = s.candidates();
  s.NextGeneration();
  EXPECT_EQ(s.generation(), 2);
  EXPECT_EQ(s.candidates()[0], k2);
  EXPECT_EQ(s.candidates()[1], k7);
  EXPECT_TRUE(s.kept(0));
  EXPECT_TRUE(s.kept(1));
  EXPECT_FALSE(s.kept(2));
  for (std::size_t k = 2; k < 9; ++k) EXPECT_EQ(std::count(old.begin(), old.end(), s.candidates()[k]), 0) << k;

  s.SetGridSize(16);
  EXPECT_EQ(s.candidates().size(), 16u);
  EXPECT_EQ(s.candidates()[0], k2);
  EXPECT_TRUE(s.Srch_Cell[15]->visible);

  // Take: the candidate is the current tone, Undo gives the tone from before listening.
  s.Audition(5);
  s.Release();
  const ToneArray chosen = s.candidates()[5];
  s.Take();
  EXPECT_EQ(tone(), chosen);
  EXPECT_FALSE(p().tone.ToneSaved);
  EXPECT_EQ(p().tone.history.entries().back().what, "Search 2.6");
  UndoTone(p());
  EXPECT_EQ(tone(), start);
}

TEST_F(GenerateTest, ClosingTheSearchPutsBackTheToneListenedAway) {
  const ToneArray start = tone();
  Menu_Tone_Search_Click(p());
  SearchWindow& s = *p().searchWindow;
  s.Audition(1);
  s.Release();
  ASSERT_NE(tone(), start);
  p().ui().close(s);
  EXPECT_EQ(tone(), start);
  EXPECT_TRUE(p().tone.ToneSaved);
}

TEST_F(GenerateTest, HistoryHasEveryChangeAndRunOfEditsAndBringsAnyBack) {
  auto& h = p().tone.history;
  const ToneArray start = tone();
  Menu_Tone_Random_Click(p());
  const ToneArray random = tone();
  // A run of edits: one entry that follows them; a pause ends it.
  SetToneParam(p(), 10, 34);
  host.advance(200);
  SetToneParam(p(), 20, 34);
  SetToneParam(p(), 5, 35);
  const ToneArray edited = tone();
  host.advance(ToneHistory::RunPauseMs + 1);
  SetToneParam(p(), 99, 41);
  UndoTone(p());

  std::vector<std::string> rows;
  for (const HistoryEntry& e : h.entries()) rows.push_back(HistoryWindow::RowText(e));
  ASSERT_GE(rows.size(), 5u);
  const std::size_t n = rows.size();
  EXPECT_NE(rows[n - 4].find("Random"), std::string::npos) << rows[n - 4];
  EXPECT_NE(rows[n - 3].find("Edits VCF CUTOFF FREQ +1"), std::string::npos) << rows[n - 3];
  EXPECT_NE(rows[n - 2].find("Edit VCA LEVEL"), std::string::npos) << rows[n - 2];
  EXPECT_NE(rows[n - 1].find("Undo"), std::string::npos) << rows[n - 1];
  EXPECT_EQ(h.entries()[n - 3].tone, edited);

  // A click on an entry brings its state back at once (sent); clicking on through the list
  // leaves one "Back to" entry.
  Menu_Edit_History_Click(p());
  ASSERT_TRUE(p().historyWindow);
  HistoryWindow& w = *p().historyWindow;
  ASSERT_EQ(w.rowNumbers().size(), n);
  midi().clear();
  w.Hist_List.listIndex = static_cast<int>(n - 4);
  w.Hist_List.onClick();
  EXPECT_EQ(tone(), random);
  EXPECT_EQ(wholeTones().size(), 1u);
  EXPECT_EQ(w.Hist_List.listIndex, static_cast<int>(n - 4));
  w.Hist_List.listIndex = static_cast<int>(n - 3);
  w.Hist_List.onClick();
  EXPECT_EQ(tone(), edited);
  ASSERT_EQ(h.entries().size(), n + 1);
  EXPECT_EQ(h.entries().back().what, "Back to " + std::to_string(w.rowNumbers()[n - 3]));
  // Undo gives back the state before the return.
  UndoTone(p());
  EXPECT_EQ(tone(), random);
  // The very first state is there too.
  w.Hist_List.listIndex = 0;
  w.Hist_List.onClick();
  EXPECT_EQ(tone(), start);
}

TEST_F(GenerateTest, TheChoicesAreKeptInTheSettings) {
  SettingsPath(p());
  p().generateSettings.amountPercent = 35;
  p().generateSettings.locked[static_cast<std::size_t>(ToneSection::Vcf)] = true;
  p().generateSettings.locked[static_cast<std::size_t>(ToneSection::Env2)] = true;
  p().generateSettings.whole[static_cast<std::size_t>(ToneSection::Dco1)] = true;
  WriteGenerateSettings(p(), p().generateSettings);
  EXPECT_EQ(ReadSetting(p(), "Generate", "Lock", "?"), "vcf,env2");
  EXPECT_EQ(ReadSetting(p(), "Generate", "Whole", "?"), "dco1");
  p().generateSettings = GenerateSettings{};
  ReadGenerateSettings(p(), p().generateSettings);
  EXPECT_EQ(p().generateSettings.amountPercent, 35);
  EXPECT_TRUE(Contains(p().generateSettings.locked, ToneSection::Vcf));
  EXPECT_TRUE(Contains(p().generateSettings.locked, ToneSection::Env2));
  EXPECT_FALSE(Contains(p().generateSettings.locked, ToneSection::Dco1));
  EXPECT_TRUE(Contains(p().generateSettings.whole, ToneSection::Dco1));
  // A file edited by hand: an amount out of range is brought in, unknown names are passed over.
  WriteSetting(p(), "Generate", "Amount", "250");
  WriteSetting(p(), "Generate", "Lock", " LFO , dco3,,chorus");
  ReadGenerateSettings(p(), p().generateSettings);
  EXPECT_EQ(p().generateSettings.amountPercent, 100);
  SectionSet expected{};
  expected[static_cast<std::size_t>(ToneSection::Lfo)] = true;
  expected[static_cast<std::size_t>(ToneSection::Chorus)] = true;
  EXPECT_EQ(p().generateSettings.locked, expected);
}

TEST(ToneHistoryLimit, OldEntriesDropOut) {
  ToneHistory h;
  ToneHistory::Tone t{};
  ToneHistory::Patch patch{};
  for (std::size_t k = 0; k < ToneHistory::Limit + 20; ++k) h.recordWhole("x", t, patch);
  EXPECT_EQ(h.entries().size(), ToneHistory::Limit);
  EXPECT_EQ(h.entries().front().number, 21);
  EXPECT_EQ(h.find(3), nullptr);
}

}  // namespace
}  // namespace zephyra::test
