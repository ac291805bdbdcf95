// The tone and sequence file dialogs: browsing, the preview with its check note, OK, Cancel,
// the picture buttons, and the results the Open and Save As commands get from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "dialogs/file_lists.h"
#include "dialogs/file_seq.h"
#include "dialogs/file_syx.h"
#include "dialogs/input_dlg.h"
#include "dialogs/tone_files.h"
#include "editor/editor.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_api.h"
#include "sequencer/sequencer_window.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "test_support.h"
#include "tone/sysex.h"
#include "tone/tone_file.h"

namespace zephyra::test {
namespace {

namespace fs = std::filesystem;
using platform::MsgAnswer;

// Tests the tone and sequence file dialogs against real files in a temporary folder, with the
// loopback device recording what is sent. FileDialogTest prepares the folder and helpers for list
// clicks and keys, and SeqDialogTest adds two sequence files and a sequence of the user's own. A
// preview overwrites the live tone or sequence, so many tests compare it with a copy taken before
// the dialog opened. Calls that wait, such as Save As or a preview, are answered by steps queued
// beforehand with host.script() and host.expectBox(). A closed dialog is destroyed in
// host.runPosted().
Bytes readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// A file system whose folders under `unreadable` cannot be listed, as an unmounted volume or
// a folder without permission.
class PartlyUnreadableFs : public platform::PosixFileSystem {
 public:
  // Compared as a plain prefix of the path, so deeper folders fail as well, and so would a sibling
  // whose name merely starts the same. An empty string turns the failures off.
  std::string unreadable;
  int errorNumber = platform::fserr::DeviceUnavailable;
  int failuresLeft = -1;  // -1: it never comes back
  std::vector<std::string> volumes;
  // A positive failuresLeft is counted down by each failing call and listings succeed once it
  // reaches 0. With 1, the first listing fails and the retry works. The value -1 is not counted
  // down, so the folder stays unreadable.
  platform::ListResult listDirs(const std::string& path) override {
    if (!unreadable.empty() && path.rfind(unreadable, 0) == 0 && failuresLeft != 0) {
      if (failuresLeft > 0) --failuresLeft;
      return {error(errorNumber), {}};
    }
    return PosixFileSystem::listDirs(path);
  }
  // Without a list of its own the class reports the real drives, so a test that does not touch
  // volumes sees the normal drive list.
  std::vector<std::string> drives() override { return volumes.empty() ? PosixFileSystem::drives() : volumes; }
};

// Common ground for the dialog tests: a started program, a folder with four tone files, a text
// file and nested subfolders, and a copy of the tone the program started with.
class FileDialogTest : public ProgramTest {
 protected:
  void SetUp() override {
    std::ofstream(tmp.file("ZEPHYRA.INI")) << "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n";
    ASSERT_TRUE(Startup(p()));
    // The folder keeps a capital letter: paths must keep their case.
    tones = tmp.file("Tones");
    fs::create_directories(tones + "/sub/deeper");
    for (const char* f : {"bright.syx", "good-bass.syx", "stab-orch.syx", "bank-rom0.syx"})
      fs::copy_file(fixture(std::string("tones/") + f), tones + "/" + f);
    std::ofstream(tones + "/readme.txt") << "not a tone";
    // These settings follow Startup so that they replace whatever the start read or chose. Both
    // dialogs begin in the same folder, with sending on and the check note off; tests that need
    // the note switch AutoPlay on before opening a dialog.
    p().shell.ToneDir = tones;
    p().shell.SequenceDir = tones;
    p().midi.AutoSend = 1;
    p().midi.AutoPlay = 0;
    p().shell.Soundcheck = 0;
    original = p().tone.ToneData;
    midi().clear();
  }

  // The mode has to be set before the dialog is shown, because its caption and its OK handling
  // depend on it. The call returns while the dialog is still open. The reference is good until the
  // dialog is closed and posted work has run.
  File_Syx& openTone(const std::string& mode = "Open") {
    p().shell.ToneDialogMode = mode;
    ShowToneDialog(p());
    return *p().fileSyx;
  }
  File_Seq& openSeq(const std::string& mode = "Open") {
    p().shell.SequenceDialogMode = mode;
    ShowSequenceDialog(p());
    return *p().fileSeq;
  }
  // Moves the selection without firing an event, so the caller decides which handler runs next. A
  // missing item is reported as a failure of this helper and leaves the selection as it was.
  static void highlight(ui::Control& list, const std::string& item) {
    auto it = std::find(list.items.begin(), list.items.end(), item);
    ASSERT_NE(it, list.items.end()) << item;
    list.listIndex = static_cast<int>(it - list.items.begin());
  }
  // Sends the button-down alone. With AutoPlay on, a press on the tone list returns only after the
  // preview's wait, so a release during that wait has to come from a script or a timer.
  static void press(ui::Control& c) { c.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 1, 1}); }
  static void release(ui::Control& c) { c.onMouseUp(ui::MouseEvent{ui::LeftButton, 0, 1, 1}); }
  void clickFile(File_Syx& d, const std::string& name) {
    highlight(d.FD_Syx_Files, name);
    press(d.FD_Syx_Files);
    release(d.FD_Syx_Files);
  }
  static void key(ui::Form& f, int code, int shift = 0) {
    ui::KeyEvent k;
    k.keyCode = code;
    k.shift = shift;
    f.onKeyDown(k);
  }
  // The whole-tone message of a tone file on channel 1.
  static Bytes toneMessage(const std::string& file) {
    Bytes b = readAll(fixture("tones/" + file));
    return Bytes(b.begin(), b.begin() + 67);
  }
  // ComposeToneMessage reads the tone from the program, so the given data is swapped in for the
  // call and the current tone put back afterwards. The result is what the program would send for
  // that tone.
  Bytes toneMessageOf(const std::array<std::uint8_t, 59>& data) {
    const auto keep = p().tone.ToneData;
    p().tone.ToneData = data;
    Bytes m = ComposeToneMessage(p());
    p().tone.ToneData = keep;
    return m;
  }
  std::vector<Bytes> sent() { return midi().messages(); }
  // Notes the virtual time at which each message reached the wire, to the 5 ms of a timer.
  void startWireClock() {
    wireClock = host.createTimer();
    wireClock->setInterval(5);
    // Each tick adds the current time until there are as many times as messages, so wireTimes[i]
    // belongs to message i. That pairing holds only while both lists are emptied together;
    // clearing the messages alone would shift it.
    wireClock->onTick = [this] {
      for (std::size_t n = sent().size(); wireTimes.size() < n;) wireTimes.push_back(host.nowMs());
    };
    wireClock->setEnabled(true);
  }
  // When the first message equal to m at or after message `from` was sent; -1 when never.
  std::int64_t sentAt(const Bytes& m, std::size_t from = 0) {
    const auto msgs = sent();
    // A message that the wire clock has not seen yet has no time and counts as not sent. The clock
    // must therefore tick once more after the last message before its time is asked for.
    for (std::size_t i = from; i < msgs.size() && i < wireTimes.size(); ++i)
      if (msgs[i] == m) return wireTimes[i];
    return -1;
  }
  // Returns the number of messages when m is missing; sentAt() started from there finds nothing
  // and gives -1.
  std::size_t indexOf(const Bytes& m) {
    const auto msgs = sent();
    return static_cast<std::size_t>(std::find(msgs.begin(), msgs.end(), m) - msgs.begin());
  }
  static Bytes noteOn(int note, int velocity) {
    return {0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)};
  }
  static Bytes allNotesOff() { return {0xB0, 0x7B, 0x00}; }
  // The part of a text box's text that is selected.
  static std::string selected(const ui::Control& c) {
    // A selection that is empty, negative or starts past the end yields an empty string, because
    // substr() would throw for a start beyond the text.
    if (c.selStart < 0 || c.selLength <= 0 || static_cast<std::size_t>(c.selStart) >= c.text.size()) return {};
    return c.text.substr(static_cast<std::size_t>(c.selStart), static_cast<std::size_t>(c.selLength));
  }
  static std::string upper(std::string s) {
    // The cast to unsigned char is required: toupper() is undefined for negative values, which
    // bytes of non-ASCII letters can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  std::string tones;
  std::array<std::uint8_t, 59> original{};
  // Its tick handler refers to this fixture and to wireTimes, so it belongs to the fixture and
  // does not outlive a test.
  std::unique_ptr<platform::Timer> wireClock;
  std::vector<std::int64_t> wireTimes;
};

