// The Sequencer window drawn by the Qt renderer to a PNG under the build tree (for people to
// look at): a pattern in the matrix and the clock lamp of the step being played.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>

#include "qt_support.h"
#include "hosts/qt/qt_host.h"
#include "sequencer/seq_engine.h"
#include "sequencer/sequencer_window.h"
#include "shell/main_window.h"
#include "shell/program.h"

namespace zephyra {
namespace {

using e2e::qtApp;

// Is the pixel at window position (x, y) (logical pixels, the PNG has 2 per pixel) of the hue?
bool looks(const QImage& img, int x, int y, bool (*hue)(const QColor&)) {
  return hue(img.pixelColor(2 * x, 2 * y));
}
bool red(const QColor& c) { return c.red() > 180 && c.green() < 120 && c.blue() < 120; }
bool green(const QColor& c) { return c.green() > 150 && c.red() < 140 && c.blue() < 140; }
bool yellow(const QColor& c) { return c.red() > 180 && c.green() > 150 && c.blue() < 100; }
bool dark(const QColor& c) { return c.red() < 70 && c.green() < 70 && c.blue() < 70; }

TEST(RenderSequencer, PatternAndClockLamp) {
  qtApp();
  platform::QtHost host;
  Program p(host);
  p.main = std::make_unique<MainWindow>(p);
  p.seq.SeqTempo = 96;
  p.seq.SeqTitleName = "demo.seq";
  // A little pattern: a rising line of 127s and a few 63s.
  const int rows[8] = {12, 10, 8, 7, 5, 3, 1, 0};
  for (int s = 0; s < 8; ++s) p.seq.SeqCells[static_cast<std::size_t>(s * 13 + rows[s])] = 127;
  for (int s : {1, 3, 6}) p.seq.SeqCells[static_cast<std::size_t>(s * 13 + 12)] = 63;

  // No MIDI device here: the window loads and ticks with MIDI off (nothing is sent), then shows
  // the transport icons as it does with MIDI on.
  p.midi.MidiEnabled = 0;
  Sequencer& w = LoadSequencerWindow(p);
  SelectSeqDirection(p, seqdir::PingPong);
  // The tick of step 3 lights its lamp.
  p.seq.SeqPrevStep = 2;
  p.seq.SeqStep = 3;
  SeqTick(p);
  w.Seq_Start_Pic.picture = {"Start_Enabled", -1};
  w.Seq_Stop_Pic.picture = {"Stop_Enabled", -1};
  ASSERT_EQ(w.Seq_Clock(3).picture, (ui::PictureRef{"Seq_Pics", 1}));

  std::filesystem::create_directories(ZEPHYRA_RENDER_DIR);
  const std::string path = std::string(ZEPHYRA_RENDER_DIR) + "/sequencer.png";
  std::filesystem::remove(path);
  ASSERT_TRUE(host.ui().renderToPng(w, path)) << path;
  QImage img(QString::fromStdString(path));
  ASSERT_FALSE(img.isNull());
  ASSERT_GE(img.width(), 2 * w.width);
  ASSERT_GE(img.height(), 2 * w.height);

  // Lamps are 10 x 10 at their control's corner; look at their centres.
  auto clockLamp = [&](int i) { return std::pair{w.Seq_Clock(i).left + 5, w.Seq_Clock(i).top + 5}; };
  auto cellLamp = [&](int step, int row) {
    return std::pair{w.Seq_Matrix.left + step * 12 + 5, w.Seq_Matrix.top + row * 12 + 5};
  };
  auto [cx, cy] = clockLamp(3);
  EXPECT_TRUE(looks(img, cx, cy, red)) << "the lit clock lamp";
  auto [ox, oy] = clockLamp(4);
  EXPECT_TRUE(looks(img, ox, oy, dark)) << "an unlit clock lamp";
  auto [gx, gy] = cellLamp(0, 12);
  EXPECT_TRUE(looks(img, gx, gy, green)) << "a 127 cell";
  auto [yx, yy] = cellLamp(1, 12);
  EXPECT_TRUE(looks(img, yx, yy, yellow)) << "a 63 cell";
  auto [ex, ey] = cellLamp(0, 0);
  EXPECT_TRUE(looks(img, ex, ey, dark)) << "an empty cell";
  EXPECT_EQ(img.pixelColor(2 * (w.width - 3), 2 * (w.height - 3)), QColor(128, 128, 128)) << "the grey window";
}

}  // namespace
}  // namespace zephyra
