// The File/Tone commands on tone files: what is saved, what is read (synthetic files and the
// real fixture files), the questions and messages of saving and loading. (The format alone:
// tests/unit/tone/tone_file_test.cpp.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialogs/tone_files.h"
#include "hosts/headless/memory_fs.h"
#include "shell/main_window.h"
#include "shell/menu_wiring.h"
#include "shell/settings.h"
#include "shell/shell_api.h"
#include "test_support.h"
#include "tone/sysex.h"
#include "tone/tone_file.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

Bytes readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes patchMessage(std::array<std::uint8_t, 7> pv, std::uint8_t ch = 0) {
  Bytes b{0xF0, 0x41, 0x36, ch, 0x21, 0x30, 0x01};
  for (int k = 0; k < 7; ++k) {
    b.push_back(static_cast<std::uint8_t>(k));
    b.push_back(pv[k]);
  }
  b.push_back(0xF7);
  return b;
}
std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

const std::array<std::uint8_t, 7> kPatch{11, 22, 33, 44, 55, 66, 77};

// A file system whose writes fail as a full disk does.
class FullDisk : public platform::PosixFileSystem {
 public:
  platform::FsError writeFileAtomic(const std::string&, const Bytes&) override {
    return error(platform::fserr::DiskFull);
  }
};

// A file system on which every file can be seen but none can be read.
class Unreadable : public platform::PosixFileSystem {
 public:
  platform::ReadResult readFile(const std::string&) override { return {error(platform::fserr::PermissionDenied), {}}; }
};

class ToneFileTest : public ProgramTest {
 protected:
  ToneFileTest() {
    p().midi.MidiEnabled = 1;
    p().midi.AutoSend = 0;
    p().main = std::make_unique<MainWindow>(p());
    SettingsPath(p());
    NewTone(p());
    SetupHeaders(p());
    WireToneFileMenus(p());
  }
  MainFrame& w() { return *p().main; }
  // The tone file dialog in "SaveAs" mode answers with these paths in turn ("" = Cancel).
  void dialogAnswers(std::vector<std::string> paths) {
    answers_ = std::move(paths);
    p().dialogs.toneDialog = [this](const std::string& mode, const std::string& caption) {
      dialogCalls.push_back(mode + "|" + caption);
      if (answers_.empty()) return std::string();
      std::string path = answers_.front();
      answers_.erase(answers_.begin());
      if (!path.empty()) p().tone.CurrentToneFile = path;
      return path;
    };
  }
  std::string put(const std::string& name, const Bytes& content) {
    std::string path = tmp.file(name);
    writeBytes(path, content);
    return path;
  }
  std::string copyFixture(const std::string& name) {
    std::string path = tmp.file(name);
    std::filesystem::copy_file(fixture("tones/" + name), path);
    return path;
  }
  std::vector<Bytes> sent() { return host.loopback().messages(); }
  std::vector<std::string> dialogCalls;

 private:
  std::vector<std::string> answers_;
};

TEST_F(ToneFileTest, SaveReplacesALongerFileExactly) {
  const std::string path = put("old.syx", Bytes(500, 0x55));
  p().tone.CurrentToneFile = path;
  p().tone.ToneSaved = false;
  w().Menu_Edit_Undo.enabled = true;
  w().Menu_File_Save.onClick();
  EXPECT_EQ(readBytes(path), ComposeToneFile(p()));
  EXPECT_EQ(readBytes(path).size(), 89u);
  EXPECT_TRUE(p().tone.ToneSaved);
  EXPECT_FALSE(w().Menu_Edit_Undo.enabled);
  EXPECT_EQ(p().shell.RecentTones[0], path);
  EXPECT_EQ(w().Menu_File_Recent[0].caption, "&1 " + path);
}

TEST_F(ToneFileTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
  const std::string path = put("old.syx", Bytes(500, 0x55));
  host.setFileSystem(std::make_unique<FullDisk>());
  p().tone.CurrentToneFile = path;
  p().tone.ToneSaved = false;
  w().Menu_Edit_Undo.enabled = true;
  host.expectBox(MsgAnswer::OK, "Error 61: Disk full");
  EXPECT_FALSE(SaveToneFile(p()));
  EXPECT_EQ(host.boxes.back().icon, MsgIcon::Critical);
  EXPECT_EQ(readBytes(path), Bytes(500, 0x55));
  EXPECT_FALSE(p().tone.ToneSaved);
  EXPECT_TRUE(w().Menu_Edit_Undo.enabled);
  EXPECT_EQ(p().shell.RecentTones[0], "");
}