// ---- opening --------------------------------------------------------------------------------------

TEST_F(FileDialogTest, OpeningShowsTheStartFolderAndHoldsDialogMode) {
  File_Syx& d = openTone();
  EXPECT_EQ(d.caption, "Open Tone File");
  EXPECT_TRUE(host.headlessUi().isShown(d));
  EXPECT_EQ(p().shell.ActiveDialog, "File_Syx");
  EXPECT_FALSE(p().main->Menu_File.enabled);
  EXPECT_FALSE(p().editor->enabled);
  EXPECT_EQ(d.FD_Syx_FName.text, "*.syx");
  EXPECT_EQ(selected(d.FD_Syx_FName), "*.syx");
  EXPECT_EQ(d.FD_Syx_Files.items,
            (std::vector<std::string>{"bank-rom0.syx", "bright.syx", "good-bass.syx", "stab-orch.syx"}));
  EXPECT_EQ(d.FD_Syx_Dir.caption, tones);
  // The folder's ancestors down to it, then its subfolders.
  const auto& dirs = d.FD_Syx_Dirs.items;
  ASSERT_GE(dirs.size(), 2u);
  EXPECT_EQ(dirs.front(), "/");
  // Each level is indented by two spaces more than its parent. The selected row is the open folder
  // itself, so its indent must be two less than that of the subfolder in the last row.
  EXPECT_EQ(dirs[static_cast<std::size_t>(d.FD_Syx_Dirs.listIndex)].find_first_not_of(' '),
            dirs.back().find_first_not_of(' ') - 2);
  EXPECT_EQ(dirs.back().substr(dirs.back().find_first_not_of(' ')), "sub");
  EXPECT_EQ(d.FD_Syx_Filter.items, (std::vector<std::string>{"Sysex (*.SYX)", "All Files (*.*)"}));
  EXPECT_EQ(d.SoundCheck_Note_List.items.size(), 5u);
  // One entry for each velocity from 0 to 127, which makes the list index the velocity itself;
  // index 80 is velocity 80.
  EXPECT_EQ(d.SoundCheck_Velocity_List.items.size(), 128u);
  EXPECT_EQ(d.SoundCheck_Velocity_List.listIndex, 80);

  // Escape ends the dialog state at once: the menus and the Editor are usable again before the
  // window object is released by the posted work.
  FileDialogTest::key(d, ui::keys::Escape);
  EXPECT_TRUE(p().shell.ToneDialogCancelled);
  EXPECT_EQ(p().shell.ActiveDialog, "");
  EXPECT_TRUE(p().main->Menu_File.enabled);
  EXPECT_TRUE(p().editor->enabled);
  host.runPosted();
  EXPECT_EQ(p().fileSyx, nullptr);
}

TEST_F(FileDialogTest, ControlsSitWhereTheLayoutPutsThem) {
  File_Syx& d = openTone();
  // 15 twips per pixel at 96 ppi.
  EXPECT_EQ(d.width, 414);
  EXPECT_EQ(d.height, 273);
  EXPECT_EQ((std::array<int, 4>{d.FD_Syx_OK.left, d.FD_Syx_OK.top, d.FD_Syx_OK.width, d.FD_Syx_OK.height}),
            (std::array<int, 4>{260, 6, 150, 32}));
  EXPECT_EQ(d.FD_Syx_OK.caption, "Ok");
  EXPECT_TRUE(d.FD_Syx_OK.defaultButton);
  EXPECT_TRUE(d.FD_Syx_Cancel.cancelButton);
  EXPECT_EQ(d.Soundcheck_OB1.caption, "Se&quencer:");
  EXPECT_EQ(d.Button_Delete3D.left, 224);
  EXPECT_EQ(d.Button_Delete.container, &d.Button_Delete3D);
  EXPECT_EQ(d.Label1.foreColor, ui::colors::Cyan);
  EXPECT_EQ(d.FD_Syx_Files.backColor, ui::colors::White);
  File_Seq& s = openSeq();
  EXPECT_EQ(s.width, 401);
  EXPECT_EQ(s.height, 258);
  // The preview draws cells of 8 pixels: 8 steps make 64 and 13 rows make 104, and 2 more pixels
  // in each direction give 66 by 106.
  EXPECT_EQ(s.Preview.width, 66);
  EXPECT_EQ(s.Preview.height, 106);
  EXPECT_EQ(s.Play_CB.caption, "Auto &Play");
  EXPECT_EQ(s.FD_Seq_Filter.items, (std::vector<std::string>{"Sequences (*.SEQ)", "All Files (*.*)"}));
}

// ---- preview --------------------------------------------------------------------------------------

TEST_F(FileDialogTest, PreviewSendsTheToneWaitsOneSecondThenPlaysTheCheckNote) {
  p().midi.AutoPlay = 1;
  p().shell.SoundcheckVelocity = 100;
  File_Syx& d = openTone();
  EXPECT_EQ(d.Soundcheck_OB0.value, 1);
  d.SoundCheck_Note_List.listIndex = 3;  // C3
  // Changing listIndex fires no event, so the click handler is called to take over the note. Entry
  // 3 plays note 60.
  d.SoundCheck_Note_List.onClick();
  midi().clear();
  // The press waits inside its handler, and virtual time moves on by this many milliseconds each
  // time the program idles there. The one second wait can therefore pass without real waiting.
  host.idleAdvanceMs = 10;

  highlight(d.FD_Syx_Files, "bright.syx");
  startWireClock();
  const auto start = host.nowMs();
  press(d.FD_Syx_Files);
  // The Note On goes out at the very end of the press, after the wire clock's last tick. Without
  // this advance sentAt() would return -1.
  host.advance(10);  // the wire clock's next tick
  const auto waited = sentAt(noteOn(60, 100)) - start;
  // The upper limit leaves room for the 10 ms idle steps and the 5 ms wire clock. The lower one is
  // strict, because the note must not come before the second is over.
  EXPECT_GE(waited, 1000);
  EXPECT_LT(waited, 1100);
  EXPECT_EQ(d.FD_Syx_FName.text, "bright.syx");
  EXPECT_EQ(p().tone.ToneName, "BRIGHT");
  // The whole tone goes out as the synthesizer's tone and patch message.
  const Bytes tone = ComposeToneMessage(p());
  // The composed message is longer than the 67 bytes stored at the start of the file, so the
  // comparison covers that first part alone.
  EXPECT_EQ(Bytes(tone.begin(), tone.begin() + 67), toneMessage("bright.syx"));
  EXPECT_EQ(sent(), (std::vector<Bytes>{allNotesOff(), tone, noteOn(60, 100)}));

  release(d.FD_Syx_Files);
  EXPECT_EQ(sent().back(), allNotesOff());
  // A preview is not a choice: no caption, no recent file, no current file.
  EXPECT_EQ(p().main->caption, "Zephyra");
  // These values change when OK is pressed. A preview that set them would make a later Save write
  // over a file the user merely listened to.
  EXPECT_EQ(p().tone.CurrentToneFile, "");
  EXPECT_EQ(p().shell.RecentTones[0], "");
}

