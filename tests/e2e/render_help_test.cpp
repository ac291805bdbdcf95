// The help window drawn by the Qt renderer, each of its three pages, to PNG files under the build
// tree (for people to look at).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>

#include "qt_support.h"
#include "render_support.h"
#include "editor/editor.h"
#include "hosts/qt/qt_host.h"
#include "dialogs/help.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using e2e::qtApp;

// The window's pixel at x, y (window coordinates) in a picture rendered at device pixel ratio 2.
QColor at(const QImage& img, int x, int y) { return img.pixelColor(2 * x + 1, 2 * y + 1); }

void key(ui::Control& c, int code) {
  ui::KeyEvent k;
  k.keyCode = code;
  c.onKeyDown(k);
}

// The main window and the Editor, without a MIDI device (nothing is sent).
void openEditor(Program& p) {
  p.midi.MidiEnabled = 0;
  p.main = std::make_unique<MainWindow>(p);
  LoadEditor(p);
  SetupHeaders(p);
  NewTone(p);
}

TEST(RenderHelp, ThePages) {
  qtApp();
  platform::QtHost host;
  Program p(host);
  openEditor(p);
  std::filesystem::create_directories(ZEPHYRA_RENDER_DIR);

  Menu_Help_About_Click(p);
  ASSERT_TRUE(p.help);
  Help& h = *p.help;
  struct Page {
    const char* file;
    std::function<void()> show;
    int x, y;      // a pixel inside the page's main box
    QColor color;  // its colour
  } pages[] = {
      {"/help_about.png",
       [&] {
         h.Cmd_About_Click();
         h.Credits.listIndex = 1;
         h.Credits_Click();
       },
       h.Credits.left + 4, h.Pic_Contents.top + h.Credits.top + 40,
       QColor(192, 192, 192)},
      {"/help_search.png",
       [&] {
         h.Cmd_Search_Click();
         h.Help_Keyword.text = "ra";
         h.Help_Keyword_Change();
       },
       h.Help_Description.left + h.Help_Description.width - 6,
       h.Pic_Search.top + h.Help_Description.top + h.Help_Description.height - 6, QColor(192, 192, 192)},
      {"/help_howto.png",
       [&] {
         h.Cmd_Howto_Click();
         for (int i = 0; i < 5; ++i) key(h.Slider, ui::keys::PageUp);
         key(h.Tune_Knopf, ui::keys::PageUp);
         key(h.Pos_Sw, ui::keys::PageUp);
         key(h.Switch, ui::keys::Up);
         h.LED_SW_Click(1);
       },
       h.HName_Frame.left + 3, h.Pic_Howto.top + h.HName_Frame.top + 3, QColor(0, 0, 0)},
  };
  for (const Page& pg : pages) {
    SCOPED_TRACE(pg.file);
    pg.show();
    const std::string path = std::string(ZEPHYRA_RENDER_DIR) + pg.file;
    std::filesystem::remove(path);
    ASSERT_TRUE(host.ui().renderToPng(h, path));
    QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 2 * h.width);
    EXPECT_EQ(img.height(), 2 * h.height);
    // The page's grey face at its bottom right corner, and its main box.
    EXPECT_EQ(at(img, h.width - 2, h.height - 2), QColor(128, 128, 128));
    EXPECT_EQ(at(img, pg.x, pg.y), pg.color);
  }
  // The demonstration panel is drawn: its face differs from the page, and the lit lamp from an
  // unlit one.
  QImage howto(QString::fromStdString(std::string(ZEPHYRA_RENDER_DIR) + "/help_howto.png"));
  const int ox = h.Picture4.left, oy = h.Pic_Howto.top + h.Picture4.top;
  EXPECT_NE(at(howto, ox + 2, oy + 60), QColor(128, 128, 128));
  EXPECT_NE(at(howto, ox + LedLeft0 + LedStep + 7, oy + LedTop + 7), at(howto, ox + LedLeft0 + 7, oy + LedTop + 7));

  // Every text the description and info boxes show fits in them: no line is cut off at the bottom
  // (the boxes are word-wrapped labels with a frame).
  auto fits = [&](ui::Control& box, const std::string& text) {
    QWidget* w = host.qtUi().widget(box);
    if (!w) return false;
    const QRect inside = QRect(0, 0, w->width(), w->height()).adjusted(2, 2, -2, -2);
    const QRect used = QFontMetrics(w->font()).boundingRect(inside, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                                           QString::fromStdString(text));
    return used.height() <= inside.height();
  };
  h.Cmd_Search_Click();
  for (const HelpTopic& t : h.HelpTopics) {
    if (!t.name.empty()) {
      EXPECT_TRUE(fits(h.Help_Description, t.description)) << t.name;
    }
  }
  h.Cmd_Howto_Click();
  for (const char* info : {InfoIntro, InfoSlider, InfoPosSwitch, InfoKnob, InfoLever})
    EXPECT_TRUE(fits(h.Info, info)) << info;
  host.ui().close(h);
}

// On the search page Alt+E and Alt+S ("&Enter a keyword:", "&Select a topic:") move the focus to
// the keyword box and to the topic list.
TEST(RenderHelp, SearchPageAccessKeys) {
  qtApp();
  platform::QtHost host;
  Program p(host);
  openEditor(p);
  Menu_Help_About_Click(p);
  ASSERT_TRUE(p.help);
  Help& h = *p.help;
  h.Cmd_Search_Click();
  host.ui().refresh();
  ASSERT_NO_FATAL_FAILURE(e2e::pressAccessKeys(
      host, h, {{Qt::Key_S, "s", &h.Help_KeyList}, {Qt::Key_E, "e", &h.Help_Keyword}, {Qt::Key_S, "s", &h.Help_KeyList}}));
  EXPECT_TRUE(h.Help_Keyword.text.empty());  // the letters were not typed
  host.ui().close(h);
}

}  // namespace
}  // namespace zephyra