TEST_F(ToneFileTest, SaveNeedsAFileName) {
  for (const std::string name : {"", ".syx"}) {
    p().tone.CurrentToneFile = name;
    w().Menu_File_Save.onClick();  // does nothing
  }
  EXPECT_TRUE(host.boxes.empty());
  p().tone.CurrentToneFile = "";
  host.expectBox(MsgAnswer::OK, "Wrong filename!");
  EXPECT_FALSE(SaveToneFile(p()));
}

TEST_F(ToneFileTest, SaveAsNamesTheFileInTheCaption) {
  const std::string path = tmp.file("My Tone.syx");
  p().tone.ToneSaved = false;
  dialogAnswers({path});
  w().Menu_File_SaveAs.onClick();
  EXPECT_EQ(dialogCalls, (std::vector<std::string>{"SaveAs|Save Tone File"}));
  EXPECT_EQ(readBytes(path), ComposeToneFile(p()));
  EXPECT_EQ(w().caption, "Zephyra - MY TONE.SYX");
  EXPECT_EQ(p().tone.CurrentToneFile, path);  // its case is kept for the next save
  EXPECT_TRUE(w().Menu_File_Save.enabled);
  EXPECT_TRUE(p().tone.ToneSaved);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ToneFileTest, SaveAsAsksBeforeOverwriting) {
  const std::string taken = put("taken.syx", Bytes(5, 1)), other = tmp.file("other.syx");
  // No: choose again; then a new name is saved.
  dialogAnswers({taken, other});
  host.expectBox(MsgAnswer::No, "File exists: " + taken + " Overwrite?");
  EXPECT_TRUE(SaveToneFileAs(p()));
  EXPECT_EQ(host.boxes.back().buttons, MsgButtons::YesNoCancel);
  EXPECT_EQ(host.boxes.back().icon, MsgIcon::Critical);
  EXPECT_EQ(readBytes(taken), Bytes(5, 1));
  EXPECT_EQ(readBytes(other).size(), 89u);

  // Cancel: nothing saved, the file name as before.
  p().tone.CurrentToneFile = other;
  dialogAnswers({taken});
  host.expectBox(MsgAnswer::Cancel, "File exists: " + taken + " Overwrite?");
  EXPECT_FALSE(SaveToneFileAs(p()));
  EXPECT_EQ(readBytes(taken), Bytes(5, 1));
  EXPECT_EQ(p().tone.CurrentToneFile, other);

  // Yes: replaced.
  dialogAnswers({taken});
  host.expectBox(MsgAnswer::Yes, "File exists: " + taken + " Overwrite?");
  EXPECT_TRUE(SaveToneFileAs(p()));
  EXPECT_EQ(readBytes(taken).size(), 89u);
}

TEST_F(ToneFileTest, SaveAsAsksAlsoBeforeReplacingAFileItCannotRead) {
  const std::string locked = put("locked.syx", Bytes(5, 1));
  host.setFileSystem(std::make_unique<Unreadable>());
  dialogAnswers({locked});
  host.expectBox(MsgAnswer::Cancel, "File exists: " + locked + " Overwrite?");
  EXPECT_FALSE(SaveToneFileAs(p()));
  EXPECT_EQ(readBytes(locked), Bytes(5, 1));
}

TEST_F(ToneFileTest, SaveAsCancelledOrFailedChangesNothing) {
  SetMainCaption(p(), "Zephyra - /OLD.SYX");
  p().tone.CurrentToneFile = "/old.syx";
  p().tone.ToneSaved = false;
  dialogAnswers({""});
  EXPECT_FALSE(SaveToneFileAs(p()));
  EXPECT_TRUE(host.boxes.empty());

  host.setFileSystem(std::make_unique<FullDisk>());
  dialogAnswers({tmp.file("new.syx")});
  host.expectBox(MsgAnswer::OK, "SaveAs Error 61 : Disk full");
  EXPECT_FALSE(SaveToneFileAs(p()));
  EXPECT_EQ(p().tone.CurrentToneFile, "/old.syx");
  EXPECT_EQ(w().caption, "Zephyra - /OLD.SYX");
  EXPECT_FALSE(p().tone.ToneSaved);
}

