// The desktop's request to end (SIGTERM, SIGINT): every box and dialog closes as Cancel, nothing
// is asked, the unsaved tone, patches and sequence go to the recovery file, the settings are
// written, All Notes Off goes out and the ports close. The next start offers the changes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialogs/file_syx.h"
#include "dialogs/input_dlg.h"
#include "dialogs/recovery.h"
#include "dialogs/tone_files.h"
#include "dialogs/tone_menus.h"
#include "editor/editor.h"
#include "library/library_window.h"
#include "midi/midi_in.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "test_support.h"

namespace zephyra::test {
namespace {

using platform::MsgAnswer;
using Op = platform::LoopbackMidi::Op;

std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class TerminateTest : public ProgramTest {
 protected:
  std::string ini() const { return tmp.file("ZEPHYRA.INI"); }
  std::string recovery() const { return tmp.file("ZEPHYRA.RECOVERY"); }
  void start(const std::string& extra = {}) {
    std::ofstream(ini()) << "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n" << extra;
    ASSERT_TRUE(Startup(p()));
    midi().clear();
  }
  // Unsaved changes: a tone value, a patch value and a sequence cell.
  void change() {
    ui::KeyEvent k;
    k.keyCode = ui::keys::Home;
    p().editor->VCF_Res.onKeyDown(k);
    ASSERT_FALSE(p().tone.ToneSaved);
    p().tone.PatchData[3] = 5;
    p().seq.SeqCells[7] = 1;
    p().seq.SequenceSaved = false;
  }
};

TEST_F(TerminateTest, ABoxUpClosesAsCancelAndTheQuietShutDownKeepsEverything) {
  start("[Main Window]\nZoom=100\nWidth=700\n");
  change();
  const auto tone = p().tone.ToneData;
  std::filesystem::copy_file(fixture("tones/bright.syx"), tmp.file("mine.syx"));
  p().tone.CurrentToneFile = tmp.file("mine.syx");
  midi().clear();

  // The request comes while the close's first question is up: it answers Cancel and the second
  // question is never shown.
  host.terminateAtBox("Save actual TONE first?");
  EXPECT_FALSE(RequestClose(p()));
  EXPECT_TRUE(host.terminating());
  ASSERT_EQ(host.boxes.size(), 1u);
  ASSERT_EQ(host.unshownBoxes.size(), 1u);
  EXPECT_EQ(host.unshownBoxes[0].text, "Save actual SEQUENCE first?");

  TerminateQuietly(p());
  EXPECT_EQ(host.boxes.size(), 1u);  // nothing more was shown
  EXPECT_FALSE(host.headlessUi().isShown(*p().main));
  // The settings are those of the session (the stored width came through).
  EXPECT_NE(readText(ini()).find("Width=700\n"), std::string::npos);
  EXPECT_EQ(midi().messages().back(), (Bytes{0xB0, 123, 0}));
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  EXPECT_FALSE(midi().inputOpen());

  // The recovery file holds the changes, and a fresh program takes them back.
  ASSERT_TRUE(std::filesystem::exists(recovery()));
  const std::string text = readText(recovery());
  EXPECT_NE(text.find("File=" + tmp.file("mine.syx")), std::string::npos) << text;
  Program next(host);
  next.main = std::make_unique<MainWindow>(next);
  EXPECT_TRUE(RestoreRecovery(next, text));
  EXPECT_EQ(next.tone.ToneData, tone);
  EXPECT_EQ(next.tone.PatchData[3], 5);
  EXPECT_EQ(next.seq.SeqCells[7], 1);
  EXPECT_FALSE(next.tone.ToneSaved);
  EXPECT_FALSE(next.seq.SequenceSaved);
  EXPECT_EQ(next.tone.CurrentToneFile, tmp.file("mine.syx"));

  TerminateQuietly(p());  // a second time: nothing happens
  EXPECT_EQ(host.boxes.size(), 1u);
}

TEST_F(TerminateTest, NothingUnsavedLeavesNoRecoveryFile) {
  start();
  host.requestTerminate();
  TerminateQuietly(p());
  EXPECT_FALSE(std::filesystem::exists(recovery()));
  EXPECT_NE(readText(ini()).find("[Main Window]"), std::string::npos);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(host.unshownBoxes.empty());
}

// A Yes/No box that the request ends answers neither: the action that asked does not go ahead,
// and the edit goes to the recovery file.
TEST_F(TerminateTest, AYesNoBoxEndedByTheRequestCancelsItsAction) {
  start();
  change();
  const auto mine = p().tone.ToneData;
  host.terminateAtBox("Save actual TONE first?");
  Menu_File_New_Click(p());
  EXPECT_EQ(p().tone.ToneData, mine);
  EXPECT_FALSE(p().tone.ToneSaved);
  // Receive asks the same question (now without showing it): it does not start.
  Menu_Tone_Receive_Click(p());
  EXPECT_FALSE(p().midi.ReceiveMode);
  EXPECT_FALSE(p().tone.ToneSaved);

  TerminateQuietly(p());
  Program next(host);
  next.main = std::make_unique<MainWindow>(next);
  ASSERT_TRUE(RestoreRecovery(next, readText(recovery())));
  EXPECT_EQ(next.tone.ToneData, mine);
}

// A request that arrives while a dialog waits ends the dialog as its Cancel: the tone it previews
// is not the one kept, and a wait for an answer ends.
TEST_F(TerminateTest, DialogsCloseAsCancelAndTheirWaitsEnd) {
  start();
  change();
  const auto mine = p().tone.ToneData;
  ShowToneDialog(p());
  ASSERT_TRUE(p().fileSyx && p().fileSyx->visible);
  p().tone.ToneData[20] = 99;  // what a preview puts into the tone
  host.requestTerminate();
  EXPECT_FALSE(p().fileSyx && p().fileSyx->visible);
  EXPECT_TRUE(p().shell.ActiveDialog.empty());
  EXPECT_EQ(p().tone.ToneData, mine);

  // An input box opened meanwhile ends at the next event, as Cancel.
  host.script([] {});
  EXPECT_EQ(InputText(p(), "Name?", "Zephyra", "typed"), "");
  EXPECT_FALSE(p().inputDlg);

  TerminateQuietly(p());
  Program next(host);
  next.main = std::make_unique<MainWindow>(next);
  ASSERT_TRUE(RestoreRecovery(next, readText(recovery())));
  EXPECT_EQ(next.tone.ToneData, mine);
}

TEST_F(TerminateTest, ARequestDuringTheStartUpBoxEndsItAndKeepsTheSettings) {
  midi().outNames.clear();  // "No MIDI output device installed. MIDI functions disabled"
  std::ofstream(ini()) << "[Main Window]\nZoom=100\nWidth=650\n[MIDI]\nAutoplay=0\n";
  host.terminateAtBox("No MIDI output device installed. MIDI functions disabled");
  ASSERT_TRUE(Startup(p()));
  EXPECT_TRUE(host.terminating());
  TerminateQuietly(p());
  EXPECT_EQ(host.boxes.size(), 1u);
  const std::string written = readText(ini());
  EXPECT_NE(written.find("Width=650\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Autoplay=0\n"), std::string::npos) << written;
}

// ---- the next start -----------------------------------------------------------------------------

class RecoveryStartTest : public TerminateTest {
 protected:
  // A recovery file as a quiet shut-down leaves it.
  std::string leaveRecovery() {
    start();
    change();
    p().tone.ToneData[0] = 'Z';
    const std::string text = ComposeRecovery(p());
    std::ofstream(recovery(), std::ios::binary) << text;
    p().tone.ToneSaved = p().seq.SequenceSaved = true;
    EXPECT_TRUE(RequestClose(p()));
    program = std::make_unique<Program>(host);
    host.boxes.clear();
    return text;
  }
};

TEST_F(RecoveryStartTest, YesRestoresTheChangesAsUnsavedAndTheFileGoes) {
  leaveRecovery();
  host.expectBox(MsgAnswer::Yes, RecoveryQuestion);
  start();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].buttons, platform::MsgButtons::YesNo);
  EXPECT_EQ(host.boxes[0].icon, platform::MsgIcon::Question);
  EXPECT_EQ(p().tone.ToneData[0], 'Z');
  EXPECT_EQ(p().tone.PatchData[3], 5);
  EXPECT_EQ(p().seq.SeqCells[7], 1);
  EXPECT_FALSE(p().tone.ToneSaved);
  EXPECT_FALSE(p().seq.SequenceSaved);
  EXPECT_EQ(p().editor->Tone_Name.text.substr(0, 1), "Z");
  EXPECT_FALSE(std::filesystem::exists(recovery()));

