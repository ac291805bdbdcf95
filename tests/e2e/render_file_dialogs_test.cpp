// The tone and the sequence file dialog drawn by the Qt renderer to PNGs under the build tree
// (for people to look at), over a small folder tree with tone and sequence files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <fstream>

#include "qt_support.h"
#include "render_support.h"
#include "hosts/qt/qt_host.h"
#include "sequencer/seq_file.h"
#include "dialogs/file_seq.h"
#include "dialogs/file_syx.h"
#include "shell/main_window.h"
#include "shell/program.h"

namespace zephyra {
namespace {

namespace fs = std::filesystem;

using e2e::qtApp;

// Each test builds a temporary folder of tone and sequence files plus a Program on a Qt host,
// fills one dialog by hand and then renders it or sends it keys. Rendered dialogs go through
// render(), which writes a PNG at two image pixels per logical pixel and loads it back for colour
// checks. Single pixels are read at doubled coordinates, while anyIn() scans a control's whole
// rectangle. The dialogs belong to the Program, so each test unloads or closes its form before
// TearDown destroys the Program and then the host.
bool isGrey(const QColor& c) { return c == QColor(128, 128, 128); }
bool isWhite(const QColor& c) { return c.red() > 245 && c.green() > 245 && c.blue() > 245; }
// The limits leave room for smoothed text edges: an even blend of pure cyan and 128 grey, about
// (64, 192, 192), still passes, while white fails on its red.
bool isCyan(const QColor& c) { return c.red() < 100 && c.green() > 180 && c.blue() > 180; }

// Some pixel inside the control's rectangle (logical pixels; the PNG has 2 per pixel) passes.
bool anyIn(const QImage& img, const ui::Control& c, bool (*test)(const QColor&)) {
  // The rectangle is read as form coordinates, so a control nested in another container would need
  // that container's offset added first.
  for (int y = 2 * c.top; y < 2 * (c.top + c.height) && y < img.height(); ++y)
    for (int x = 2 * c.left; x < 2 * (c.left + c.width) && x < img.width(); ++x)
      if (test(img.pixelColor(x, y))) return true;
  return false;
}

class RenderFileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    qtApp();
    // The process id keeps test programs running at the same time out of each other's folders.
    root = fs::temp_directory_path() / ("zephyra-render-fd-" + std::to_string(::getpid()));
    fs::create_directories(root / "Tones" / "Banks");
    fs::create_directories(root / "Tones" / "Pads");
    for (const char* f : {"bright.syx", "good-bass.syx", "stab-orch.syx", "bank-rom0.syx"})
      fs::copy_file(std::string(ZEPHYRA_FIXTURES) + "/tones/" + f, root / "Tones" / f,
                    fs::copy_options::overwrite_existing);
    std::array<std::uint8_t, 104> cells{};
    const int rows[8] = {12, 10, 8, 7, 5, 3, 1, 0};
    // The matrix holds 8 steps of 13 rows, indexed step * 13 + row. Step 0 sets cell 12, its
    // bottom row, and step 1 sets cell 13 + 10 = 23.
    for (int s = 0; s < 8; ++s) cells[static_cast<std::size_t>(s * 13 + rows[s])] = 127;
    for (int s : {1, 3, 6}) cells[static_cast<std::size_t>(s * 13 + 12)] = 63;
    const Bytes b = EncodeSequenceFile(96, 48, cells);
    for (const char* f : {"arpeggio.seq", "walk.seq"})
      std::ofstream(root / "Tones" / f, std::ios::binary)
          .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    fs::create_directories(ZEPHYRA_RENDER_DIR);
    host = std::make_unique<platform::QtHost>();
    p = std::make_unique<Program>(*host);
    p->main = std::make_unique<MainWindow>(*p);
    p->midi.MidiEnabled = 0;  // no device here: previews send nothing
    p->midi.AutoSend = 1;
    p->midi.AutoPlay = 1;
    p->seq.SequenceLoaded = true;
    // Both dialogs start in the same mixed folder, so each has to pick its own kind of file out of
    // it.
    p->shell.ToneDir = p->shell.SequenceDir = (root / "Tones").string();
  }
  void TearDown() override {
    // The Program was built on a reference to the host, so it must go first.
    p.reset();
    host.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  QImage render(ui::Form& f, const std::string& file) {
    const std::string path = std::string(ZEPHYRA_RENDER_DIR) + file;
    // Removing the old picture keeps a failed render from passing on a PNG left by an earlier run.
    fs::remove(path);
    EXPECT_TRUE(host->ui().renderToPng(f, path)) << path;
    QImage img(QString::fromStdString(path));
    // These are EXPECTs because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_FALSE(img.isNull()) << path;
    EXPECT_GE(img.width(), 2 * f.width);
    EXPECT_GE(img.height(), 2 * f.height);
    return img;
  }

  fs::path root;
  std::unique_ptr<platform::QtHost> host;
  std::unique_ptr<Program> p;
};

TEST_F(RenderFileDialogs, ToneDialog) {
  p->shell.ToneDialogMode = "Open";
  p->fileSyx = std::make_unique<File_Syx>(*p);
  File_Syx& d = *p->fileSyx;
  d.Form_Load();
  d.FD_Syx_Autosend.value = 1;
  d.Play_CB.value = 1;
  // Enabled by hand so that the picture shows them active, although MIDI is off in SetUp.
  for (ui::Control* c : {&d.FD_Syx_Autosend, &d.Play_CB, &d.Soundcheck_OB0, &d.Soundcheck_OB1,
                         &d.SoundCheck_Note_List, &d.SoundCheck_Velocity_List})
    c->enabled = true;
  d.FD_Seq_Start_Pic.picture = {"Start_Enabled", -1};
  d.FD_Seq_Stop_Pic.picture = {"Stop_Enabled", -1};
  d.FD_Syx_Files.listIndex = 1;
  d.browser.selectFile("bright.syx");
  const QImage img = render(d, "/file_syx.png");
  EXPECT_TRUE(isGrey(img.pixelColor(2 * d.width - 3, 2 * d.height - 3)));
  EXPECT_TRUE(anyIn(img, d.FD_Syx_Files, isWhite));
  EXPECT_TRUE(anyIn(img, d.Label1, isCyan));
  EXPECT_TRUE(anyIn(img, d.Soundcheck_OB1, isCyan));
  // The folder holds six files; the two .seq files must not be listed.
  EXPECT_EQ(d.FD_Syx_Files.items.size(), 4u);
  host->ui().unload(d);
}

// Alt with the underlined letter of a label moves the focus to the box the label names: "N&ote:"
// and "Ve&locity:" name the sound check's lists (the dialog's own keys name the others).
TEST_F(RenderFileDialogs, LabelAccessKeysMoveTheFocusToTheirLists) {
  p->shell.ToneDialogMode = "Open";
  ShowToneDialog(*p);
  File_Syx& d = *p->fileSyx;
  for (ui::Control* c : {&d.SoundCheck_Note_List, &d.SoundCheck_Velocity_List}) c->enabled = true;
  // The widgets have to take over the new enabled state first, since Qt gives no focus to a
  // disabled widget.
  host->ui().refresh();
  // The closing Alt+O starts from the folder list, so it proves a real move back to the note list.
  // The wrapper ends the test if the helper fails fatally, which by itself would only leave the
  // helper.
  ASSERT_NO_FATAL_FAILURE(e2e::pressAccessKeys(*host, d,
                                               {{Qt::Key_O, "o", &d.SoundCheck_Note_List},
                                                {Qt::Key_L, "l", &d.SoundCheck_Velocity_List},
                                                {Qt::Key_D, "d", &d.FD_Syx_Dirs},
                                                {Qt::Key_O, "o", &d.SoundCheck_Note_List}}));
  host->ui().close(d);
}

TEST_F(RenderFileDialogs, SequenceDialog) {
  p->shell.SequenceDialogMode = "SaveAs";
  p->fileSeq = std::make_unique<File_Seq>(*p);
  File_Seq& d = *p->fileSeq;
  d.Form_Load();
  EXPECT_EQ(d.caption, "Save Sequence File");
  d.Play_CB.enabled = true;
  d.FD_Seq_Start_Pic.picture = {"Start_Enabled", -1};
  d.FD_Seq_Stop_Pic.picture = {"Stop_Enabled", -1};
  d.FD_Seq_Files.listIndex = 0;
  d.PreviewFile("arpeggio.seq");
  // One drawing entry per cell, 8 * 13 = 104.
  ASSERT_EQ(d.Preview.drawing.size(), 104u);
  const QImage img = render(d, "/file_seq.png");
  EXPECT_TRUE(isGrey(img.pixelColor(2 * d.width - 3, 2 * d.height - 3)));
  EXPECT_TRUE(anyIn(img, d.FD_Seq_Dirs, isWhite));
  // The previewed matrix: a lit green lamp in the bottom row of the first step.
  const QColor lamp = img.pixelColor(2 * (d.Preview.left + 4), 2 * (d.Preview.top + 12 * 8 + 4));
  // The sample lies 4 pixels into row 12 at 8 pixels per row, so at Preview.top + 100; this is
  // cell 12, which SetUp set to 127.
  EXPECT_GT(lamp.green(), 150) << lamp.name().toStdString();
  EXPECT_LT(lamp.red(), 150) << lamp.name().toStdString();
  host->ui().unload(d);
}

}  // namespace
}  // namespace zephyra