// ---- reading ----------------------------------------------------------------------------------

TEST_F(ToneFileTest, WhatTheReaderTakes) {
  struct Case {
    const char* what;
    Bytes file;
    int toneSeed;  // -1: no tone taken
    bool patch;
  };
  const Bytes head{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};  // a short message of another kind
  const Bytes five = toneMessage(5);
  const Bytes noEnd(five.begin(), five.begin() + 66);
  const std::vector<Case> cases{
      {"tone and patch at the start", cat({toneMessage(1), patchMessage(kPatch)}), 1, true},
      {"one byte before them", cat({{0x00}, toneMessage(1), patchMessage(kPatch)}), 1, false},
      {"patch before the tone", cat({patchMessage(kPatch), toneMessage(1)}), 1, false},
      {"channel 12", toneMessage(2, 0x0B), 2, false},
      {"any channel byte", cat({toneMessage(2, 0x7F), patchMessage(kPatch, 0x33)}), 2, true},
      {"an MKS-70 dump", toneMessage(2, 0, 0x24), -1, false},
      {"tone without its end byte", noEnd, 5, false},
      {"behind a short message", cat({head, toneMessage(6)}), 6, false},
      {"a short message at the end", cat({toneMessage(1), patchMessage(kPatch), {0xF0, 0x01, 0xF7}}), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewTone(p());
    const auto before = p().tone.ToneData;
    const std::string path = put("case.syx", c.file);
    if (c.toneSeed < 0) host.expectBox(MsgAnswer::OK, "Wrong MIDI system exclusive data!");
    EXPECT_EQ(LoadToneFile(p(), path, "Open"), c.toneSeed >= 0);
    EXPECT_EQ(p().tone.ToneData, c.toneSeed >= 0 ? toneValues(c.toneSeed) : before);
    std::array<std::uint8_t, 9> patch{0, 0, 0, 0, 0, 0, 64, 0, 0};
    if (c.patch) std::copy(kPatch.begin(), kPatch.end(), patch.begin());
    EXPECT_EQ(p().tone.PatchData, patch);
    EXPECT_FALSE(p().tone.LoadingTone);
  }
}

TEST_F(ToneFileTest, AFileEndingInsideAMessageIsAReadError) {
  const Bytes tone = toneMessage(1);
  const Bytes patch = patchMessage(kPatch);
  struct Case {
    const char* what;
    Bytes file;
    bool takesTone;
  };
  const std::vector<Case> cases{
      {"header only", Bytes(tone.begin(), tone.begin() + 7), false},
      {"half a tone", Bytes(tone.begin(), tone.begin() + 40), false},
      {"a lone F0", {0xF0}, false},
      {"a cut header", {0x00, 0xF0, 0x41, 0x35}, false},
      {"tone, then half a patch", cat({tone, Bytes(patch.begin(), patch.begin() + 20)}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewTone(p());
    const auto before = p().tone.ToneData;
    const std::string path = put("cut.syx", c.file);
    host.expectBox(MsgAnswer::OK, "Error 62: Input past end of file");
    EXPECT_EQ(LoadToneFile(p(), path, "Open"), c.takesTone);
    EXPECT_EQ(p().tone.ToneData, c.takesTone ? toneValues(1) : before);
    EXPECT_EQ(p().tone.PatchData[0], 0);  // nothing of a cut message is taken
    EXPECT_FALSE(p().tone.LoadingTone);
    EXPECT_EQ(p().tone.CurrentToneFile, c.takesTone ? path : "");
  }
  // Previewing the same file reports it too.
  const std::string path = put("cut.syx", Bytes(tone.begin(), tone.begin() + 40));
  host.expectBox(MsgAnswer::OK, "Error 62: Input past end of file");
  EXPECT_FALSE(LoadToneFile(p(), path, "Soundcheck"));
}

TEST_F(ToneFileTest, OpenMakesTheFileCurrent) {
  const std::string path = put("Bass Lines.syx", cat({toneMessage(1), patchMessage(kPatch)}));
  p().tone.ToneSaved = false;  // loading leaves it as the Open command left it
  EXPECT_TRUE(LoadToneFile(p(), path, "Open"));
  EXPECT_EQ(w().caption, "Zephyra - " + upper(path));
  EXPECT_TRUE(w().Menu_File_Save.enabled);
  EXPECT_EQ(p().tone.CurrentToneFile, path);
  EXPECT_EQ(p().shell.RecentTones[0], path);
  EXPECT_TRUE(w().Menu_File_Recent[0].visible);
  EXPECT_FALSE(p().tone.LoadingTone);
  EXPECT_FALSE(p().tone.ToneSaved);
  EXPECT_EQ(p().tone.ToneName, "TONE1");
}

TEST_F(ToneFileTest, APreviewChangesOnlyTheTone) {
  const std::string path = put("preview.syx", cat({toneMessage(1), patchMessage(kPatch)}));
  EXPECT_FALSE(LoadToneFile(p(), path, "Soundcheck"));
  EXPECT_EQ(p().tone.ToneData, toneValues(1));
  EXPECT_EQ(p().tone.PatchData[0], 11);
  EXPECT_TRUE(p().tone.LoadingTone);  // until the dialog ends
  EXPECT_EQ(w().caption, "Zephyra");
  EXPECT_EQ(p().tone.CurrentToneFile, "");
  EXPECT_EQ(p().shell.RecentTones[0], "");
  EXPECT_FALSE(w().Menu_File_Save.enabled);
}

TEST_F(ToneFileTest, FilesWithoutATone) {
  for (const Bytes& content : {Bytes{}, Bytes{0x41, 0x35, 0x00, 0xF7}}) {
    const std::string path = put("none.syx", content);
    host.expectBox(MsgAnswer::OK, "Wrong MIDI system exclusive data!");
    EXPECT_FALSE(LoadToneFile(p(), path, "Open"));
    EXPECT_EQ(host.boxes.back().icon, MsgIcon::Critical);
    EXPECT_FALSE(p().tone.LoadingTone);
    EXPECT_EQ(w().caption, "Zephyra");
    EXPECT_FALSE(LoadToneFile(p(), path, "Soundcheck"));  // a preview says nothing
  }
  EXPECT_EQ(host.boxes.size(), 2u);
  host.expectBox(MsgAnswer::OK, "File not found: " + tmp.file("missing.syx"));
  EXPECT_FALSE(LoadToneFile(p(), tmp.file("missing.syx"), "Open"));
  EXPECT_FALSE(p().tone.LoadingTone);
}

// Whether a file is read at all is decided by its status: a file that cannot be read says why,
// a huge one is refused unread.
TEST_F(ToneFileTest, LoadChecksTheFileBeforeReadingIt) {
  auto mem = std::make_unique<platform::MemoryFileSystem>();
  platform::MemoryFileSystem& fs = *mem;
  host.setFileSystem(std::move(mem));
  fs.addFile("/t/locked.syx", toneMessage(1)).readError = platform::fserr::PermissionDenied;
  fs.addFile("/closed/x.syx", toneMessage(1));
  fs.statErrors["/closed/x.syx"] = platform::fserr::PermissionDenied;  // a folder that may not be searched
  fs.addFile("/t/huge.syx", toneMessage(1)).size = 2'147'483'648u;
  fs.addFile("/t/over.syx", toneMessage(1)).size = platform::MaxLoadFileSize + 1;
  fs.addFile("/t/limit.syx", toneMessage(3)).size = platform::MaxLoadFileSize;
  fs.addDir("/t/folder.syx");
  struct Case {
    std::string path, box;
    bool read;  // the file's bytes were asked for
  } cases[] = {
      {"/t/locked.syx", "Error 70: Permission denied", true},
      {"/closed/x.syx", "Error 70: Permission denied", false},
      {"/t/huge.syx", "File too large (more than 16 MB): /t/huge.syx", false},
      {"/t/over.syx", "File too large (more than 16 MB): /t/over.syx", false},
      {"/t/missing.syx", "File not found: /t/missing.syx", false},
      {"/t/folder.syx", "File not found: /t/folder.syx", false},
      {"/gone/x.syx", "File not found: /gone/x.syx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const int reads = fs.reads;
    host.expectBox(MsgAnswer::OK, c.box);
    EXPECT_FALSE(LoadToneFile(p(), c.path, "Open"));
    EXPECT_EQ(host.boxes.back().icon, MsgIcon::Critical);
    EXPECT_EQ(fs.reads - reads, c.read ? 1 : 0);
    EXPECT_EQ(p().tone.ToneData, NewToneValues);
    EXPECT_FALSE(p().tone.LoadingTone);
    EXPECT_TRUE(platform::FileExists(p().fs(), c.path) == (c.path == "/t/locked.syx" || c.box.starts_with("File too")));
  }
  // A preview of a huge file is refused the same way; a file of exactly the limit is read.
  host.expectBox(MsgAnswer::OK, "File too large (more than 16 MB): /t/huge.syx");
  EXPECT_FALSE(LoadToneFile(p(), "/t/huge.syx", "Soundcheck"));
  EXPECT_TRUE(LoadToneFile(p(), "/t/limit.syx", "Open"));
  EXPECT_EQ(p().tone.ToneData, toneValues(3));
  EXPECT_EQ(host.pendingAnswers(), 0u);
}

// The same on the real file system, as a user whom the file's permissions stop.
TEST_F(ToneFileTest, AFileWithoutReadPermissionGivesPermissionDenied) {
  const std::string locked = put("locked.syx", toneMessage(1));
  ::chmod(locked.c_str(), 0000);
  ::chmod(tmp.path().c_str(), 0755);
  EXPECT_EQ(AsOtherUser([&] {
              if (!platform::FileExists(p().fs(), locked)) return 1;
              host.expectBox(MsgAnswer::OK, "Error 70: Permission denied");
              if (LoadToneFile(p(), locked, "Open")) return 2;
              return host.boxes.size() == 1 ? 0 : 3;
            }),
            0);
}

TEST_F(ToneFileTest, SecondToneOfAFile) {
  const std::string path = put("two.syx", cat({toneMessage(1), toneMessage(2)}));
  // Previewing: No stops at the first tone.
  host.expectBox(MsgAnswer::No, "File contains another TONE. Load it?");
  LoadToneFile(p(), path, "Soundcheck");
  EXPECT_EQ(p().tone.ToneData, toneValues(1));
  // Opening: the second tone is taken whatever the answer; Yes saves the first one first.
  const std::string saved = tmp.file("first.syx");
  dialogAnswers({saved});
  host.expectBox(MsgAnswer::Yes, "File contains another TONE. Save old TONE first?");
  EXPECT_TRUE(LoadToneFile(p(), path, "Open"));
  EXPECT_EQ(p().tone.ToneData, toneValues(2));
  const Bytes first = readBytes(saved);
  ASSERT_EQ(first.size(), 89u);
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 67), toneMessage(1));
  EXPECT_EQ(p().tone.CurrentToneFile, path);
  EXPECT_EQ(p().shell.RecentTones[0], path);
  EXPECT_EQ(p().shell.RecentTones[1], saved);
}

// A host that tells the test about each message box as it comes up.
class BoxWatchingHost : public platform::HeadlessHost {
 public:
  std::function<void(const std::string&)> onBox;
  MsgAnswer messageBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) override {
    if (onBox) onBox(text);
    return HeadlessHost::messageBox(text, buttons, icon, title);
  }
};

// While a file's further tone is asked about, the windows have been brought in step with the tone
// taken last (the one the question is about), whether the file is opened or previewed.
TEST(ToneFileQuestionsTest, TheWindowsShowTheToneEachQuestionIsAbout) {
  TempDir tmp;
  BoxWatchingHost host;
  host.programDir = tmp.path();
  host.configDir = tmp.path() + "/config";
  Program p(host);
  p.main = std::make_unique<MainWindow>(p);
  SettingsPath(p);
  NewTone(p);
  SetupHeaders(p);
  const std::string path = tmp.file("three.syx");
  writeBytes(path, cat({toneMessage(1), patchMessage(kPatch), toneMessage(2), toneMessage(3)}));
  int refreshesWhenShown = -1;
  p.tone.hooks.onWholeTone.add([&] { refreshesWhenShown = host.headlessUi().refreshes; });
  std::vector<std::string> asked;  // the tone name shown with each question
  host.onBox = [&](const std::string&) {
    EXPECT_GT(host.headlessUi().refreshes, refreshesWhenShown) << "asked before the windows show the tone";
    asked.push_back(p.tone.ToneName);
  };
  for (const char* purpose : {"Open", "Soundcheck"}) {
    SCOPED_TRACE(purpose);
    asked.clear();
    const bool open = std::string(purpose) == "Open";
    for (int k = 0; k < 2; ++k)
      host.expectBox(open ? MsgAnswer::No : MsgAnswer::Yes,
                     open ? "File contains another TONE. Save old TONE first?" : "File contains another TONE. Load it?");
    LoadToneFile(p, path, purpose);
    EXPECT_EQ(asked, (std::vector<std::string>{"TONE1", "TONE2"}));
    EXPECT_EQ(p.tone.ToneName, "TONE3");
  }
}

// The synthesizer follows each tone of the file, once, with the patch values behind it (a tone
// and its patch message went out as two sends, the first with the old patch values).
TEST_F(ToneFileTest, AutoSendSendsEachToneOnceWithItsPatch) {
  const std::string path = put("std.syx", cat({toneMessage(1), patchMessage(kPatch)}));
  struct Case {
    std::string synth;
    int autoSend;
    std::size_t sends;
  };
  for (const Case& c : std::vector<Case>{{"Roland JX-8P", 1, 1}, {"Roland JX-8P", 0, 0}, {"Roland MKS-70", 1, 0}}) {
    p().midi.SynthType = c.synth;
    p().midi.AutoSend = c.autoSend;
    SetupHeaders(p());
    host.loopback().clear();
    LoadToneFile(p(), path, "Open");
    ASSERT_EQ(sent().size(), c.sends) << c.synth << " AutoSend " << c.autoSend;
  }
  p().midi.SynthType = "Roland JX-8P";
  p().midi.AutoSend = 1;
  SetupHeaders(p());
  NewTone(p());
  host.loopback().clear();
  LoadToneFile(p(), path, "Open");
  EXPECT_EQ(sent(), std::vector<Bytes>{cat({toneMessage(1), patchMessage(kPatch)})});

  // Two tones: each goes out once.
  const std::string two = put("two.syx", cat({toneMessage(1), patchMessage(kPatch), toneMessage(2)}));
  host.loopback().clear();
  host.expectBox(MsgAnswer::No, "File contains another TONE. Save old TONE first?");
  LoadToneFile(p(), two, "Open");
  const std::vector<Bytes> msgs = sent();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0], cat({toneMessage(1), patchMessage(kPatch)}));
  EXPECT_EQ(Bytes(msgs[1].begin(), msgs[1].begin() + 67), toneMessage(2));
}