  // They are unsaved: closing asks about them again.
  host.expectBox(MsgAnswer::No, "Save actual TONE first?");
  host.expectBox(MsgAnswer::No, "Save actual SEQUENCE first?");
  EXPECT_TRUE(RequestClose(p()));
}

TEST_F(RecoveryStartTest, NoGivesThemUpAndTheFileGoes) {
  leaveRecovery();
  host.expectBox(MsgAnswer::No, RecoveryQuestion);
  start();
  EXPECT_NE(p().tone.ToneData[0], 'Z');
  EXPECT_TRUE(p().tone.ToneSaved);
  EXPECT_TRUE(p().seq.SequenceSaved);
  EXPECT_FALSE(std::filesystem::exists(recovery()));
}

TEST_F(RecoveryStartTest, AQuestionEndedByTheDesktopKeepsTheFileForTheNextStart) {
  const std::string text = leaveRecovery();
  host.terminateAtBox(RecoveryQuestion);
  start();
  TerminateQuietly(p());
  EXPECT_EQ(readText(recovery()), text);
}

// The recovery keeps the user's tone: not a slot the Library plays for listening, and with its
// file; the Library's own unsaved edits come back too, in a Library window.
TEST_F(TerminateTest, TheUsersToneAndTheLibrarysEditsAreKept) {
  start();
  const std::string bass = tmp.file("good-bass.syx"), bank = tmp.file("bank.syx");
  std::filesystem::copy_file(fixture("tones/good-bass.syx"), bass);
  std::filesystem::copy_file(fixture("tones/bank-rom0.syx"), bank);
  ASSERT_TRUE(LoadToneFile(p(), bass, "Open"));
  change();
  const auto mine = p().tone.ToneData;
  const auto myPatch = p().tone.PatchData;

  p().main->Menu_Windows_Library.onClick();
  LibraryWindow& w = *p().library;
  ASSERT_TRUE(w.openPath(bank));
  w.library().rename(4, "mine");
  w.selectSlot(1);  // listened to: the Editor shows slot 2
  ASSERT_NE(p().tone.ToneData, mine);
  const auto slots = w.library().slots();

  TerminateQuietly(p());
  const std::string text = readText(recovery());
  Program next(host);
  next.main = std::make_unique<MainWindow>(next);
  next.midi.AutoSend = 0;
  ASSERT_TRUE(RestoreRecovery(next, text));
  EXPECT_EQ(next.tone.ToneData, mine) << text;
  EXPECT_EQ(next.tone.PatchData, myPatch);
  EXPECT_EQ(next.tone.CurrentToneFile, bass);
  EXPECT_FALSE(next.tone.ToneSaved);
  ASSERT_TRUE(next.library && next.library->visible);
  const Library& lib = next.library->library();
  EXPECT_EQ(lib.slots(), slots);
  EXPECT_EQ(lib.name(4), "MINE");
  EXPECT_EQ(lib.path(), bank);
  EXPECT_EQ(lib.kind(), LibraryKind::Bank);
  EXPECT_TRUE(lib.changed());
  EXPECT_EQ(next.library->caption, "Library - BANK.SYX *");
}

