// The two patch windows and the oscillator drawn by the Qt renderer to PNG files under the build
// tree (for people to look at), with a few pixels checked: the lit lamps, the panels' faces and
// the curve.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <functional>

#include <array>
#include <filesystem>

#include "qt_support.h"
#include "patch/mks_patch.h"
#include "patch/patch.h"
#include "hosts/qt/qt_host.h"
#include "sequencer/oscillator.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using e2e::qtApp;

// The pixel at window position (x, y) (logical pixels; the PNG has 2 per pixel).
QColor at(const QImage& img, int x, int y) { return img.pixelColor(2 * x, 2 * y); }
bool red(const QColor& c) { return c.red() > 170 && c.green() < 120 && c.blue() < 120; }
bool dark(const QColor& c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; }
bool cyan(const QColor& c) { return c.red() < 120 && c.green() > 150 && c.blue() > 150; }

QImage render(platform::QtHost& host, ui::Form& f, const char* file) {
  std::filesystem::create_directories(ZEPHYRA_RENDER_DIR);
  const std::string path = std::string(ZEPHYRA_RENDER_DIR) + file;
  std::filesystem::remove(path);
  EXPECT_TRUE(host.ui().renderToPng(f, path)) << path;
  QImage img(QString::fromStdString(path));
  EXPECT_FALSE(img.isNull()) << path;
  EXPECT_GE(img.width(), 2 * f.width) << path;
  EXPECT_GE(img.height(), 2 * f.height) << path;
  return img;
}

class RenderPatch : public ::testing::Test {
 protected:
  RenderPatch() : app_(qtApp()), p(host) {
    p.main = std::make_unique<MainWindow>(p);
    p.midi.MidiEnabled = 0;  // no MIDI device here: nothing is sent
    NewTone(p);
  }
  QApplication& app_;
  platform::QtHost host;
  Program p;
};

TEST_F(RenderPatch, Jx8pPatchWindow) {
  auto& d = p.tone.PatchData;
  d = {40, 90, 70, 4, 2, 30, 80, 0, 0};
  p.patch = std::make_unique<Patch>(p);
  Patch& w = *p.patch;
  w.Form_Load();
  const QImage img = render(host, w, "/patch_jx8p.png");
  if (img.isNull()) return;
  // Key mode 4 lights lamp 3, after touch 2 lamp 2; the other lamps are dark.
  auto centre = [&](ui::Control& c) { return at(img, c.left + 7, c.top + 7); };
  EXPECT_TRUE(red(centre(w.Key_Mode(3))));
  EXPECT_TRUE(red(centre(w.After_Touch(2))));
  EXPECT_FALSE(red(centre(w.Key_Mode(0))));
  EXPECT_FALSE(red(centre(w.After_Touch(3))));
  EXPECT_TRUE(dark(at(img, 280, 100)));  // the panel's face
  w.Form_Unload();
  host.ui().unload(w);
}

TEST_F(RenderPatch, Mks70PatchWindow) {
  const std::string name = "Brass & Strings";
  for (std::size_t i = 0; i < 18; ++i) p.tone.MksPatchData[i] = static_cast<std::uint8_t>(i < name.size() ? name[i] : ' ');
  p.tone.MksPatchData[20] = 60;
  p.tone.MksPatchData[29] = 11;
  p.tone.MksPatchData[32] = 90;
  p.mksPatch = std::make_unique<MksPatch>(p);
  MksPatch& w = *p.mksPatch;
  w.Form_Load();
  w.ShowMksPatch();
  ASSERT_EQ(w.Patch_Name.text, "BRASS & STRINGS");
  ASSERT_EQ(w.Split_Point.text, "C4");
  const QImage img = render(host, w, "/patch_mks70.png");
  if (img.isNull()) return;
  EXPECT_TRUE(dark(at(img, 300, 200)));
  // The name box is black with green text somewhere in it.
  bool green = false;
  for (int x = w.Patch_Name.left; x < w.Patch_Name.left + w.Patch_Name.width && !green; ++x)
    for (int y = w.Patch_Name.top; y < w.Patch_Name.top + w.Patch_Name.height && !green; ++y) {
      const QColor c = at(img, x, y);
      green = c.green() > 150 && c.red() < 120 && c.blue() < 120;
    }
  EXPECT_TRUE(green);
  w.Form_Unload();
  host.ui().unload(w);
}