TEST_F(FileDialogTest, PreviewWithSpaceAndOptionsOff) {
  struct Case {
    int autoSend, autoPlay;
    // AutoSend decides about the tone and AutoPlay about the note, independently of each other;
    // with 0 and 1 the note is played without the tone being sent. The tone is loaded in all four
    // cases, as the name check below shows.
    bool toneSent, notePlayed;
  } cases[] = {{1, 1, true, true}, {1, 0, true, false}, {0, 1, false, true}, {0, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.autoSend) + "/" + std::to_string(c.autoPlay));
    p().midi.AutoSend = c.autoSend;
    p().midi.AutoPlay = c.autoPlay;
    File_Syx& d = openTone();
    host.idleAdvanceMs = 10;
    midi().clear();
    highlight(d.FD_Syx_Files, "good-bass.syx");
    ui::KeyEvent space;
    space.keyCode = ui::keys::Space;
    d.FD_Syx_Files.onKeyDown(space);
    // Space must be marked as handled so that the list does not act on the key as well.
    EXPECT_TRUE(space.handled);
    const auto msgs = sent();
    EXPECT_EQ(std::count(msgs.begin(), msgs.end(), ComposeToneMessage(p())) > 0, c.toneSent);
    EXPECT_EQ(std::count(msgs.begin(), msgs.end(), noteOn(24, 80)) > 0, c.notePlayed);
    EXPECT_EQ(p().tone.ToneName, "GOOD BASS");
    // The next round sets other options, and the dialog takes them over when it opens. This one is
    // therefore closed and released first.
    d.FD_Syx_Cancel.onClick();
    host.runPosted();
  }
}

// Nothing releases the check note when the mouse button came up during the wait (a short click)
// or when Space started the preview: it sounds for one more period and then ends.
TEST_F(FileDialogTest, AShortClickOrSpaceStillEndsTheCheckNote) {
  p().midi.AutoPlay = 1;
  File_Syx& d = openTone();
  host.idleAdvanceMs = 10;
  for (const bool space : {false, true}) {
    SCOPED_TRACE(space ? "Space" : "short click");
    highlight(d.FD_Syx_Files, "bright.syx");
    midi().clear();
    const auto start = host.nowMs();
    if (space) {
      ui::KeyEvent k;
      k.keyCode = ui::keys::Space;
      d.FD_Syx_Files.onKeyDown(k);
    } else {
      // The scripted step runs while the press is waiting, so the release arrives before the note
      // has been played.
      host.script([&] { release(d.FD_Syx_Files); });
      press(d.FD_Syx_Files);
    }
    const auto took = host.nowMs() - start;
    // One second of waiting and one second of sound pass before the call returns, because no later
    // release will end the note.
    EXPECT_GE(took, 2000);
    EXPECT_LT(took, 2200);
    std::vector<Bytes> expected{allNotesOff(), ComposeToneMessage(p())};
    if (!space) expected.push_back(allNotesOff());  // the release, before the note
    expected.push_back(noteOn(24, 80));
    expected.push_back(allNotesOff());
    EXPECT_EQ(sent(), expected);
  }
  // A press held past the wait keeps the note until its release.
  midi().clear();
  highlight(d.FD_Syx_Files, "good-bass.syx");
  // No release is queued this time. The press returns with the note still sounding, and the Note
  // On stays the last message until the release below.
  press(d.FD_Syx_Files);
  EXPECT_EQ(sent().back(), noteOn(24, 80));
  release(d.FD_Syx_Files);
  EXPECT_EQ(sent().back(), allNotesOff());
}

// However soon the button comes up after the Note On (a touchpad tap whose release is handed
// over only once the press has been handled, or a click that ends just after the wait), the
// check note sounds for at least one display-timer period; a longer press ends it at its release.
TEST_F(FileDialogTest, TheCheckNoteSoundsAtLeastOnePeriodHoweverShortTheClick) {
  p().midi.AutoPlay = 1;
  File_Syx& d = openTone();
  host.idleAdvanceMs = 5;
  startWireClock();
  struct Case {
    const char* name;
    int releaseAfterMs;  // from the press; 0: as soon as the press has been handled
    // Times in milliseconds. The note starts about 1000 after the press, so a release at 1010 or
    // 1500 is too early and the note lasts its full period of 1000. A release at 3000 gives 3000 -
    // 1000 = 2000, with 20 allowed either way.
    int shortest, longest;  // the note's length
  } cases[] = {
      {"release handed over after the press", 0, 1000, 1020},
      {"release just after the note", 1010, 1000, 1020},
      {"release half a period after the note", 1500, 1000, 1020},
      {"held for three seconds", 3000, 1980, 2020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    highlight(d.FD_Syx_Files, "bright.syx");
    midi().clear();
    // Emptied together with the messages in the line above, because times and messages are matched
    // by their index.
    wireTimes.clear();
    std::unique_ptr<platform::Timer> releaser = host.createTimer();
    releaser->onTick = [&] {
      // Switched off first so that it fires once; a timer left on would release the list again at
      // the next interval.
      releaser->setEnabled(false);
      release(d.FD_Syx_Files);
    };
    if (c.releaseAfterMs > 0) {
      releaser->setInterval(c.releaseAfterMs);
      releaser->setEnabled(true);
    }
    press(d.FD_Syx_Files);
    if (c.releaseAfterMs == 0) release(d.FD_Syx_Files);
    // Moves past both the planned release and the end of the shortest note, so a missing All Notes
    // Off shows up as -1 instead of as a time not reached yet.
    host.advance(c.releaseAfterMs + 1500);
    const std::int64_t on = sentAt(noteOn(24, 80));
    ASSERT_GE(on, 0);
    // The search starts at the Note On, because the preview already sent an All Notes Off before
    // the tone.
    const std::int64_t off = sentAt(allNotesOff(), indexOf(noteOn(24, 80)));
    ASSERT_GE(off, 0) << "the note never ended";
    EXPECT_GE(off - on, c.shortest);
    EXPECT_LE(off - on, c.longest);
  }
}

// Space held down: the keyboard's auto-repeat previews nothing again; only a new press does.
TEST_F(FileDialogTest, SpaceHeldDownPreviewsOnce) {
  p().midi.AutoPlay = 1;
  File_Syx& d = openTone();
  host.idleAdvanceMs = 10;
  highlight(d.FD_Syx_Files, "good-bass.syx");
  midi().clear();
  auto space = [&](bool repeat) {
    ui::KeyEvent k;
    k.keyCode = ui::keys::Space;
    k.autoRepeat = repeat;
    d.FD_Syx_Files.onKeyDown(k);
    EXPECT_TRUE(k.handled);
  };
  const Bytes tone = toneMessage("good-bass.syx");
  // Counts tones by their first 67 bytes, the part that a tone file stores, and asks for a longer
  // message because the composed one carries more behind it.
  auto tonesSent = [&] {
    const auto msgs = sent();
    return std::count_if(msgs.begin(), msgs.end(),
                         [&](const Bytes& m) { return m.size() > 67 && Bytes(m.begin(), m.begin() + 67) == tone; });
  };
  space(false);
  // Thirty repeats while the key is down must add neither a tone nor a note. The autoRepeat flag
  // alone tells them from a new press, which previews again below.
  for (int i = 0; i < 30; ++i) space(true);
  EXPECT_EQ(tonesSent(), 1);
  const auto msgs = sent();
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), noteOn(24, 80)), 1);
  space(false);
  EXPECT_EQ(tonesSent(), 2);

}

TEST_F(FileDialogTest, ClosingDuringTheWaitPlaysNoNote) {
  p().midi.AutoPlay = 1;
  File_Syx& d = openTone();
  host.idleAdvanceMs = 10;
  // Cancel runs inside the preview's wait. When the wait ends the handler has to notice that the
  // dialog was closed, or it would play the note over the tone that Cancel has just restored.
  host.script([&] { d.FD_Syx_Cancel.onClick(); });
  highlight(d.FD_Syx_Files, "bright.syx");
  midi().clear();
  press(d.FD_Syx_Files);
  const auto msgs = sent();
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), noteOn(24, 80)), 0);
  EXPECT_EQ(p().tone.ToneData, original);
}

TEST_F(FileDialogTest, PreviewOfTheBankAsksAboutTheSecondTone) {
  File_Syx& d = openTone();
  // No keeps the tone that was read first, so the bank's first tone, CATHEDRAL, is the one left by
  // the preview.
  host.expectBox(MsgAnswer::No, "File contains another TONE. Load it?");
  clickFile(d, "bank-rom0.syx");
  EXPECT_EQ(host.pendingAnswers(), 0u);
  EXPECT_EQ(p().tone.ToneName, "CATHEDRAL");
}