TEST_F(TerminateTest, ARestoredFileNameMustBeAToneFileThatIsThere) {
  start();
  change();
  std::filesystem::copy_file(fixture("tones/bright.syx"), tmp.file("mine.syx"));
  struct Case {
    std::string file;
    bool kept;
  };
  for (const Case& c : {Case{tmp.file("mine.syx"), true}, Case{ini(), false}, Case{tmp.file("gone.syx"), false},
                        Case{tmp.path(), false}, Case{"/dev/zero", false}}) {
    p().tone.CurrentToneFile = c.file;
    Program next(host);
    next.main = std::make_unique<MainWindow>(next);
    next.midi.AutoSend = 0;
    ASSERT_TRUE(RestoreRecovery(next, ComposeRecovery(p()))) << c.file;
    EXPECT_EQ(next.tone.CurrentToneFile, c.kept ? c.file : "") << c.file;
    EXPECT_FALSE(next.tone.ToneSaved);
  }
}

class RecoveryDamagedTest : public TerminateTest {};

TEST_F(RecoveryDamagedTest, AFileCutShortIsSaidAndKeptAside) {
  start();
  change();
  const std::string text = ComposeRecovery(p());
  p().tone.ToneSaved = p().seq.SequenceSaved = true;
  ASSERT_TRUE(RequestClose(p()));
  struct Case {
    std::string text;
    bool restored;
  };
  // Cut inside the sequence (the tone before it reads), cut inside the tone, nothing of use.
  const auto seqAt = text.find("[Sequence]");
  ASSERT_NE(seqAt, std::string::npos);
  for (const Case& c : {Case{text.substr(0, seqAt + 30), true}, Case{text.substr(0, 40), false},
                        Case{"\x01\x02garbage", false}}) {
    program = std::make_unique<Program>(host);
    host.boxes.clear();
    std::ofstream(recovery(), std::ios::binary | std::ios::trunc) << c.text;
    host.expectBox(MsgAnswer::Yes, RecoveryQuestion);
    host.expectBox(MsgAnswer::OK);
    start();
    ASSERT_EQ(host.boxes.size(), 2u) << c.text;
    EXPECT_NE(host.boxes[1].text.find(recovery() + ".damaged"), std::string::npos) << host.boxes[1].text;
    EXPECT_NE(host.boxes[1].text.find(c.restored ? "could not be read in full" : "nothing was restored"),
              std::string::npos)
        << host.boxes[1].text;
    EXPECT_EQ(p().tone.ToneSaved, !c.restored);
    EXPECT_FALSE(std::filesystem::exists(recovery()));
    EXPECT_EQ(readText(recovery() + ".damaged"), c.text);
    p().tone.ToneSaved = p().seq.SequenceSaved = true;
    ASSERT_TRUE(RequestClose(p()));
  }
}

TEST(RecoveryText, DamagedPartsAreNotTaken) {
  platform::HeadlessHost host;
  Program p(host);
  const auto before = p.tone.ToneData;
  for (const std::string& text : {std::string(), std::string("[Tone]\nValues=00\n"),
                                  "[Tone]\nValues=" + std::string(118, 'G') + "\n",
                                  "[Sequence]\nData=" + std::string(220, '0') + "\n",  // no signature
                                  std::string("\xff\xfe[Tone\n=\n")}) {
    EXPECT_FALSE(RestoreRecovery(p, text)) << text;
    EXPECT_EQ(p.tone.ToneData, before);
    EXPECT_TRUE(p.tone.ToneSaved);
    EXPECT_TRUE(p.seq.SequenceSaved);
  }
}

}  // namespace
}  // namespace zephyra::test
