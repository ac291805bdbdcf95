// The Library window in the program: Windows > Library..., slots heard through the Editor and
// the output, Escape and Enter, the tone file dialog's path-only modes, dialog mode, the bank
// sent through the output, and the question before the program ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dialogs/file_syx.h"
#include "dialogs/midi_setup.h"
#include "dialogs/tone_files.h"
#include "editor/editor.h"
#include "library/library_window.h"
#include "shell/library_links.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "test_support.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

namespace fs = std::filesystem;
using platform::MsgAnswer;

Bytes readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

class LibraryShellTest : public ProgramTest {
 protected:
  void SetUp() override {
    std::ofstream(tmp.file("ZEPHYRA.INI")) << "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n";
    ASSERT_TRUE(Startup(p()));
    tones = tmp.file("Tones");
    fs::create_directories(tones);
    for (const char* f : {"bright.syx", "good-bass.syx", "bank-rom0.syx"})
      fs::copy_file(fixture(std::string("tones/") + f), tones + "/" + f);
    p().shell.ToneDir = tones;
    p().midi.AutoSend = 1;
    p().midi.AutoPlay = 1;
    p().shell.Soundcheck = 0;
    p().shell.SoundcheckNote = 48;
    p().shell.SoundcheckVelocity = 90;
    original = p().tone.ToneData;
  }
  void TearDown() override { EXPECT_EQ(host.pendingAnswers(), 0u) << "a scripted answer was not asked for"; }

  LibraryWindow& openLibrary() {
    p().main->Menu_Windows_Library.onClick();
    EXPECT_TRUE(p().library);
    return *p().library;
  }
  LibraryWindow& openBank() {
    LibraryWindow& w = openLibrary();
    EXPECT_TRUE(w.openPath(tones + "/bank-rom0.syx"));
    midi().clear();
    return w;
  }
  void key(ui::Form& f, int code) {
    ui::KeyEvent k;
    k.keyCode = code;
    f.onKeyDown(k);
  }
  // The tone values of slot `slot` of the bank file (each pair is 67 + 11 bytes).
  static Bytes bankValues(std::size_t slot) {
    const Bytes b = readAll(fixture("tones/bank-rom0.syx"));
    return Bytes(b.begin() + static_cast<long>(slot * 78 + 7), b.begin() + static_cast<long>(slot * 78 + 66));
  }
  static Bytes valuesOf(const Bytes& toneMessage) {
    return toneMessage.size() < 66 ? Bytes{} : Bytes(toneMessage.begin() + 7, toneMessage.begin() + 66);
  }
  Bytes wire() {
    Bytes all;
    for (const Bytes& b : sent()) all.insert(all.end(), b.begin(), b.end());
    return all;
  }
  std::vector<Bytes> sent() { return midi().messages(); }

  std::string tones;
  std::array<std::uint8_t, ToneSize> original{};
};

// MIDI switched off by a failure and back on in MIDI Setup: Send Bank is offered again at once.
TEST_F(LibraryShellTest, SendBankComesBackWhenMidiSetupSwitchesMidiOn) {
  LibraryWindow& w = openBank();
  p().midi.MidiEnabled = 0;  // as a failed send leaves it
  w.refreshView();
  ASSERT_FALSE(w.Lib_Send.enabled);
  ShowMidiSetup(p());
  ASSERT_TRUE(p().midiSetup);
  p().midiSetup->Enable.value = 1;
  p().midiSetup->Enable_Click();
  p().midiSetup->Cmd_Ok_Click();
  EXPECT_EQ(p().midi.MidiEnabled, 1);
  EXPECT_TRUE(w.Lib_Send.enabled);
}

// A comparison follows the Editor's tone: after Random and File > New, A is the tone the Editor has.
TEST_F(LibraryShellTest, TheComparisonFollowsTheEditorsTone) {
  LibraryWindow& w = openBank();
  p().tone.ToneSaved = true;
  w.selectSlot(3);
  key(w, ui::keys::Return);  // taken: the Editor has slot 4
  w.selectSlot(5);
  w.Compare();
  ASSERT_TRUE(w.comparing());
  Menu_File_New_Click(p());
  EXPECT_EQ(w.Label_Compare.caption.substr(0, 14), "A:  (current) ") << w.Label_Compare.caption;
  StoreToneName(p(), "fresh");
  ShowTone(p());
  EXPECT_EQ(w.Label_Compare.caption.rfind("A: FRESH (current)", 0), 0u) << w.Label_Compare.caption;
  EXPECT_EQ(w.Lib_Differences.items.front().rfind("NAME", 0), 0u);
}