TEST_F(FileDialogTest, CancelAfterFivePreviewsRestoresAndSendsTheOpeningTone) {
  // The copy is made before the dialog opens, because the file list is read at that moment.
  fs::copy_file(tones + "/bright.syx", tones + "/bright-copy.syx");
  File_Syx& d = openTone();
  host.expectBox(MsgAnswer::No, "File contains another TONE. Load it?");
  for (const char* f : {"bright.syx", "good-bass.syx", "bank-rom0.syx", "stab-orch.syx", "bright-copy.syx"})
    clickFile(d, f);
  EXPECT_EQ(p().tone.ToneName, "BRIGHT");
  // LoadingTone stays set as long as a previewed tone stands in for the user's own. It tells the
  // program that the current tone is not the one to keep, and Cancel has to clear it.
  EXPECT_TRUE(p().tone.LoadingTone);
  midi().clear();

  d.FD_Syx_Cancel.onClick();
  EXPECT_EQ(p().tone.ToneData, original);
  EXPECT_EQ(p().editor->Tone_Name.text, p().tone.ToneName);
  EXPECT_NE(p().tone.ToneName, "BRIGHT");
  EXPECT_FALSE(p().tone.LoadingTone);
  const auto msgs = sent();
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.front(), allNotesOff());
  // Restoring the data is not enough: the synthesizer still holds the last preview, so the opening
  // tone must be sent again.
  EXPECT_NE(std::find(msgs.begin(), msgs.end(), toneMessageOf(original)), msgs.end());
  EXPECT_EQ(p().shell.ActiveDialog, "");
}

TEST_F(FileDialogTest, TheCloseBoxPutsTheOpeningToneBackLikeCancel) {
  File_Syx& d = openTone();
  clickFile(d, "stab-orch.syx");
  EXPECT_TRUE(p().ui().close(d));
  EXPECT_EQ(p().tone.ToneData, original);
  EXPECT_TRUE(p().shell.ToneDialogCancelled);
  EXPECT_FALSE(p().tone.LoadingTone);
}

// ---- OK -------------------------------------------------------------------------------------------

