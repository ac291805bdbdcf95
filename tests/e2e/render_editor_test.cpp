// The Editor drawn by the Qt renderer to PNG files under the build tree (for people to look
// at): a new tone, and the factory tone BRIGHT loaded from its file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>

#include "editor/editor.h"
#include "platform/qt/qt_host.h"
#include "qt_support.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/tone_files.h"
#include "tone/sysex.h"
#include "tone/tone_file.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using e2e::qtApp;

// The panel's pixel at x, y (panel coordinates) in a picture rendered at device pixel ratio 2.
QColor at(const QImage& img, int x, int y) { return img.pixelColor(2 * x + 1, 2 * y + 1); }

TEST(RenderEditor, NewToneAndBright) {
  qtApp();
  platform::QtHost host;
  Program p(host);
  p.midi.MidiEnabled = 0;  // nothing to send to
  p.main = std::make_unique<MainWindow>(p);
  Editor& ed = LoadEditor(p);
  SetupHeaders(p);
  NewTone(p);
  std::filesystem::create_directories(ZEPHYRA_RENDER_DIR);

  const std::string fresh = std::string(ZEPHYRA_RENDER_DIR) + "/editor_new_tone.png";
  std::filesystem::remove(fresh);
  ASSERT_TRUE(host.ui().renderToPng(ed, fresh));
  QImage a(QString::fromStdString(fresh));
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a.width(), 2 * 528);
  EXPECT_EQ(a.height(), 2 * 456);
  // The panel artwork is drawn (its orange stripe between the rows), the name display is black.
  const QColor stripe = at(a, 60, 331);
  EXPECT_GT(stripe.red(), 180);
  EXPECT_LT(stripe.blue(), 90);
  EXPECT_EQ(at(a, 107, 293), QColor(0, 0, 0));
  // A slider handle at the bottom of its slot (value 0): VCF_Res at 438, 112.
  EXPECT_NE(at(a, 446, 120), at(a, 446, 60));

  // BRIGHT from a copy of its file.
  const auto dir = std::filesystem::temp_directory_path() / ("zephyra-render-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto copy = dir / "bright.syx";
  std::filesystem::copy_file(std::string(ZEPHYRA_FIXTURES) + "/tones/bright.syx", copy,
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(LoadToneFile(p, copy.string(), "Open"));
  EXPECT_EQ(p.tone.ToneName, "BRIGHT");
  EXPECT_EQ(ed.Tone_Name.text, "BRIGHT");
  const std::string bright = std::string(ZEPHYRA_RENDER_DIR) + "/editor_bright.png";
  std::filesystem::remove(bright);
  ASSERT_TRUE(host.ui().renderToPng(ed, bright));
  QImage b(QString::fromStdString(bright));
  ASSERT_FALSE(b.isNull());
  EXPECT_NE(a, b);
  // The cutoff slider stands where its value puts it.
  const int top = ed.VCF_CutoffF.top;
  EXPECT_EQ(top, 112 - std::min<int>(p.tone.ToneData[34], 127) * 80 / 127);

  // The Editor in the main window's workspace, which it fills.
  p.main->width = 528;
  p.main->height = 456;
  host.ui().show(*p.main);
  host.ui().show(ed);
  const std::string framed = std::string(ZEPHYRA_RENDER_DIR) + "/editor_in_main_window.png";
  std::filesystem::remove(framed);
  EXPECT_TRUE(host.ui().renderToPng(*p.main, framed));

  host.ui().unload(ed);
  host.ui().unload(*p.main);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zephyra