TEST_F(ToneFileTest, OnlyTonesAndPatchesAreFollowedBySends) {
  p().midi.AutoSend = 1;
  SetupHeaders(p());
  // Other devices' messages around a standard tone: the tone is sent once, with its patch.
  const Bytes other{0xF0, 0x43, 0x10, 0x01, 0x02, 0xF7}, shortOne{0xF0, 0x7E, 0xF7};
  const std::string mixed = put("mixed.syx", cat({toneMessage(1), patchMessage(kPatch), other, shortOne, other}));
  host.loopback().clear();
  EXPECT_TRUE(LoadToneFile(p(), mixed, "Open"));
  const std::vector<Bytes> msgs = sent();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], cat({toneMessage(1), patchMessage(kPatch)}));

  // A megabyte of noise holds thousands of F0 bytes but no tone: nothing is sent, on Open (which
  // says so) and on a preview (which stays silent).
  Bytes noise(1 << 20);
  std::uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  ASSERT_GT(std::count(noise.begin(), noise.end(), 0xF0), 1000);
  const std::string junk = put("noise.syx", noise);
  const auto before = p().tone.ToneData;
  for (const char* purpose : {"Open", "Soundcheck"}) {
    host.loopback().clear();
    host.boxes.clear();
    if (std::string(purpose) == "Open") host.expectBox(MsgAnswer::OK, "Wrong MIDI system exclusive data!");
    EXPECT_FALSE(LoadToneFile(p(), junk, purpose));
    EXPECT_TRUE(sent().empty()) << purpose << ": " << sent().size() << " sends";
    EXPECT_EQ(p().tone.ToneData, before) << purpose;
  }
}