// The program is closed while the tone dialog shows a preview (the Save As dialog waiting for a
// name, MIDI off): the dialog ends as Cancel does before the save question, so the question offers
// the user's tone, and the switches the dialog turned off for the time it was open are written back.
TEST_F(FileDialogTest, ClosingTheProgramEndsAnOpenToneDialogAsCancel) {
  p().midi.MidiEnabled = 0;
  p().midi.AutoPlay = 1;
  p().tone.ToneSaved = false;
  File_Syx& d = openTone("SaveAs");
  // The dialog has switched AutoSend off because MIDI is off. The settings file checked at the end
  // must hold the 1 from before, not this temporary 0.
  ASSERT_EQ(p().midi.AutoSend, 0);
  clickFile(d, "stab-orch.syx");
  ASSERT_NE(p().tone.ToneData, original);

  std::array<std::uint8_t, 59> offered{};
  // The hook replaces the Save As dialog and copies the tone at the moment it is asked for a name.
  // That shows the preview was undone before the question, not merely by the end of closing.
  p().dialogs.toneDialog = [&](const std::string&, const std::string&) {
    offered = p().tone.ToneData;
    return tmp.file("kept.syx");
  };
  host.expectBox(MsgAnswer::Yes, "Save actual TONE first?");
  EXPECT_TRUE(RequestClose(p()));
  EXPECT_EQ(host.pendingAnswers(), 0u);
  EXPECT_EQ(offered, original);
  EXPECT_TRUE(p().shell.ToneDialogCancelled);
  EXPECT_EQ(p().shell.ActiveDialog, "");
  std::ifstream f(tmp.file("ZEPHYRA.INI"));
  const std::string ini((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(ini.find("Autosend=1"), std::string::npos);
  EXPECT_NE(ini.find("Autoplay=1"), std::string::npos);
}

// Closed while the New folder box waits for a name: the box counts as cancelled, no folder is made
// and nothing is left waiting.
TEST_F(FileDialogTest, ClosingTheProgramFromTheNewFolderBoxEndsBoth) {
  File_Syx& d = openTone();
  // pathRow is the row of the open folder itself. The press on it selects that folder as the place
  // for the new one.
  d.FD_Syx_Dirs.listIndex = d.browser.dirModel().pathRow;
  press(d.FD_Syx_Dirs);
  bool closed = false;
  // RequestClose runs while the press below is still waiting for the name box. Closing must end
  // that box first, so that the press can return.
  host.script([&] { closed = RequestClose(p()); });
  press(d.Button_Newdir);
  EXPECT_TRUE(closed);
  EXPECT_EQ(p().inputDlg, nullptr);
  EXPECT_FALSE(fs::exists(tones + "/folder"));
  EXPECT_EQ(host.pendingScript(), 0u);
  EXPECT_EQ(p().shell.ActiveDialog, "");
}

TEST_F(FileDialogTest, OpenOkLoadsTheChosenFile) {
  File_Syx& d = openTone();
  clickFile(d, "good-bass.syx");
  d.FD_Syx_OK.onClick();
  EXPECT_EQ(p().tone.CurrentToneFile, tones + "/good-bass.syx");
  // The caption shows the path in capitals, while the stored path and the recent list keep the
  // spelling on disk, which matters on a file system that tells case apart.
  EXPECT_EQ(p().main->caption, "Zephyra - " + upper(tones + "/good-bass.syx"));
  EXPECT_EQ(p().shell.RecentTones[0], tones + "/good-bass.syx");
  EXPECT_EQ(p().tone.ToneName, "GOOD BASS");
  EXPECT_FALSE(p().tone.LoadingTone);
  EXPECT_EQ(p().shell.ActiveDialog, "");
  EXPECT_FALSE(p().shell.ToneDialogOpen);
}

TEST_F(FileDialogTest, TypedNamesGetTheExtensionByTheLastFourCharacters) {
  struct Case {
    std::string typed, nameBox;
    bool opens;
  } cases[] = {
      {"bright", "bright.syx", true},          // no extension: ".syx" appended, the file is found
      {"tone.ab", "tone.ab", false},           // a "." among the last four: nothing appended
      {"tone.abcde", "tone.abcde.syx", false}, // the only "." further left: ".syx" appended
      {"readme.txt", "readme.txt", false},     // not a tone: the dialog stays open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    File_Syx& d = openTone();
    d.FD_Syx_FName.text = c.typed;
    // This file exists and is refused for its contents, so a box appears. The two other names that
    // fail have no box queued.
    if (c.typed == "readme.txt") host.expectBox(MsgAnswer::OK, "Wrong MIDI system exclusive data!");
    d.FD_Syx_OK.onClick();
    EXPECT_EQ(host.pendingAnswers(), 0u);
    if (c.opens) {
      EXPECT_EQ(p().shell.ActiveDialog, "");
      EXPECT_EQ(p().tone.CurrentToneFile, tones + "/" + c.nameBox);
    } else {
      EXPECT_TRUE(host.headlessUi().isShown(d));
      EXPECT_EQ(d.FD_Syx_FName.text, c.nameBox);
      EXPECT_EQ(selected(d.FD_Syx_FName), c.nameBox);  // ready to be typed over
      d.FD_Syx_Cancel.onClick();
    }
    host.runPosted();
  }
}

TEST_F(FileDialogTest, TypedPatternsAndFoldersMoveTheLists) {
  File_Syx& d = openTone();
  d.FD_Syx_FName.text = "*.*";
  d.FD_Syx_OK.onClick();
  EXPECT_TRUE(host.headlessUi().isShown(d));
  EXPECT_EQ(d.FD_Syx_FName.text, "*.*");
  EXPECT_NE(std::find(d.FD_Syx_Files.items.begin(), d.FD_Syx_Files.items.end(), "readme.txt"),
            d.FD_Syx_Files.items.end());

  // A folder in the name box moves the dialog there and is remembered as the tone folder. The
  // dialog stays open, as it does for a pattern.
  d.FD_Syx_FName.text = "sub/";
  d.FD_Syx_OK.onClick();
  EXPECT_EQ(d.FD_Syx_Dir.caption, tones + "/sub");
  EXPECT_EQ(p().shell.ToneDir, tones + "/sub");

  d.FD_Syx_FName.text = "nowhere/x.syx";
  host.expectBox(MsgAnswer::OK, "nowhere/x.syx : Path not found");
  d.FD_Syx_OK.onClick();
  EXPECT_EQ(host.pendingAnswers(), 0u);
  EXPECT_EQ(host.boxes.back().icon, platform::MsgIcon::Exclamation);
  EXPECT_TRUE(host.headlessUi().isShown(d));

  // The filter's second entry lists every file.
  d.FD_Syx_Filter.listIndex = 0;
  d.FD_Syx_Filter.onClick();
  EXPECT_EQ(d.FD_Syx_FName.text, "*.syx");
}

TEST_F(FileDialogTest, SaveAsAfterPreviewsSavesTheOpeningToneUnderTheTypedName) {
  // Save As waits for the dialog; the user previews two files, then types a name with capitals.
  host.script([&] { clickFile(*p().fileSyx, "bright.syx"); });
  host.script([&] { clickFile(*p().fileSyx, "stab-orch.syx"); });
  host.script([&] {
    p().fileSyx->FD_Syx_FName.text = "MyTone";
    p().fileSyx->FD_Syx_OK.onClick();
  });
  ASSERT_TRUE(SaveToneFileAs(p()));
  const std::string path = tones + "/MyTone.syx";
  EXPECT_EQ(p().tone.CurrentToneFile, path);
  EXPECT_EQ(p().tone.ToneData, original);
  EXPECT_EQ(readAll(path), ComposeToneFile(p()));
  // After Save As the caption holds the bare file name, whereas opening a file shows its whole
  // path.
  EXPECT_EQ(p().main->caption, "Zephyra - MYTONE.SYX");
  EXPECT_FALSE(p().tone.LoadingTone);
}

TEST_F(FileDialogTest, SaveAsTakesATypedPathFromTheRootAsItIs) {
  const std::string elsewhere = tmp.file("Elsewhere");
  fs::create_directories(elsewhere);
  host.script([&] {
    // The name starts at the root, so it is not joined to the dialog's folder; the missing
    // extension is still added.
    p().fileSyx->FD_Syx_FName.text = elsewhere + "/Pad";
    p().fileSyx->FD_Syx_OK.onClick();
  });
  ASSERT_TRUE(SaveToneFileAs(p()));
  EXPECT_EQ(p().tone.CurrentToneFile, elsewhere + "/Pad.syx");
  EXPECT_EQ(readAll(elsewhere + "/Pad.syx"), ComposeToneFile(p()));
}

TEST_F(FileDialogTest, SaveAsCancelledSavesNothing) {
  host.script([&] { clickFile(*p().fileSyx, "bright.syx"); });
  host.script([&] { key(*p().fileSyx, ui::keys::Escape); });
  EXPECT_FALSE(SaveToneFileAs(p()));
  EXPECT_EQ(p().tone.CurrentToneFile, "");
  EXPECT_EQ(p().tone.ToneData, original);
}

TEST_F(FileDialogTest, DoubleClickInSaveAsEndsTheLoadingState) {
  host.script([&] {
    File_Syx& d = *p().fileSyx;
    highlight(d.FD_Syx_Files, "bright.syx");
    // The first press of the double click starts a preview and the second click accepts the file.
    // The preview must be undone before the save, or the file would be overwritten with its own
    // tone.
    press(d.FD_Syx_Files);
    d.FD_Syx_Files.onDblClick();
  });
  host.expectBox(MsgAnswer::Yes);  // "File exists: ... Overwrite?"
  ASSERT_TRUE(SaveToneFileAs(p()));
  EXPECT_FALSE(p().tone.LoadingTone);
  EXPECT_EQ(p().tone.ToneData, original);
  EXPECT_EQ(p().editor->Tone_Name.text, p().tone.ToneName);
  EXPECT_EQ(readAll(tones + "/bright.syx"), ComposeToneFile(p()));
}

TEST_F(FileDialogTest, OpeningABankAsksToSaveTheOldToneInASecondDialog) {
  File_Syx& d = openTone();
  highlight(d.FD_Syx_Files, "bank-rom0.syx");
  // The name is typed and the row merely highlighted, so no preview runs and the first question
  // comes from OK.
  d.FD_Syx_FName.text = "bank-rom0.syx";
  // The first question is answered Yes: a Save As dialog comes up over the open dialog.
  host.expectBox(MsgAnswer::Yes, "File contains another TONE. Save old TONE first?");
  host.script([&] {
    // The second dialog takes the place in p().fileSyx while the first one stays alive and
    // disabled beneath it. The reference d therefore still names the first dialog.
    EXPECT_NE(p().fileSyx.get(), &d);
    EXPECT_EQ(p().fileSyx->caption, "Save Tone File");
    EXPECT_FALSE(d.enabled);
    p().fileSyx->FD_Syx_FName.text = "cathedral";
    p().fileSyx->FD_Syx_OK.onClick();
  });
  // Each further tone in the bank brings one question. One Yes and 30 No make 31, which fits a
  // bank of 32 tones. After No the old tone is dropped and the next one loaded.
  for (int i = 0; i < 30; ++i) host.expectBox(MsgAnswer::No, "File contains another TONE. Save old TONE first?");
  d.FD_Syx_OK.onClick();
  EXPECT_EQ(host.pendingAnswers(), 0u);
  // The first tone of the bank was saved; the last one is the current tone.
  const Bytes saved = readAll(tones + "/cathedral.syx");
  ASSERT_EQ(saved.size(), ToneFileSizeJx8p);
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 67), toneMessage("bank-rom0.syx"));
  EXPECT_EQ(p().tone.CurrentToneFile, tones + "/bank-rom0.syx");
  EXPECT_EQ(p().shell.ActiveDialog, "");
  EXPECT_FALSE(p().tone.LoadingTone);
  host.runPosted();
  EXPECT_EQ(p().fileSyx, nullptr);
}

// ---- picture buttons ------------------------------------------------------------------------------

TEST(UpDirectoryTest, GoesUpOneFolderAndStaysAtTheRoot) {
  struct Case {
    const char *path, *up;
  } cases[] = {{"/a/b/c", "/a/b/"}, {"/a/b/", "/a/"}, {"/a", "/"}, {"/", "/"}, {"//", "/"}};
  // The result ends with a slash, and a trailing slash on the input is not taken for a level of
  // its own: "/a/b/" goes up to "/a/", not to "/a/b/".
  for (const Case& c : cases) EXPECT_EQ(UpDirectory(c.path), c.up) << c.path;
}

TEST_F(FileDialogTest, UpNeedsASelectionAndStopsAtTheRoot) {
  File_Syx& d = openTone();
  // Nothing has been clicked yet, so there is no selected entry to go up from; the button beeps
  // and the folder stays.
  press(d.Button_Updir);
  EXPECT_EQ(host.beeps, 1);
  EXPECT_EQ(d.Button_Updir3D.picture, ButtonPressed);
  release(d.Button_Updir);
  EXPECT_EQ(d.Button_Updir3D.picture, ButtonRaised);
  EXPECT_EQ(d.FD_Syx_Dir.caption, tones);

  // Select the folder itself, then go up until the root.
  d.FD_Syx_Dirs.listIndex = d.browser.dirModel().pathRow;
  press(d.FD_Syx_Dirs);
  EXPECT_EQ(d.browser.LastSelectedKind, "Dir");
  press(d.Button_Updir3D);  // the frame acts as the icon
  EXPECT_EQ(d.FD_Syx_Dir.caption, tmp.path());
  // Twenty presses are more than the folder's depth, so the last ones happen at the root. They
  // change nothing and do not beep, since the count is still 1 from the first press.
  for (int i = 0; i < 20; ++i) press(d.Button_Updir);
  EXPECT_EQ(d.FD_Syx_Dir.caption, "/");
  EXPECT_EQ(d.browser.LastSelected, "/");
  EXPECT_EQ(host.beeps, 1);
}