TEST_F(LibraryShellTest, WindowsLibraryOpensOneToolWindowBesideTheMainWindow) {
  ui::MenuItem* item = p().main->findMenu("Menu_Windows_Library");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->caption, "&Library...");
  EXPECT_EQ(item->shortcut, "Ctrl+L");
  EXPECT_EQ(p().main->Menu_Windows.children.front(), item);

  LibraryWindow& w = openLibrary();
  EXPECT_TRUE(w.visible);
  EXPECT_EQ(w.caption, "Library");
  EXPECT_EQ(w.border, ui::Form::Border::FixedTool);
  EXPECT_EQ(w.mdiParent, nullptr);
  EXPECT_GT(w.left, p().main->left);  // beside it, inside the screen
  EXPECT_LE(w.left + w.width, host.screenW);
  EXPECT_TRUE(p().editor->enabled);  // the Editor stays usable beside it
  // A second click brings the same window forward.
  p().main->Menu_Windows_Library.onClick();
  EXPECT_EQ(p().library.get(), &w);

  // Closed, it goes once its close has ended; the menu makes a new one.
  ASSERT_TRUE(p().ui().close(w));
  host.runPosted();
  EXPECT_FALSE(p().library);
  openLibrary();
  EXPECT_TRUE(p().library->visible);
}

TEST_F(LibraryShellTest, ASlotHeardGoesIntoTheEditorAndOutAndEscapeBringsTheToneBack) {
  LibraryWindow& w = openBank();
  const std::string name3 = w.library().name(3);
  w.selectSlot(3);
  EXPECT_EQ(ToneNameOf(p().tone.ToneData), name3);
  EXPECT_EQ(p().editor->Tone_Name.text, name3);
  EXPECT_TRUE(p().tone.ToneSaved);  // only listened to: nothing to save
  // Sent as Tone > Send does it: the whole tone and the patch pairs.
  EXPECT_EQ(wire(), ComposeToneMessage(p()));
  EXPECT_EQ(valuesOf(wire()), bankValues(3));

  // Auto Play: the check note one second later, ended a second after that (nothing is held).
  midi().clear();
  host.advance(1000);
  host.advance(1000);
  EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 48, 90}, {0xB0, 0x7B, 0x00}}));

  midi().clear();
  key(w, ui::keys::Escape);
  EXPECT_EQ(p().tone.ToneData, original);
  EXPECT_TRUE(p().tone.ToneSaved);
  EXPECT_EQ(wire(), ComposeToneMessage(p()));  // the synthesizer has it again too
}

TEST_F(LibraryShellTest, TakenSlotIsTheCurrentToneAndUndoBringsBackTheToneBefore) {
  LibraryWindow& w = openBank();
  w.selectSlot(5);
  w.selectSlot(6);
  const auto slot6 = p().tone.ToneData;
  w.Take();
  EXPECT_FALSE(w.auditioning());
  EXPECT_EQ(p().tone.ToneData, slot6);
  EXPECT_FALSE(p().tone.ToneSaved);  // in no tone file of its own
  EXPECT_TRUE(p().main->Menu_Edit_Undo.enabled);
  // Escape has nothing to bring back now; Undo brings the tone from before listening.
  key(w, ui::keys::Escape);
  EXPECT_EQ(p().tone.ToneData, slot6);
  p().main->Menu_Edit_Undo.onClick();
  EXPECT_EQ(p().tone.ToneData, original);
}

TEST_F(LibraryShellTest, EditsInTheEditorWhileListeningAreKept) {
  LibraryWindow& w = openBank();
  w.selectSlot(1);
  SetToneParam(p(), (p().tone.ToneData[5] + 1) % 128, 5);  // an edit of the auditioned tone
  const auto edited = p().tone.ToneData;
  ASSERT_NE(edited, original);
  w.selectSlot(2);
  key(w, ui::keys::Escape);
  EXPECT_EQ(p().tone.ToneData, edited);  // the tone before listening to slot 3 is the edited one
}

