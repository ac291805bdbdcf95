// The windows that make tones on the Qt renderer: Generate, Guided Search and History drawn to
// PNGs under the build tree (for people to look at, with a few pixels checked), the morph slider
// dragged with the mouse, a candidate auditioned by a click and kept with Space, and a state of
// the History brought back by a click on its row.
#include "generate/generate_window.h"
#include "generate/history_window.h"
#include "generate/search_window.h"
#include "shell/generate_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>

#include <filesystem>

#include "hosts/qt/qt_host.h"
#include "qt_support.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "dialogs/random_tone.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;
using e2e::qtApp;

// The wide margins let anti-aliased text pass. Blue must stay low too, so cyan such as (0, 255,
// 255) is not taken for green.
bool green(const QColor& c) { return c.green() > 150 && c.red() < 120 && c.blue() < 120; }
bool cyan(const QColor& c) { return c.red() < 120 && c.green() > 150 && c.blue() > 150; }

class GenerateQt : public ::testing::Test {
 protected:
  GenerateQt() : app_(qtApp()), p(host) {
    p.main = std::make_unique<MainWindow>(p);
    p.midi.MidiEnabled = 0;  // no MIDI device here: nothing is sent
    NewTone(p);
    SetupHeaders(p);
    WireGenerateMenus(p);
    RecordWholeTone(p, "Start");
  }
  // The forms are unloaded from the host before their windows are destroyed, and both happen in
  // the body, while host and p still exist. A window that a test never opened is null and skipped.
  ~GenerateQt() override {
    for (ui::Form* f : std::initializer_list<ui::Form*>{p.generateWindow.get(), p.searchWindow.get(), p.historyWindow.get()})
      if (f) host.ui().unload(*f);
    p.generateWindow.reset();
    p.searchWindow.reset();
    p.historyWindow.reset();
  }
  // Renders the form to build/.../renders/<name>.png and reads it back.
  QImage render(ui::Form& f, const std::string& name) {
    std::filesystem::create_directories(ZEPHYRA_RENDER_DIR);
    const std::string path = std::string(ZEPHYRA_RENDER_DIR) + "/" + name + ".png";
    // A picture left by an earlier run would otherwise be read back when drawing fails. With the
    // file gone, a failed drawing gives a null image, which the tests check for.
    std::filesystem::remove(path);
    EXPECT_TRUE(host.ui().renderToPng(f, path)) << path;
    QImage img(QString::fromStdString(path));
    // The picture has two pixels per form unit, so half its height less the form's height is the
    // strip above the form. A 440 unit form drawn 920 pixels high gives 920 / 2 - 440 = 20.
    menuBar_ = img.isNull() ? 0 : img.height() / 2 - f.height;
    return img;
  }
  // Takes form coordinates; menuBar_ comes from the latest render(), so sample a picture before
  // drawing another form. With menuBar_ 20, the point (4, 10) is pixel (8, 60).
  QColor at(const QImage& img, int x, int y) const { return img.pixelColor(2 * x, 2 * (y + menuBar_)); }
  // Takes one sample per form unit and leaves out the control's outermost units, so a one-unit
  // border cannot satisfy the test. dx and dy shift the area that is searched.
  template <class Test>
  bool anyIn(const QImage& img, const ui::Control& c, Test test, int dx = 0, int dy = 0) const {
    for (int x = c.left + dx + 1; x < c.left + dx + c.width - 1; ++x)
      for (int y = c.top + dy + 1; y < c.top + dy + c.height - 1; ++y)
        if (test(at(img, x, y))) return true;
    return false;
  }
  // sendEvent delivers before it returns, so the handlers have run by the next line. button is the
  // one that changed and buttons those held afterwards: a move passes NoButton with LeftButton, a
  // release LeftButton with NoButton.
  void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }

  // Order matters: the application must exist before any widget, and p is built from host.
  // Destruction runs the other way, so p goes before host.
  QApplication& app_;
  platform::QtHost host;
  Program p;
  int menuBar_ = 0;
};