TEST_F(FileDialogTest, DeleteRemovesExactlyTheConfirmedEntry) {
  File_Syx& d = openTone();
  clickFile(d, "good-bass.syx");
  d.FD_Syx_FName.text = "bright.syx";  // the name box names another file meanwhile
  // Deleting goes by the entry last clicked, not by the name box. The question names the clicked
  // file, and the file typed into the box must survive.
  host.expectBox(MsgAnswer::Yes, "Delete GOOD-BASS.SYX ?");
  press(d.Button_Delete);
  EXPECT_FALSE(fs::exists(tones + "/good-bass.syx"));
  EXPECT_TRUE(fs::exists(tones + "/bright.syx"));
  EXPECT_EQ(d.FD_Syx_Files.items, (std::vector<std::string>{"bank-rom0.syx", "bright.syx", "stab-orch.syx"}));
  EXPECT_EQ(d.Button_Delete3D.picture, ButtonRaised);

  // No answers Yes: nothing goes.
  clickFile(d, "bright.syx");
  host.expectBox(MsgAnswer::No, "Delete BRIGHT.SYX ?");
  press(d.Button_Delete);
  EXPECT_TRUE(fs::exists(tones + "/bright.syx"));

  // A folder that is not empty stays.
  highlight(d.FD_Syx_Dirs, "  " + std::string(d.FD_Syx_Dirs.items.back()).substr(2));
  d.FD_Syx_Dirs.listIndex = static_cast<int>(d.FD_Syx_Dirs.items.size()) - 1;  // "sub"
  press(d.FD_Syx_Dirs);
  const std::string sub = upper(tones + "/sub");
  // A folder is named by its whole path, a file by its name alone. The second box reports the
  // failure, because "sub" contains "deeper" and a folder is removed only when it is empty.
  host.expectBox(MsgAnswer::Yes, "Delete " + sub + " ?");
  host.expectBox(MsgAnswer::OK, sub + " could not be removed. The directory is not empty.");
  press(d.Button_Delete);
  EXPECT_TRUE(fs::exists(tones + "/sub"));
  EXPECT_EQ(host.pendingAnswers(), 0u);
}

TEST_F(FileDialogTest, NewFolderAsksAgainWhileTheNameIsTaken) {
  File_Syx& d = openTone();
  d.FD_Syx_Dirs.listIndex = d.browser.dirModel().pathRow;
  press(d.FD_Syx_Dirs);
  host.script([&] {
    Input_Dlg& in = *p().inputDlg;
    EXPECT_EQ(in.caption, "Create new folder");
    EXPECT_EQ(in.Input_Msg.caption, "Please enter a name for the new folder in:\r" + tones);
    EXPECT_EQ(in.Input_Textbox.text, "folder");
    EXPECT_FALSE(d.enabled);
    // "sub" is already there, so OK on this first box leads to a second one with another caption
    // and the refused name filled in, where the next step continues.
    in.Input_Textbox.text = "sub";  // exists
    in.Input_OK.onClick();
  });
  host.script([&] {
    Input_Dlg& in = *p().inputDlg;
    EXPECT_EQ(in.caption, "Create new directory");
    EXPECT_EQ(in.Input_Msg.caption, "A folder or file of the given name already exists!!\n\nPlease enter another name:");
    EXPECT_EQ(in.Input_Textbox.text, "sub");
    in.Input_Textbox.text = "New Folder \u00C4";
    in.Input_OK.onClick();
  });
  // Both steps run inside this one press, which returns when a folder has been created or the box
  // cancelled.
  press(d.Button_Newdir);
  // The name exactly as typed (capitals, a non-ASCII letter), inside the folder as it is spelt.
  EXPECT_TRUE(fs::is_directory(tones + "/New Folder \u00C4"));
  EXPECT_FALSE(fs::exists(tones + "/new folder \u00C4"));
  EXPECT_TRUE(d.enabled);
  const auto& items = d.FD_Syx_Dirs.items;
  EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                          [](const std::string& s) { return s.ends_with(" New Folder \u00C4"); }));

  // Cancel ends without a folder.
  host.script([&] { p().inputDlg->Input_Cancel.onClick(); });
  press(d.Button_Newdir);
  // The iterator does not descend, so "deeper" inside "sub" is not counted. A folder made despite
  // Cancel would raise the number to 8.
  EXPECT_EQ(std::distance(fs::directory_iterator(tones), fs::directory_iterator()), 7);  // 5 files, 2 folders
}

// ---- unreadable folders -----------------------------------------------------------------------------

TEST_F(FileDialogTest, AFolderThatCannotBeReadAsksRetryOrCancel) {
  auto fake = std::make_unique<PartlyUnreadableFs>();
  // The host takes ownership of the file system, so this plain pointer is kept to change its
  // behaviour later. It is valid as long as the host holds that object.
  PartlyUnreadableFs* f = fake.get();
  f->volumes = {"/", tmp.file("vol")};
  fs::create_directories(tmp.file("vol"));
  host.setFileSystem(std::move(fake));
  File_Syx& d = openTone();
  // Set after the dialog has opened, so that opening can still list the folder and show "sub" as
  // its last row.
  f->unreadable = tones + "/sub";
  // An unmounted volume, a folder without permission, a folder that went away.
  for (int error : {platform::fserr::DeviceUnavailable, platform::fserr::PermissionDenied,
                    platform::fserr::PathNotFound}) {
    SCOPED_TRACE(error);
    f->errorNumber = error;
    // Retry lists the folder again and fails again, as failuresLeft is -1, so a second box
    // follows. Cancel then leaves both the shown folder and the remembered one unchanged.
    host.expectBox(MsgAnswer::Retry, "Drive not ready or not available.");
    host.expectBox(MsgAnswer::Cancel, "Drive not ready or not available.");
    d.FD_Syx_Dirs.listIndex = static_cast<int>(d.FD_Syx_Dirs.items.size()) - 1;  // "sub"
    d.FD_Syx_Dirs.onDblClick();
    EXPECT_EQ(host.pendingAnswers(), 0u);
    EXPECT_EQ(host.boxes.back().buttons, platform::MsgButtons::RetryCancel);
    EXPECT_EQ(host.boxes.back().icon, platform::MsgIcon::Critical);
    EXPECT_EQ(d.FD_Syx_Dir.caption, tones);
    EXPECT_EQ(p().shell.ToneDir, tones);
  }
  // Retry once the folder can be read again.
  f->failuresLeft = 1;
  host.expectBox(MsgAnswer::Retry, "Drive not ready or not available.");
  EXPECT_TRUE(d.browser.changeDir(tones + "/sub"));
  EXPECT_EQ(p().shell.ToneDir, tones + "/sub");

  // The drive list has its own text; Cancel puts the last drive back.
  f->unreadable = tmp.file("vol");
  // The counter was used up by the retry and stands at 0, which would let listings through, so it
  // is set back to -1.
  f->failuresLeft = -1;
  EXPECT_EQ(d.FD_Syx_Drives.items, (std::vector<std::string>{"/", tmp.file("vol")}));
  EXPECT_EQ(d.FD_Syx_Drives.listIndex, 0);
  host.expectBox(MsgAnswer::Cancel, "Drive not ready or unavailable.");
  d.FD_Syx_Drives.listIndex = 1;
  d.FD_Syx_Drives.onChange();
  EXPECT_EQ(host.pendingAnswers(), 0u);
  // The list had already moved to entry 1 when the handler ran, so Cancel must set it back, or the
  // drive shown would not match the folder.
  EXPECT_EQ(d.FD_Syx_Drives.listIndex, 0);
  EXPECT_EQ(d.FD_Syx_Dir.caption, tones + "/sub");
  // A readable volume: the lists move to its root.
  f->unreadable.clear();
  d.FD_Syx_Drives.listIndex = 1;
  d.FD_Syx_Drives.onChange();
  EXPECT_EQ(d.FD_Syx_Dir.caption, tmp.file("vol"));
}