// ---- the real files ---------------------------------------------------------------------------

TEST_F(ToneFileTest, SingleToneFixturesGiveTheirNameAndValues) {
  struct Case {
    std::string file, name;
  };
  for (const Case& c : std::vector<Case>{
           {"bright.syx", "BRIGHT"}, {"good-bass.syx", "GOOD BASS"}, {"stab-orch.syx", "STAB ORCH"}}) {
    const std::string path = copyFixture(c.file);
    const Bytes raw = readBytes(path);
    ASSERT_TRUE(LoadToneFile(p(), path, "Open")) << c.file;
    EXPECT_EQ(p().tone.ToneName, c.name);
    EXPECT_EQ(Bytes(p().tone.ToneData.begin(), p().tone.ToneData.end()), Bytes(raw.begin() + 7, raw.begin() + 66));
  }
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ToneFileTest, TheBankAsksForEveryFurtherTone) {
  const std::string path = copyFixture("bank-rom0.syx");
  const Bytes raw = readBytes(path);
  for (int k = 0; k < 31; ++k) host.expectBox(MsgAnswer::No, "File contains another TONE. Save old TONE first?");
  EXPECT_TRUE(LoadToneFile(p(), path, "Open"));
  EXPECT_EQ(host.pendingAnswers(), 0u);
  EXPECT_EQ(host.boxes.size(), 31u);
  const std::size_t last = 31 * 78;
  EXPECT_EQ(Bytes(p().tone.ToneData.begin(), p().tone.ToneData.end()),
            Bytes(raw.begin() + last + 7, raw.begin() + last + 66));

  // Previewing: Yes goes on, No stops.
  host.expectBox(MsgAnswer::Yes, "File contains another TONE. Load it?");
  host.expectBox(MsgAnswer::No, "File contains another TONE. Load it?");
  LoadToneFile(p(), path, "Soundcheck");
  EXPECT_EQ(p().tone.ToneName, "CHARIOTS");
}

