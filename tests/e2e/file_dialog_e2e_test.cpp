// The real program's tone file dialog over real folders: Qt's widgets on the offscreen platform,
// the output on a JACK port. Real mouse clicks browse a tree of folders, a click on a file
// previews it (the synthesizer gets the tone, then the check note a second later), the bank file
// asks about its second tone, and OK makes the chosen file current.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include "jack_support.h"
#include "program_on_peer.h"
#include "qt_support.h"
#include "hosts/qt/qt_host.h"
#include "editor/editor.h"
#include "dialogs/file_syx.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/startup.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using e2e::pump;
using e2e::pumpUntil;
using e2e::qtApp;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class FileDialogE2E : public e2e::ProgramOnJackPeer {
 protected:
  FileDialogE2E() : ProgramOnJackPeer("fd-e2e", "zephyra-jx8p-files") {}
  void prepare() override {
    tones = base / "Library" / "Tones";
    fs::create_directories(tones / "Banks" / "Factory ROM");
    fs::create_directories(tones / "Leads");
    fs::copy_file(std::string(ZEPHYRA_FIXTURES) + "/tones/bright.syx", tones / "bright.syx");
    fs::copy_file(std::string(ZEPHYRA_FIXTURES) + "/tones/good-bass.syx", tones / "Leads" / "good-bass.syx");
    fs::copy_file(std::string(ZEPHYRA_FIXTURES) + "/tones/bank-rom0.syx",
                  tones / "Banks" / "Factory ROM" / "bank-rom0.syx");
  }
  std::string moreSettings() override {
    return "Autoplay=1\nSoundcheck=0\nSoundcheck Note=36\nSoundcheck Velocity=90\n[Recent Files]\nTones=" +
           tones.string() + "/\n";
  }
  void SetUp() override {
    ProgramOnJackPeer::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(program->midi.MidiEnabled, 1);
    // Message boxes are modal: a timer answers them as the user would and records their texts.
    answerer = new QTimer(&qtApp());
    QObject::connect(answerer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      const std::string text = box->text().toStdString();
      boxes.push_back(text);
      // What the Editor's name display shows meanwhile, beside what it holds.
      if (program && program->editor)
        if (auto* name = qobject_cast<QLineEdit*>(host->qtUi().widget(program->editor->Tone_Name)))
          shownWithBox.emplace_back(name->text().toStdString(), program->editor->Tone_Name.text);
      QMessageBox::StandardButton b = QMessageBox::No;
      if (!answers.empty()) {
        b = answers.front();
        answers.pop_front();
      }
      if (QAbstractButton* button = box->button(b)) button->click();
      else box->reject();
    });
    answerer->start(20);
    pump(50ms);
  }

  void TearDown() override {
    if (answerer) {
      answerer->stop();
      delete answerer;
    }
    if (program && program->fileSyx && program->fileSyx->visible) program->ui().close(*program->fileSyx);
    ProgramOnJackPeer::TearDown();
  }


  QListWidget* list(ui::Control& c) {
    auto* lw = qobject_cast<QListWidget*>(host->qtUi().widget(c));
    EXPECT_NE(lw, nullptr) << c.name;
    return lw;
  }
  // The row whose text, without its indentation, is `text`.
  int row(QListWidget* lw, const std::string& text) {
    for (int i = 0; i < lw->count(); ++i)
      if (lw->item(i)->text().trimmed().toStdString() == text) return i;
    return -1;
  }
  void mouseOn(QListWidget* lw, int r, QEvent::Type type) {
    const QPointF at = QPointF(lw->visualItemRect(lw->item(r)).center());
    const QPointF global = lw->viewport()->mapToGlobal(at);
    QMouseEvent e(type, at, at, global, Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lw->viewport(), &e);
  }
  void click(QListWidget* lw, int r) {
    ASSERT_GE(r, 0);
    mouseOn(lw, r, QEvent::MouseButtonPress);
    pump(5ms);
    mouseOn(lw, r, QEvent::MouseButtonRelease);
    pump(5ms);
  }
  void doubleClick(QListWidget* lw, int r) {
    ASSERT_GE(r, 0);
    mouseOn(lw, r, QEvent::MouseButtonPress);
    mouseOn(lw, r, QEvent::MouseButtonRelease);
    mouseOn(lw, r, QEvent::MouseButtonDblClick);
    mouseOn(lw, r, QEvent::MouseButtonRelease);
    pump(20ms);
  }
  std::vector<Bytes> received() {
    std::vector<Bytes> out;
    for (const auto& e : peer->events()) out.push_back(e.bytes);
    return out;
  }

  fs::path tones;
  QTimer* answerer = nullptr;
  std::deque<QMessageBox::StandardButton> answers;
  std::vector<std::string> boxes;
  std::vector<std::pair<std::string, std::string>> shownWithBox;  // shown, held
};