// ---- preview options ------------------------------------------------------------------------------

TEST_F(FileDialogTest, TheSequencerOptionNeedsASequence) {
  p().midi.AutoPlay = 1;
  // Option 1 is stored from an earlier use, but no sequence is loaded. The dialog falls back to
  // the note option and writes 0 into the setting, and Alt+Q cannot select option 1 either.
  p().shell.Soundcheck = 1;
  File_Syx& d = openTone();
  EXPECT_FALSE(d.Soundcheck_OB1.enabled);
  EXPECT_EQ(d.Soundcheck_OB0.value, 1);
  EXPECT_EQ(d.FD_Seq_Start_Pic.picture.name, "Start_Disabled");
  key(d, 'Q', ui::AltKey);
  EXPECT_EQ(d.Soundcheck_OB1.value, 0);
  EXPECT_EQ(p().shell.Soundcheck, 0);
  // Play off and on again: option 1 stays off without a sequence, the lists follow.
  d.Play_CB.value = 0;
  // Switching playback on enables the controls again, but it must leave the sequencer option out
  // while no sequence is loaded.
  d.Play_CB.onClick();
  EXPECT_FALSE(d.SoundCheck_Note_List.enabled);
  EXPECT_FALSE(d.Soundcheck_OB0.enabled);
  EXPECT_EQ(p().midi.AutoPlay, 0);
  d.Play_CB.value = 1;
  d.Play_CB.onClick();
  EXPECT_TRUE(d.SoundCheck_Note_List.enabled);
  EXPECT_TRUE(d.Soundcheck_OB0.enabled);
  EXPECT_FALSE(d.Soundcheck_OB1.enabled);
}

TEST_F(FileDialogTest, WithMidiOffThePreviewOptionsAreOff) {
  p().midi.MidiEnabled = 0;
  p().midi.AutoPlay = 1;
  File_Syx& d = openTone();
  // SetUp and this test set both switches to 1; opening the dialog without MIDI turns them off for
  // as long as it is open.
  EXPECT_EQ(p().midi.AutoPlay, 0);
  EXPECT_EQ(p().midi.AutoSend, 0);
  for (ui::Control* c : {&d.FD_Syx_Autosend, &d.Play_CB, &d.Soundcheck_OB0, &d.Soundcheck_OB1,
                         &d.SoundCheck_Note_List, &d.SoundCheck_Velocity_List})
    EXPECT_FALSE(c->enabled) << c->name;
}

TEST_F(FileDialogTest, SequenceDialogAutoPlaySelectsTheSequencerOptionNextTime) {
  p().midi.AutoPlay = 0;
  File_Seq& s = openSeq();
  s.Play_CB.value = 1;
  s.Play_CB.onClick();
  s.FD_Seq_Cancel.onClick();
  host.runPosted();
  // The value 2 is left by the sequence dialog when Auto Play was switched on there. The next tone
  // dialog turns it into option 1, provided a sequence is loaded.
  EXPECT_EQ(p().shell.Soundcheck, 2);
  EXPECT_EQ(p().midi.AutoPlay, 1);

  p().seq.SequenceLoaded = true;
  File_Syx& d = openTone();
  EXPECT_EQ(d.Soundcheck_OB1.value, 1);
  EXPECT_TRUE(d.Soundcheck_OB1.enabled);
  EXPECT_EQ(p().shell.Soundcheck, 1);
  // The Sequencer option plays the sequence after a preview; option 0 stops it.
  p().seq.SeqCells[0] = 127;
  clickFile(d, "bright.syx");
  EXPECT_TRUE(p().seq.SequencerRunning);
  EXPECT_EQ(d.FD_Seq_Start.picture, ButtonPressed);
  d.Soundcheck_OB0.value = 1;
  d.Soundcheck_OB0.onClick();
  EXPECT_FALSE(p().seq.SequencerRunning);
  EXPECT_EQ(d.FD_Seq_Start.picture, ButtonRaised);
  EXPECT_EQ(p().shell.Soundcheck, 0);
  // With a sequence loaded Alt+Q selects it again.
  key(d, 'Q', ui::AltKey);
  EXPECT_EQ(d.Soundcheck_OB1.value, 1);
  EXPECT_EQ(p().shell.Soundcheck, 1);
}

TEST_F(FileDialogTest, ClosingWritesThePreviewOptionsBack) {
  p().midi.AutoPlay = 1;
  p().main->Menu_Windows_SavePos.checked = true;
  File_Syx& d = openTone();
  d.SoundCheck_Velocity_List.listIndex = 127;
  d.SoundCheck_Velocity_List.onClick();
  d.FD_Syx_Autosend.value = 0;
  d.FD_Syx_Autosend.onClick();
  d.Play_CB.value = 0;
  d.Play_CB.onClick();
  d.left = 40;
  d.top = 30;
  midi().clear();
  d.FD_Syx_Cancel.onClick();
  EXPECT_EQ(p().shell.SoundcheckVelocity, 127);
  EXPECT_EQ(p().midi.AutoSend, 0);
  EXPECT_EQ(p().midi.AutoPlay, 0);
  EXPECT_EQ(p().shell.Soundcheck, 0);
  // Stored in twips, 15 to a pixel: 40 * 15 = 600 and 30 * 15 = 450. The next dialog turns them
  // back into 40 and 30.
  EXPECT_EQ(p().shell.FileDialogLeft, 600);
  EXPECT_EQ(p().shell.FileDialogTop, 450);
  EXPECT_EQ(sent().back(), allNotesOff());
  File_Syx& again = openTone();
  EXPECT_EQ(again.left, 40);
  EXPECT_EQ(again.top, 30);
}

// ---- the sequence dialog --------------------------------------------------------------------------

class SeqDialogTest : public FileDialogTest {
 protected:
  // Writes two files that differ in tempo, base note and cells, then gives the program a third
  // sequence that is in neither file. A check can therefore tell which of the three is live, and
  // "before" keeps the cells of the user's own.
  void SetUp() override {
    FileDialogTest::SetUp();
    std::array<std::uint8_t, 104> cells{};
    cells[0] = 127;
    cells[14] = 63;
    cells[103] = 5;
    writeSeq("demo.seq", 90, 48, cells);
    cells.fill(0);
    cells[50] = 127;
    writeSeq("other.seq", 60, 60, cells);
    p().seq.SeqCells[7] = 63;
    p().seq.SeqTempo = 100;
    p().seq.SeqBaseNote = 36;
    p().seq.SeqRangeIndex = 1;
    p().seq.SeqTitleName = "MINE";
    before = p().seq.SeqCells;
  }
  void writeSeq(const std::string& name, int tempo, int base, const std::array<std::uint8_t, 104>& cells) {
    const Bytes b = EncodeSequenceFile(tempo, base, cells);
    std::ofstream(tones + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                                static_cast<std::streamsize>(b.size()));
  }
  // A press is enough here: a sequence keeps playing by itself, so no release is needed to end it.
  void clickSeq(File_Seq& d, const std::string& name) {
    highlight(d.FD_Seq_Files, name);
    press(d.FD_Seq_Files);
  }
  std::array<std::uint8_t, 104> before{};
};