TEST_F(ToneFileTest, ValuesAbove127SurviveLoadSaveAndReload) {
  struct Case {
    int tone;  // counting from 1
    std::string name;
    int index;
  };
  const std::string bank = copyFixture("bank-rom0.syx");
  for (const Case& c : std::vector<Case>{{16, "H ORGAN", 25}, {21, "SHORT/BRIT", 23}}) {
    SCOPED_TRACE(c.name);
    for (int k = 2; k <= c.tone; ++k) host.expectBox(MsgAnswer::Yes, "File contains another TONE. Load it?");
    host.expectBox(MsgAnswer::No, "File contains another TONE. Load it?");
    LoadToneFile(p(), bank, "Soundcheck");
    ASSERT_EQ(p().tone.ToneName, c.name);
    ASSERT_EQ(p().tone.ToneData[c.index], 0x80);

    const std::string copy = tmp.file("copy.syx");
    p().tone.CurrentToneFile = copy;
    ASSERT_TRUE(SaveToneFile(p()));
    EXPECT_EQ(readBytes(copy)[7 + c.index], 0x80);

    p().tone.ToneData[c.index] = 0;
    ASSERT_TRUE(LoadToneFile(p(), copy, "Open"));
    EXPECT_EQ(p().tone.ToneData[c.index], 0x80);
  }
}