// Types a text into an editable combo box as the user would: the old text selected, then one
// key press per character.
void typeInto(QComboBox& cb, const std::string& text) {
  cb.setFocus();
  cb.lineEdit()->selectAll();
  for (char ch : text) {
    const QString t(QChar::fromLatin1(ch));
    const int key = ch == '#' ? Qt::Key_NumberSign : static_cast<int>(t.toUpper().at(0).unicode());
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, t);
    QApplication::sendEvent(cb.lineEdit(), &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, t);
    QApplication::sendEvent(cb.lineEdit(), &up);
  }
  QCoreApplication::processEvents();
}

TEST_F(RenderPatch, Mks70SplitPointAndToneNumberTakeTypedText) {
  p.mksPatch = std::make_unique<MksPatch>(p);
  MksPatch& w = *p.mksPatch;
  w.Form_Load();
  host.ui().show(w);
  QCoreApplication::processEvents();
  auto* split = qobject_cast<QComboBox*>(host.qtUi().widget(w.Split_Point));
  auto* number = qobject_cast<QComboBox*>(host.qtUi().widget(w.Tone_Number));
  ASSERT_TRUE(split && number);
  ASSERT_TRUE(split->isEditable() && number->isEditable());
  EXPECT_EQ(split->count(), 88);
  EXPECT_EQ(number->count(), 100);
  auto& d = p.tone.MksPatchData;

  // Tone A is shown: what is typed is its split point (element 20) and tone number (29).
  struct Row {
    QComboBox* box;
    const char* typed;
    int element, stored;
  };
  const Row rows[] = {
      {number, "12", 29, 11},  {split, "g#2", 20, 44},  // any case
      {split, "H9", 20, 44},                            // names no note: the value stays
      {split, "C8", 20, 108},  {number, "100", 29, 99},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    typeInto(*r.box, r.typed);
    EXPECT_EQ(r.box->currentText().toStdString(), r.typed);  // the box keeps what was typed
    EXPECT_EQ(d[static_cast<std::size_t>(r.element)], r.stored);
  }

  // Tone B: its own values are shown, and typing goes to its elements; A's stay.
  host.qtUi().dispatch([&] { w.Tone_B.onClick(); });
  EXPECT_EQ(split->currentText(), QStringLiteral("A0"));
  EXPECT_EQ(number->currentText(), QStringLiteral("1"));
  typeInto(*split, "c4");
  typeInto(*number, "7");
  EXPECT_EQ((std::array<int, 4>{d[20], d[29], d[21], d[38]}), (std::array<int, 4>{108, 99, 60, 6}));
  // Back to A: its values are shown again, B's were kept.
  host.qtUi().dispatch([&] { w.Tone_A.onClick(); });
  EXPECT_EQ(split->currentText(), QStringLiteral("C8"));
  EXPECT_EQ(number->currentText(), QStringLiteral("100"));
  EXPECT_EQ((std::array<int, 2>{d[21], d[38]}), (std::array<int, 2>{60, 6}));

  typeInto(*split, "F#3");
  render(host, w, "/patch_mks70_typed.png");
  EXPECT_EQ(d[20], 54);
  w.Form_Unload();
  host.ui().unload(w);
}

TEST_F(RenderPatch, Oscillator) {
  p.oscillator = std::make_unique<Oscillator>(p);
  Oscillator& w = *p.oscillator;
  w.Form_Load();
  w.Osc_Wave(4).onClick();  // Sine 1
  w.SelectDestination(17);
  w.VScrollDelta.value = 6;
  w.VScrollDelta_Change();
  for (int i = 0; i < 5; ++i) w.OscTick();  // the cursor at slot 5
  const QImage img = render(host, w, "/oscillator.png");
  if (img.isNull()) return;
  EXPECT_EQ(at(img, 2, 188), QColor(128, 128, 128));  // the grey face
  // The staircase: slot 9 (the lowest of the sine) is a cyan line at its level in Picture1.
  const int y = w.Line1(9).top;
  EXPECT_TRUE(cyan(at(img, w.Picture1.left + 7 * 9 + 3, w.Picture1.top + y))) << y;
  EXPECT_TRUE(dark(at(img, w.Picture1.left + 60, w.Picture1.top + 2)));
  w.Form_Unload();
  host.ui().unload(w);
}