TEST_F(SeqDialogTest, PreviewDrawsTheFileAndCancelPutsTheSequenceBack) {
  File_Seq& d = openSeq();
  EXPECT_EQ(d.FD_Seq_Files.items, (std::vector<std::string>{"demo.seq", "other.seq"}));
  EXPECT_EQ(d.FD_Seq_FName.text, "*.seq");
  clickSeq(d, "demo.seq");
  EXPECT_EQ(p().seq.SeqCells[14], 63);
  EXPECT_EQ(p().seq.SeqTempo, 90);
  ASSERT_EQ(d.Preview.drawing.size(), 104u);
  // Cell 14 is step 1, row 1, since 14 = 1 * 13 + 1, and at 8 pixels a cell it starts at (8, 8).
  EXPECT_EQ(d.Preview.drawing[14].x1, 8);
  EXPECT_EQ(d.Preview.drawing[14].y1, 8);
  clickSeq(d, "other.seq");
  EXPECT_EQ(p().seq.SeqCells[50], 127);

  d.FD_Seq_Cancel.onClick();
  // Cancel has to restore the tempo, base note, range and title along with the cells, because a
  // preview replaces more of the sequence than its notes.
  EXPECT_EQ(p().seq.SeqCells, before);
  EXPECT_EQ(p().seq.SeqTempo, 100);
  EXPECT_EQ(p().seq.SeqBaseNote, 36);
  EXPECT_EQ(p().seq.SeqRangeIndex, 1);
  EXPECT_EQ(p().seq.SeqTitleName, "MINE");
  EXPECT_TRUE(p().shell.SequenceDialogCancelled);
  EXPECT_EQ(p().shell.ActiveDialog, "");
}

// Space held down: the sequence starts once and keeps running; auto-repeat does not restart it.
TEST_F(SeqDialogTest, SpaceHeldDownStartsTheSequenceOnce) {
  p().midi.AutoPlay = 1;
  File_Seq& d = openSeq();
  highlight(d.FD_Seq_Files, "demo.seq");
  auto space = [&](bool repeat) {
    ui::KeyEvent k;
    k.keyCode = ui::keys::Space;
    k.autoRepeat = repeat;
    d.FD_Seq_Files.onKeyDown(k);
    EXPECT_TRUE(k.handled);
  };
  space(false);
  ASSERT_TRUE(p().seq.SequencerRunning);
  // The preview's tempo of 90 gives an interval of 7500 / 90, cut to 83 ms, so about 12 ticks
  // pass. That is one round of 8 steps and part of the next, which leaves the step away from 0 and
  // makes a restart visible.
  host.advance(1000);
  const int step = p().seq.SeqStep;
  ASSERT_GT(step, 0);
  for (int i = 0; i < 10; ++i) space(true);
  EXPECT_EQ(p().seq.SeqStep, step);
  space(false);
  EXPECT_EQ(p().seq.SeqStep, 0);
}

// OK on a file that does not load leaves the Sequencer window's title as it was, also after a
// preview of another file changed the live title name.
TEST_F(SeqDialogTest, AFailedOpenKeepsTheWindowTitle) {
  std::ofstream(tones + "/broken.seq") << "not a sequence";
  // The window takes its title from SeqTitleName when it is loaded, so it must be created after
  // SetUp has set the name and before a dialog changes it.
  Sequencer& w = LoadSequencerWindow(p());
  ASSERT_EQ(w.caption, "Sequencer - MINE");
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "after a preview" : "at once");
    File_Seq& d = openSeq();
    // The preview replaces the live title name. If the failed open then refreshed the window from
    // that name, the caption would show "other.seq".
    if (preview) clickSeq(d, "other.seq");
    d.FD_Seq_FName.text = "broken.seq";
    host.expectBox(MsgAnswer::OK, "Wrong SEQUENCE format!");
    d.FD_Seq_OK.onClick();
    EXPECT_TRUE(host.headlessUi().isShown(d));
    EXPECT_EQ(w.caption, "Sequencer - MINE");
    d.FD_Seq_Cancel.onClick();
    host.runPosted();
    EXPECT_EQ(p().seq.SeqTitleName, "MINE");
    EXPECT_EQ(w.caption, "Sequencer - MINE");
  }
  // A file that loads names the window.
  File_Seq& d = openSeq();
  d.FD_Seq_FName.text = "demo.seq";
  d.FD_Seq_OK.onClick();
  EXPECT_EQ(w.caption, "Sequencer - DEMO.SEQ");
}

TEST_F(SeqDialogTest, AutoPlayRestartsTheSequenceOnEachPreview) {
  p().midi.AutoPlay = 1;
  File_Seq& d = openSeq();
  EXPECT_EQ(d.Play_CB.value, 1);
  clickSeq(d, "demo.seq");
  EXPECT_TRUE(p().seq.SequencerRunning);
  EXPECT_EQ(p().seq.SeqStep, 0);
  host.advance(5000);
  EXPECT_FALSE(midi().messages().empty());
  d.FD_Seq_FName.text = "*.seq";
  d.FD_Seq_OK.onClick();  // a pattern names no file: the dialog stays, the sequence stops
  EXPECT_FALSE(p().seq.SequencerRunning);
  EXPECT_TRUE(host.headlessUi().isShown(d));
}

TEST_F(SeqDialogTest, OpenOkLoadsAndSaveAsReturnsThePathAsTyped) {
  File_Seq& d = openSeq();
  d.FD_Seq_FName.text = "demo";
  d.FD_Seq_OK.onClick();
  EXPECT_EQ(p().seq.CurrentSeqFile, tones + "/demo.seq");
  EXPECT_EQ(p().seq.SeqTitleName, "demo.seq");
  EXPECT_EQ(p().shell.ActiveDialog, "");
  // Releases the closed Open dialog, so that p().fileSeq in the scripts below is the Save As
  // dialog.
  host.runPosted();

  host.script([&] { clickSeq(*p().fileSeq, "other.seq"); });
  host.script([&] {
    p().fileSeq->FD_Seq_FName.text = "New Loop";
    p().fileSeq->FD_Seq_OK.onClick();
  });
  ASSERT_TRUE(SaveSequenceAs(p()));
  const std::string path = tones + "/New Loop.seq";
  EXPECT_EQ(p().seq.CurrentSeqFile, path);
  // The sequence of the moment the dialog opened, not the previewed one.
  EXPECT_EQ(readAll(path), EncodeSequenceFile(90, 48, p().seq.SeqCells));
  EXPECT_EQ(p().seq.SeqCells[14], 63);
}

TEST_F(SeqDialogTest, ClosingTheProgramEndsAnOpenSequenceDialogAsCancel) {
  p().seq.SequenceSaved = false;
  File_Seq& d = openSeq("SaveAs");
  clickSeq(d, "demo.seq");
  ASSERT_NE(p().seq.SeqCells, before);
  std::array<std::uint8_t, 104> offered{};
  // Copies the sequence when the save question has led to a name dialog, which shows that the
  // preview was undone by then. The empty path counts as Cancel, and closing the program stops
  // there.
  p().dialogs.seqDialog = [&](const std::string&, const std::string&) {
    offered = p().seq.SeqCells;
    return std::string();
  };
  host.expectBox(MsgAnswer::Yes, "Save actual SEQUENCE first?");
  // The Save As dialog is cancelled: the program stays, with the user's sequence.
  EXPECT_FALSE(RequestClose(p()));
  EXPECT_EQ(offered, before);
  EXPECT_EQ(p().seq.SeqCells, before);
  EXPECT_EQ(p().seq.SeqTempo, 100);
  EXPECT_TRUE(p().shell.SequenceDialogCancelled);
  EXPECT_EQ(p().shell.ActiveDialog, "");
}

TEST_F(SeqDialogTest, SequenceDialogKeys) {
  File_Seq& d = openSeq();
  struct Case {
    int key;
    ui::Control* focus;
  } cases[] = {{'F', &d.FD_Seq_Files}, {'D', &d.FD_Seq_Dirs}, {'V', &d.FD_Seq_Drives},
               {'T', &d.FD_Seq_Filter}, {'N', &d.FD_Seq_FName}, {'P', &d.Play_CB}};
  d.FD_Seq_FName.text = "loop.seq";  // typed, with the caret at its end
  // With nothing selected beforehand, the later check proves that Alt+N selects the whole name
  // besides moving the focus there.
  d.FD_Seq_FName.selLength = 0;
  for (const Case& c : cases) {
    key(d, c.key, ui::AltKey);
    EXPECT_TRUE(c.focus->hasFocus()) << static_cast<char>(c.key);
  }
  EXPECT_EQ(selected(d.FD_Seq_FName), "loop.seq");
  key(d, ui::keys::Escape);
  EXPECT_TRUE(p().shell.SequenceDialogCancelled);
}

}  // namespace
}  // namespace zephyra::test