TEST_F(GenerateQt, GenerateWindowDrawnAndItsMorphSliderDraggedWithTheMouse) {
  Menu_Tone_Generate_Click(p);
  ASSERT_TRUE(p.generateWindow);
  GenerateWindow& w = *p.generateWindow;
  w.SetA();
  const ToneArray a = p.tone.ToneData;
  Menu_Tone_Random_Click(p);
  const ToneArray b = p.tone.ToneData;
  w.SetB();
  w.AddCurrent();
  w.MorphTo(300, true);
  host.ui().refresh();

  const QImage img = render(w, "generate");
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(at(img, 4, w.Gen_Status.top - 4), QColor(128, 128, 128));  // the dark grey face
  EXPECT_TRUE(anyIn(img, w.Label_Amount, cyan));
  EXPECT_TRUE(anyIn(img, w.Gen_Amount_Text, green));
  // The slider on the panel's dark grey, its cap where the morph is.
  EXPECT_EQ(at(img, w.Gen_Morph.left + 4, w.Gen_Morph.top + w.Gen_Morph.height - 4), QColor(40, 40, 42));
  // The cap's left counts from the slider, so both offsets are added. The extra 8 is half the
  // cap's width, the same 8 taken off in the last check of this test.
  const int capX = w.Gen_Morph.left + w.Gen_Morph_Cap.left + 8;
  const QColor cap = at(img, capX, w.Gen_Morph.top + w.Gen_Morph_Cap.top + 8);
  EXPECT_NE(cap, QColor(40, 40, 42)) << "no cap at x " << capX;

  // The mouse on the real widget: press at A's end, drag to the middle, release.
  QWidget* slider = host.qtUi().widget(w.Gen_Morph);
  ASSERT_TRUE(slider);
  ASSERT_TRUE(e2e::pumpUntil([&] { return slider->isVisible(); }, 2s));
  const int y = 20;
  // A press alone moves the morph: at the groove's left end the tone is A exactly, and the morph
  // stays in progress until the release.
  mouse(slider, QEvent::MouseButtonPress, QPoint(GenerateWindow::GrooveLeft, y), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(p.tone.ToneData, a);
  EXPECT_TRUE(w.morphing());
  mouse(slider, QEvent::MouseMove, QPoint(GenerateWindow::GrooveLeft + GenerateWindow::GrooveWidth / 4, y),
        Qt::NoButton, Qt::LeftButton);
  mouse(slider, QEvent::MouseMove, QPoint(GenerateWindow::GrooveLeft + GenerateWindow::GrooveWidth / 2, y),
        Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(p.tone.ToneData, MorphTones(a, b, 0.5));
  mouse(slider, QEvent::MouseButtonRelease, QPoint(GenerateWindow::GrooveLeft + GenerateWindow::GrooveWidth / 2, y),
        Qt::LeftButton, Qt::NoButton);
  e2e::pump(20ms);
  EXPECT_FALSE(w.morphing());
  EXPECT_EQ(w.morphPosition(), 500);
  EXPECT_EQ(p.tone.history.entries().back().what, "Morph 50 %");
  // The cap follows.
  host.ui().refresh();
  EXPECT_EQ(w.Gen_Morph_Cap.left, GenerateWindow::GrooveLeft + GenerateWindow::GrooveWidth / 2 - 8);
}

TEST_F(GenerateQt, SearchWindowDrawnACandidateClickedAndKept) {
  for (int size : {9, 16}) {
    Menu_Tone_Search_Click(p);
    ASSERT_TRUE(p.searchWindow);
    SearchWindow& s = *p.searchWindow;
    s.SetGridSize(size);
    s.Audition(1);
    s.Release();
    host.ui().refresh();
    const QImage img = render(s, "search-" + std::to_string(size));
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(anyIn(img, *s.Srch_Cell[0], green));
    EXPECT_TRUE(anyIn(img, *s.Srch_Cell[1], cyan));  // the one listened to
    EXPECT_TRUE(anyIn(img, *s.Srch_Keep[0], cyan));
    EXPECT_TRUE(anyIn(img, s.Srch_Status, green));
    if (size == 16) {
      // A click on a cell of the real window, then Space on it.
      QWidget* cell = host.qtUi().widget(*s.Srch_Cell[6]);
      ASSERT_TRUE(cell);
      ASSERT_TRUE(e2e::pumpUntil([&] { return cell->isVisible(); }, 2s));
      mouse(cell, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
      mouse(cell, QEvent::MouseButtonRelease, QPoint(20, 20), Qt::LeftButton, Qt::NoButton);
      e2e::pump(20ms);
      EXPECT_EQ(s.auditioned(), 6);
      EXPECT_EQ(p.tone.ToneData, s.candidates()[6]);
      cell->setFocus();
      e2e::deskKey(cell, Qt::Key_Space, Qt::NoModifier, " ");
      EXPECT_TRUE(s.kept(6));
    }
    host.ui().close(s);
    e2e::pump(20ms);
  }
}

TEST_F(GenerateQt, HistoryWindowDrawnAndAStateBroughtBackByAClick) {
  const ToneArray start = p.tone.ToneData;
  Menu_Tone_Random_Click(p);
  SetToneParam(p, 12, 34);
  Menu_Tone_Random_Click(p);
  Menu_Edit_History_Click(p);
  ASSERT_TRUE(p.historyWindow);
  HistoryWindow& w = *p.historyWindow;
  host.ui().refresh();
  const QImage img = render(w, "history");
  ASSERT_FALSE(img.isNull());
  EXPECT_TRUE(anyIn(img, w.Hist_List, green));
  EXPECT_TRUE(anyIn(img, w.Hist_Label, cyan));

  auto* list = qobject_cast<QListWidget*>(host.qtUi().widget(w.Hist_List));
  ASSERT_TRUE(list);
  // Four rows are expected: the recorded start, two random tones and one parameter change. Waiting
  // for them also makes sure row 0 exists before its rectangle is asked for.
  ASSERT_TRUE(e2e::pumpUntil([&] { return list->viewport()->isVisible() && list->count() == 4; }, 2s));
  const QPoint row0 = list->visualItemRect(list->item(0)).center();
  // An item view takes its mouse events on the viewport, and visualItemRect() answers in the
  // viewport's coordinates.
  mouse(list->viewport(), QEvent::MouseButtonPress, row0, Qt::LeftButton, Qt::LeftButton);
  mouse(list->viewport(), QEvent::MouseButtonRelease, row0, Qt::LeftButton, Qt::NoButton);
  e2e::pump(20ms);
  EXPECT_EQ(p.tone.ToneData, start);
  // Going back is itself recorded as the newest entry. The number counts from 1, so row 0 is 1.
  EXPECT_EQ(p.tone.history.entries().back().what, "Back to 1");
}

}  // namespace
}  // namespace zephyra