// The oscillator's bars have their highest value at the top (TIME: 999 at the top, 0 at the
// bottom): the arrow buttons, the Up and Down keys and the wheel move the thumb the way they
// point, and the value with it toward that end.
TEST_F(RenderPatch, OscillatorScrollBarsMoveTheWayTheirArrowsPoint) {
  Oscillator& w = ShowOscillator(p);
  qtApp().processEvents();
  struct Bar {
    ui::Control* c;
    int start;
  } bars[] = {{&w.Osc_Time, 70}, {&w.VScrollA, 64}, {&w.VScrollDelta, 0}};
  for (const Bar& b : bars) {
    SCOPED_TRACE(b.c->name);
    auto* sb = qobject_cast<QScrollBar*>(host.qtUi().widget(*b.c));
    ASSERT_NE(sb, nullptr);
    b.c->value = b.start;
    b.c->onChange();
    host.ui().refresh();
    auto thumbTop = [&] {
      QStyleOptionSlider opt;
      opt.initFrom(sb);
      opt.orientation = sb->orientation();
      opt.minimum = sb->minimum();
      opt.maximum = sb->maximum();
      opt.sliderPosition = sb->sliderPosition();
      opt.sliderValue = sb->value();
      opt.singleStep = sb->singleStep();
      opt.pageStep = sb->pageStep();
      opt.upsideDown = sb->invertedAppearance();
      opt.subControls = QStyle::SC_All;
      return sb->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, sb).top();
    };
    auto arrowAt = [&](QStyle::SubControl part) {
      QStyleOptionSlider opt;
      opt.initFrom(sb);
      opt.orientation = sb->orientation();
      opt.minimum = sb->minimum();
      opt.maximum = sb->maximum();
      opt.sliderPosition = sb->sliderPosition();
      opt.upsideDown = sb->invertedAppearance();
      opt.subControls = QStyle::SC_All;
      return QPointF(sb->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, sb).center());
    };
    auto click = [&](QStyle::SubControl part) {
      const QPointF at = arrowAt(part);
      QMouseEvent press(QEvent::MouseButtonPress, at, sb->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(sb, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, at, sb->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(sb, &release);
    };
    auto key = [&](int k) {
      QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
      QApplication::sendEvent(sb, &e);
    };
    auto wheel = [&](int dy) {
      const QPointF at(sb->width() / 2.0, sb->height() / 2.0);
      QWheelEvent e(at, sb->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(sb, &e);
    };
    struct Step {
      const char* what;
      std::function<void()> act;
      int down;  // +1: toward the bottom (the value falls), -1: toward the top
    } steps[] = {
        {"down arrow", [&] { click(QStyle::SC_ScrollBarAddLine); }, 1},
        {"Down key", [&] { key(Qt::Key_Down); }, 1},
        {"up arrow", [&] { click(QStyle::SC_ScrollBarSubLine); }, -1},
        {"Up key", [&] { key(Qt::Key_Up); }, -1},
        {"Page Down", [&] { key(Qt::Key_PageDown); }, 1},
        {"wheel down", [&] { wheel(-120); }, 1},
        {"wheel up", [&] { wheel(120); }, -1},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      const int value = b.c->value;
      const int top = thumbTop();
      s.act();
      qtApp().processEvents();
      if (s.down > 0) {
        EXPECT_LT(b.c->value, value);
        EXPECT_GE(thumbTop(), top);
      } else {
        EXPECT_GT(b.c->value, value);
        EXPECT_LE(thumbTop(), top);
      }
    }
  }
  // One step of TIME is one millisecond: 70, then the down arrow gives 69.
  w.Osc_Time.value = 70;
  w.Osc_Time.onChange();
  host.ui().refresh();
  auto* time = qobject_cast<QScrollBar*>(host.qtUi().widget(w.Osc_Time));
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(time, &down);
  EXPECT_EQ(w.Osc_Time.value, 69);
  EXPECT_EQ(w.Label1.caption, "69");
  w.Form_Unload();
  host.ui().unload(w);
}

}  // namespace
}  // namespace zephyra