TEST_F(FileDialogE2E, BrowsePreviewAndOpenTheBank) {
  Program& p = *program;
  QAction* open = host->qtUi().action(p.main->Menu_File_Open);
  ASSERT_NE(open, nullptr);
  open->trigger();
  ASSERT_TRUE(pumpUntil([&] { return p.fileSyx && host->qtUi().window(*p.fileSyx); }, 2s));
  File_Syx& d = *p.fileSyx;
  EXPECT_EQ(d.caption, "Open Tone File");
  EXPECT_EQ(p.shell.ActiveDialog, "File_Syx");
  EXPECT_FALSE(host->qtUi().window(*p.editor)->isEnabled());
  EXPECT_EQ(d.FD_Syx_Dir.caption, tones.string());
  auto* name = qobject_cast<QLineEdit*>(host->qtUi().widget(d.FD_Syx_FName));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->selectedText().toStdString(), "*.syx");

  // A click on a file: the tone goes out, the check note (C1 at 90) follows about a second later.
  QListWidget* files = list(d.FD_Syx_Files);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->count(), 1);
  peer->clear();
  const std::int64_t clickedUs = peer->nowUs();
  click(files, row(files, "bright.syx"));
  ASSERT_TRUE(peer->waitForEvents(2, 3s));
  pumpUntil([&] { return !peer->noteOnTimesUs().empty(); }, 5s);
  const auto events = peer->events();
  ASSERT_FALSE(peer->noteOnTimesUs().empty());
  EXPECT_EQ(p.tone.ToneName, "BRIGHT");
  auto tone = std::find_if(events.begin(), events.end(), [](const e2e::MidiEvent& e) {
    return e.bytes.size() > 7 && e.bytes[0] == 0xF0 && e.bytes[2] == 0x35;
  });
  ASSERT_NE(tone, events.end());
  auto note = std::find_if(events.begin(), events.end(),
                           [](const e2e::MidiEvent& e) { return e.bytes == Bytes{0x90, 36, 90}; });
  ASSERT_NE(note, events.end());
  EXPECT_LT(tone, note);
  // The wait is counted from the click: on a busy machine the tone itself may arrive late, and
  // every client of the shared test server is held up by the slowest (it runs synchronously).
  EXPECT_GE(note->timeUs - clickedUs, 900'000);
  EXPECT_LT(note->timeUs - clickedUs, 4'000'000);

  // Into the nested folders with double clicks.
  QListWidget* dirs = list(d.FD_Syx_Dirs);
  doubleClick(dirs, row(dirs, "Banks"));
  ASSERT_EQ(d.FD_Syx_Dir.caption, (tones / "Banks").string());
  doubleClick(dirs, row(dirs, "Factory ROM"));
  ASSERT_EQ(d.FD_Syx_Dir.caption, (tones / "Banks" / "Factory ROM").string());
  EXPECT_EQ(p.shell.ToneDir, (tones / "Banks" / "Factory ROM").string());

  // The bank previewed: its second tone is asked about.
  answers = {QMessageBox::No};
  files = list(d.FD_Syx_Files);
  click(files, row(files, "bank-rom0.syx"));
  ASSERT_TRUE(pumpUntil([&] { return !boxes.empty(); }, 3s));
  EXPECT_EQ(boxes.front(), "File contains another TONE. Load it?");
  EXPECT_EQ(d.FD_Syx_FName.text, "bank-rom0.syx");
  pump(1500ms);  // the check note
  EXPECT_EQ(p.tone.ToneName, "CATHEDRAL");
  EXPECT_EQ(p.main->caption, "Zephyra");

  // OK in "Open" mode: each further tone asks whether to save the one before; No keeps going.
  // Meanwhile the Editor shows the tone each question is about.
  boxes.clear();
  shownWithBox.clear();
  answers.assign(40, QMessageBox::No);
  auto* ok = qobject_cast<QAbstractButton*>(host->qtUi().widget(d.FD_Syx_OK));
  ASSERT_NE(ok, nullptr);
  ok->click();
  ASSERT_TRUE(pumpUntil([&] { return !p.fileSyx || !p.fileSyx->visible; }, 10s));
  const std::string path = (tones / "Banks" / "Factory ROM" / "bank-rom0.syx").string();
  EXPECT_EQ(p.main->caption, "Zephyra - " + upper(path));
  EXPECT_EQ(p.tone.CurrentToneFile, path);
  EXPECT_EQ(p.shell.RecentTones[0], path);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), "File contains another TONE. Save old TONE first?");
  ASSERT_EQ(shownWithBox.size(), boxes.size());
  for (const auto& [shown, held] : shownWithBox) EXPECT_EQ(shown, held);
  EXPECT_NE(shownWithBox.front().first, shownWithBox.back().first);
  EXPECT_EQ(p.shell.ActiveDialog, "");
  EXPECT_TRUE(host->qtUi().window(*p.editor)->isEnabled());
  EXPECT_FALSE(p.tone.LoadingTone);
}