TEST_F(LibraryShellTest, OpenUsesTheToneDialogForAPathOnly) {
  LibraryWindow& w = openLibrary();
  p().midi.AutoPlay = 0;  // the previews below play nothing
  struct Case {
    std::string typed;  // into the name box
    LibraryKind kind;
  };
  // A bank by name without its extension; a typed folder path (every tone file in it).
  for (const Case& c : {Case{"bank-rom0", LibraryKind::Bank}, Case{tones, LibraryKind::Folder}}) {
    SCOPED_TRACE(c.typed);
    bool disabled = false;
    std::string caption;
    host.script([&] {
      ASSERT_TRUE(p().fileSyx && p().fileSyx->visible);
      File_Syx& d = *p().fileSyx;
      caption = d.caption;
      disabled = !w.enabled && !p().editor->enabled;  // dialog mode holds the Library too
      // A file previewed meanwhile is gone again when the dialog ends.
      d.FD_Syx_FName.text = "bright.syx";
      d.Preview("bright.syx");
      d.FD_Syx_FName.text = c.typed;
      d.FD_Syx_OK_Click();
    });
    midi().clear();
    w.Open();
    EXPECT_EQ(caption, "Open Library");
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(w.enabled);
    EXPECT_EQ(w.library().kind(), c.kind);
    EXPECT_EQ(p().tone.ToneData, original);
    EXPECT_TRUE(p().shell.ActiveDialog.empty());
  }
  EXPECT_EQ(w.library().size(), 34u);  // the folder: two single tones and the bank

  // Export asks for a folder: OK with an empty name takes the folder the lists show.
  const std::string out = tmp.file("Export");
  fs::create_directories(out);
  p().shell.ToneDir = out;
  host.script([&] {
    File_Syx& d = *p().fileSyx;
    EXPECT_EQ(d.caption, "Export Single Files to Folder");
    d.FD_Syx_FName.text.clear();
    d.FD_Syx_OK_Click();
  });
  w.Export();
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(out)) files += e.path().extension() == ".syx" ? 1 : 0;
  EXPECT_EQ(files, 34u);
  EXPECT_EQ(fs::file_size(out + "/033 BRIGHT.syx"), 89u);  // after the 32 of the bank
}

TEST_F(LibraryShellTest, PathOnlyModesRefuseWhatIsNotThereAndCancelGivesNothing) {
  LibraryWindow& w = openLibrary();
  host.expectBox(MsgAnswer::OK, "nothere.syx : File not found");
  host.script([&] {
    File_Syx& d = *p().fileSyx;
    d.FD_Syx_FName.text = "nothere.syx";
    d.FD_Syx_OK_Click();
    EXPECT_TRUE(d.visible);  // stays open
    d.FD_Syx_Cancel_Click();
  });
  w.Open();
  EXPECT_EQ(w.library().kind(), LibraryKind::Empty);
  EXPECT_TRUE(p().shell.ActiveDialog.empty());
}

TEST_F(LibraryShellTest, BankGoesOutThroughTheOutputInSlotOrder) {
  LibraryWindow& w = openBank();
  host.expectBox(MsgAnswer::OK);
  w.SendBank();
  host.advance(3000);  // the output's opening, then about 1.5 s of messages
  ASSERT_TRUE(w.sender());
  EXPECT_EQ(w.sender()->state(), BankSendState::Done);
  ASSERT_EQ(sent().size(), 64u);
  // The bank's pairs as the file holds them, the two values of 0x80 in it sent as 0x00 (a data
  // byte on the wire has seven bits).
  Bytes expected = readAll(fixture("tones/bank-rom0.syx"));
  for (std::uint8_t& b : expected)
    if (b != 0xF0 && b != 0xF7) b &= 0x7F;
  EXPECT_EQ(wire(), expected);
}

TEST_F(LibraryShellTest, QuitAsksAboutTheLibraryFirstAndPutsBackTheToneListenedTo) {
  LibraryWindow& w = openBank();
  w.selectSlot(0);
  w.Delete();
  ASSERT_TRUE(w.library().changed());
  // Cancel: everything stays.
  host.expectBox(MsgAnswer::Cancel, "Save actual LIBRARY first?");
  EXPECT_FALSE(RequestClose(p()));
  EXPECT_TRUE(p().main->visible);
  EXPECT_TRUE(w.visible);
  // No: the library goes, the tone before listening is back, the program ends without another
  // question (the tone was saved before listening).
  w.selectSlot(2);
  ASSERT_NE(p().tone.ToneData, original);
  host.expectBox(MsgAnswer::No, "Save actual LIBRARY first?");
  EXPECT_TRUE(RequestClose(p()));
  EXPECT_EQ(p().tone.ToneData, original);
  // The closed window is destroyed by a posted task (the close's waits run it): `w` is gone.
  EXPECT_TRUE(!p().library || !p().library->visible);
}

}  // namespace
}  // namespace zephyra::test
