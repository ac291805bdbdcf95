// The collection window on the Qt renderer, opened as the Windows menu opens it: the folder
// indexed on the worker while the window keeps running, then drawn to a PNG under the build tree
// (for people to look at, with a few pixels checked).
// (The library's headers come before Qt's: Qt's `slots` keyword would break them.)
#include "library/collection_window.h"
#include "library/library_window.h"
#include "shell/collection_links.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "hosts/qt/qt_host.h"
#include "qt_support.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using e2e::qtApp;

std::string fixture(const std::string& rel) { return std::string(ZEPHYRA_FIXTURES) + "/" + rel; }

class CollectionQt : public ::testing::Test {
 protected:
  CollectionQt() : app_(qtApp()), p(host) {
    dir_ = std::filesystem::temp_directory_path() / ("zephyra-collection-e2e-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "tones");
    std::filesystem::copy_file(fixture("tones/bank-rom0.syx"), dir_ / "tones/bank-rom0.syx");
    std::filesystem::copy_file(fixture("tones/good-bass.syx"), dir_ / "tones/good-bass.syx");
    std::filesystem::copy_file(fixture("tones/bright.syx"), dir_ / "tones/bright.syx");
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) oldData_ = old;
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    p.main = std::make_unique<MainWindow>(p);
    p.midi.MidiEnabled = 0;
    NewTone(p);
    p.dialogs.toneDialog = [this](const std::string& mode, const std::string&) {
      return mode == "Folder" ? (dir_ / "tones").string() : std::string{};
    };
  }
  ~CollectionQt() override {
    if (p.collection) {
      host.ui().unload(*p.collection);
      p.collection.reset();
    }
    if (p.library) {
      host.ui().unload(*p.library);
      p.library.reset();
    }
    if (oldData_.empty())
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  void settle(CollectionWindow& w) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((w.busy() || w.worker().busy()) && std::chrono::steady_clock::now() < end) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QApplication::processEvents();
    ASSERT_FALSE(w.busy());
  }
  QApplication& app_;
  platform::QtHost host;
  Program p;
  std::filesystem::path dir_;
  std::string oldData_;
};

bool green(const QColor& c) { return c.green() > 150 && c.red() < 120 && c.blue() < 120; }

TEST_F(CollectionQt, IndexesAFolderAndDrawsTheCollection) {
  Menu_Windows_Collection_Click(p);
  ASSERT_TRUE(p.collection);
  CollectionWindow& w = *p.collection;
  settle(w);
  w.AddFolder();
  settle(w);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data/zephyra/collection.db"));
  ASSERT_EQ(w.rows().size(), 33u);  // the bank's 32 and GOOD BASS; BRIGHT is in the bank too
  w.Col_Tones.listIndex = 3;
  w.Col_Tones_Click();
  settle(w);

  std::filesystem::create_directories(ZEPHYRA_RENDER_DIR);
  const std::string path = std::string(ZEPHYRA_RENDER_DIR) + "/collection.png";
  std::filesystem::remove(path);
  ASSERT_TRUE(host.ui().renderToPng(w, path)) << path;
  const QImage img(QString::fromStdString(path));
  ASSERT_FALSE(img.isNull());
  const int menuBar = img.height() / 2 - w.height;
  EXPECT_GT(menuBar, 10);
  bool anyGreen = false;
  for (int y = w.Col_Tones.top + 2; y < w.Col_Tones.top + 60 && !anyGreen; ++y)
    for (int x = w.Col_Tones.left + 2; x < w.Col_Tones.left + 200 && !anyGreen; ++x)
      anyGreen = green(img.pixelColor(2 * x, 2 * (y + menuBar)));
  EXPECT_TRUE(anyGreen);

  // Find Similar: the distance first, the headings moved over their columns.
  w.Col_Tones.listIndex = 3;
  w.FindSimilar();
  settle(w);
  EXPECT_EQ(w.view(), CollectionWindow::View::Similar);
  ASSERT_FALSE(w.rows().empty());
  const int nameLeft = w.Col_SortName.left;
  EXPECT_TRUE(host.ui().renderToPng(w, std::string(ZEPHYRA_RENDER_DIR) + "/collection-similar.png"));
  EXPECT_EQ(nameLeft, 10 + 6 * 7);

  // To Library: the selected tones become a new library.
  w.Col_Tones.selectedRows = {0, 1, 2};
  w.ToLibrary();
  ASSERT_TRUE(p.library);
  EXPECT_EQ(p.library->library().size(), 3u);
}

}  // namespace
}  // namespace zephyra