// A double click opens a folder and the list is filled anew under the pointer: the new list's
// row there is no choice of the user's. The folder just opened stays the highlighted one, and
// the selection that New folder and Delete act on.
TEST_F(FileDialogE2E, ADoubleClickedFolderStaysTheSelectedOne) {
  fs::create_directories(tones / "Leads" / "Mono");
  fs::create_directories(tones / "Leads" / "Poly");
  Program& p = *program;
  host->qtUi().action(p.main->Menu_File_Open)->trigger();
  ASSERT_TRUE(pumpUntil([&] { return p.fileSyx && host->qtUi().window(*p.fileSyx); }, 2s));
  File_Syx& d = *p.fileSyx;
  QListWidget* dirs = list(d.FD_Syx_Dirs);
  ASSERT_TRUE(dirs);
  // "Leads" is the second subfolder of the listed folder: in the new list its row shows "Mono".
  const int leads = row(dirs, "Leads");
  ASSERT_EQ(row(dirs, "Banks") + 1, leads);
  doubleClick(dirs, leads);
  ASSERT_EQ(d.FD_Syx_Dir.caption, (tones / "Leads").string());
  dirs = list(d.FD_Syx_Dirs);
  const int opened = row(dirs, "Leads");
  EXPECT_EQ(d.FD_Syx_Dirs.listIndex, opened);
  EXPECT_EQ(dirs->currentRow(), opened);
  ASSERT_EQ(dirs->selectedItems().size(), 1);
  EXPECT_EQ(dirs->row(dirs->selectedItems().front()), opened);
  const std::string& chosen = d.browser.LastSelected;
  EXPECT_TRUE(chosen.find("Leads") != std::string::npos && chosen.find("Mono") == std::string::npos &&
              chosen.find("Poly") == std::string::npos)
      << chosen;
}


// Space held down on the file list: the keyboard's auto-repeat reaches the dialog as such and
// previews nothing again (one tone dump, one check note).
TEST_F(FileDialogE2E, SpaceHeldDownOnTheFileListPreviewsOnce) {
  Program& p = *program;
  host->qtUi().action(p.main->Menu_File_Open)->trigger();
  ASSERT_TRUE(pumpUntil([&] { return p.fileSyx && host->qtUi().window(*p.fileSyx); }, 2s));
  File_Syx& d = *p.fileSyx;
  QListWidget* files = list(d.FD_Syx_Files);
  ASSERT_TRUE(files);
  files->setCurrentRow(row(files, "bright.syx"));
  pump(20ms);
  peer->clear();
  auto space = [&](bool repeat) {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeat);
    QApplication::sendEvent(files, &e);
  };
  space(false);
  // The repeats come while the preview waits for its check note, as a held key's do.
  QTimer repeater;
  int repeats = 0;
  QObject::connect(&repeater, &QTimer::timeout, [&] {
    if (repeats++ < 30) space(true);
  });
  repeater.start(40);
  pump(2500ms);
  repeater.stop();
  int tones = 0, notes = 0;
  for (const Bytes& b : received()) {
    if (b.size() > 7 && b[0] == 0xF0 && b[2] == 0x35) ++tones;
    if (b == Bytes{0x90, 36, 90}) ++notes;
  }
  EXPECT_EQ(tones, 1);
  EXPECT_EQ(notes, 1);
  EXPECT_GE(repeats, 20) << "the window was held up by the repeats";
}

}  // namespace
}  // namespace zephyra