// ---- the menu commands ------------------------------------------------------------------------

TEST_F(ToneFileTest, NewAsksAboutChangesFirst) {
  p().midi.AutoSend = 0;  // New sends regardless
  p().tone.ToneData = toneValues(7);
  p().tone.CurrentToneFile = "/x.syx";
  p().tone.ToneSaved = false;
  // Yes, then the save dialog is cancelled: the tone stays.
  dialogAnswers({""});
  host.expectBox(MsgAnswer::Yes, "Save actual TONE first?");
  w().Menu_File_New.onClick();
  EXPECT_EQ(p().tone.ToneData, toneValues(7));
  EXPECT_TRUE(sent().empty());
  // No: the changes go, a new tone is made and sent.
  host.expectBox(MsgAnswer::No, "Save actual TONE first?");
  w().Menu_File_New.onClick();
  EXPECT_TRUE(p().tone.ToneSaved);
  EXPECT_EQ(p().tone.ToneData[13], 56);
  EXPECT_EQ(p().tone.CurrentToneFile, "");
  EXPECT_FALSE(p().tone.LoadingTone);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].size(), 89u);
  EXPECT_EQ(host.boxes.back().icon, MsgIcon::Question);
  EXPECT_EQ(host.boxes.back().buttons, MsgButtons::YesNo);
}

TEST_F(ToneFileTest, OpenShowsTheDialogOnceTheToneIsSavedOrGivenUp) {
  const std::string path = put("open.syx", toneMessage(9));
  p().dialogs.toneDialog = [&](const std::string& mode, const std::string& caption) {
    dialogCalls.push_back(mode + "|" + caption);
    LoadToneFile(p(), path, "Open");
    return path;
  };
  w().Menu_File_Open.onClick();  // nothing to ask
  EXPECT_EQ(dialogCalls, (std::vector<std::string>{"Open|Open Tone File"}));
  EXPECT_EQ(p().tone.ToneData, toneValues(9));

  p().tone.ToneSaved = false;
  host.expectBox(MsgAnswer::No, "Save actual TONE first?");
  w().Menu_File_Open.onClick();
  EXPECT_EQ(dialogCalls.size(), 2u);
}

TEST_F(ToneFileTest, RecentEntriesOpenTheirFile) {
  const std::string a = put("a.syx", toneMessage(1)), b = put("b.syx", toneMessage(2));
  AddRecentTone(p(), a);
  AddRecentTone(p(), b);
  ASSERT_EQ(w().Menu_File_Recent[1].caption, "&2 " + a);
  // Unsaved changes are not thrown away silently: the entry asks as File/Open does.
  p().tone.ToneSaved = false;
  host.expectBox(MsgAnswer::No, "Save actual TONE first?");
  w().Menu_File_Recent[1].onClick();
  EXPECT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(p().tone.ToneData, toneValues(1));
  EXPECT_EQ(p().tone.CurrentToneFile, a);
  EXPECT_EQ(w().Menu_File_Recent[0].caption, "&1 " + a);
  EXPECT_EQ(w().Menu_File_Recent[1].caption, "&2 " + b);
  w().Menu_File_Recent[3].onClick();  // an empty entry does nothing
  EXPECT_EQ(host.boxes.size(), 1u);
}

TEST_F(ToneFileTest, ARecentEntryAsksBeforeReplacingChanges) {
  struct Case {
    const char* what;
    MsgAnswer answer;
    std::string saveAs;  // "" = the save dialog is cancelled
    bool loads;
  };
  const std::vector<Case> cases{
      {"No gives the changes up", MsgAnswer::No, "", true},
      {"Yes, then the save is cancelled: the changed tone stays", MsgAnswer::Yes, "", false},
      {"Yes saves the changed tone first", MsgAnswer::Yes, tmp.file("kept.syx"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewTone(p());
    const std::string a = put("a.syx", toneMessage(1));
    p().shell.RecentTones = {};
    AddRecentTone(p(), a);
    p().tone.ToneData = toneValues(7);
    p().tone.ToneSaved = false;
    dialogAnswers({c.saveAs});
    host.expectBox(c.answer, "Save actual TONE first?");
    w().Menu_File_Recent[0].onClick();
    EXPECT_EQ(host.pendingAnswers(), 0u);
    EXPECT_EQ(p().tone.ToneData, c.loads ? toneValues(1) : toneValues(7));
    EXPECT_EQ(p().tone.CurrentToneFile, c.loads ? a : "");
    EXPECT_EQ(p().tone.ToneSaved, c.loads);
    if (!c.saveAs.empty()) {
      const Bytes kept = readBytes(c.saveAs);
      ASSERT_EQ(kept.size(), 89u);
      EXPECT_EQ(Bytes(kept.begin(), kept.begin() + 67), toneMessage(7));
    }
  }
}

}  // namespace
}  // namespace zephyra::test
