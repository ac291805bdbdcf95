// Windows > Zoom on the Qt renderer (offscreen platform): the Editor drawn at 100 % and 200 % to
// PNG files under the build tree (for people to look at) and compared in geometry, the patch,
// sequencer and oscillator windows at 200 %, mouse drags and clicks in panel units at every zoom,
// the main window fitting the panel exactly, and windows that come up inside their screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "editor/editor.h"
#include "jack_support.h"
#include "patch/mks_patch.h"
#include "patch/patch.h"
#include "hosts/qt/qt_host.h"
#include "qt_support.h"
#include "render_support.h"
#include "sequencer/oscillator.h"
#include "sequencer/sequencer_window.h"
#include "shell/main_window.h"
#include "shell/menu_wiring.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "dialogs/tone_files.h"
#include "dialogs/zoom.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using e2e::qtApp;

using e2e::renderPath;

// The program's main window and Editor on the Qt host, with a settings folder of its own and no
// MIDI device (nothing is sent).
class Zoom : public ::testing::Test {
 protected:
  Zoom()
      : app_(qtApp()),
        config_(std::filesystem::temp_directory_path() / ("zephyra-zoom-" + std::to_string(::getpid()))),
        env_("XDG_CONFIG_HOME", config_.string()),
        p(host) {
    p.midi.MidiEnabled = 0;
    p.main = std::make_unique<MainWindow>(p);
    LoadEditor(p);
    WireZoomMenu(p);
    SetupHeaders(p);
    NewTone(p);
  }
  ~Zoom() override {
    for (ui::Form* f : std::initializer_list<ui::Form*>{p.sequencer.get(), p.editor.get(), p.main.get()})
      if (f) host.ui().unload(*f);
    std::error_code ec;
    std::filesystem::remove_all(config_, ec);
  }
  Editor& ed() { return *p.editor; }
  MainFrame& mw() { return *p.main; }
  platform::QtUi& ui() { return host.qtUi(); }
  std::string ini() const { return (config_ / "zephyra" / "ZEPHYRA.INI").string(); }
  void show() {
    ui().show(mw());
    ui().show(ed());
  }
  QImage render(ui::Form& f, const std::string& file) {
    const std::string path = renderPath(file);
    EXPECT_TRUE(ui().renderToPng(f, path)) << path;
    return QImage(QString::fromStdString(path));
  }
  // A mouse event at a point of a form in its units, delivered to the control's widget as Qt
  // would while that widget holds the mouse (its position relative to where the widget is now).
  void mouse(QEvent::Type type, ui::Control& c, QPointF unitPoint, Qt::MouseButton button, Qt::MouseButtons held) {
    QWidget* w = ui().widget(c);
    QWidget* client = ui().client(c.form());
    ASSERT_TRUE(w && client);
    const QPointF global = client->mapToGlobal(unitPoint * ui().scaleOf(c.form()));
    const QPointF local = w->mapFromGlobal(global);
    QMouseEvent e(type, local, local, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  // The room the window needs on the screen around its client area, and the screen's work area.
  void expectInsideTheScreen(ui::Form& f) {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const ui::WindowMargins m = ui().windowMargins(f);
    const double s = ui().scaleOf(f);
    const QRect outer(f.left, f.top, static_cast<int>(std::lround(f.width * s)) + m.width(),
                      static_cast<int>(std::lround(f.height * s)) + m.height());
    EXPECT_TRUE(work.contains(outer)) << f.name << " at " << outer.x() << "," << outer.y() << " " << outer.width()
                                      << " x " << outer.height();
    EXPECT_EQ(ui().window(f)->pos(), outer.topLeft()) << f.name;
  }

  QApplication& app_;
  std::filesystem::path config_;
  e2e::ScopedEnv env_;
  platform::QtHost host;
  Program p;
};

TEST_F(Zoom, TheEditorAt200PercentIsTheEditorAt100TwiceAsLarge) {
  const QImage small = render(ed(), "editor_zoom_100.png");
  std::map<const ui::Control*, QRect> placed;
  for (const ui::Control* c : ed().controls())
    if (QWidget* w = ui().widget(*c)) placed[c] = w->geometry();
  const double fontAt100 = ui().widget(ed().Tone_Name)->font().pointSizeF();

  host.ui().setZoom(2.0);
  const QImage large = render(ed(), "editor_zoom_200.png");
  ASSERT_FALSE(small.isNull() || large.isNull());
  EXPECT_EQ(small.size(), QSize(2 * EditorWidth, 2 * EditorHeight));  // rendered at device pixel ratio 2
  EXPECT_EQ(large.size(), small.size() * 2);
  EXPECT_EQ(ui().client(ed())->size(), QSize(2 * EditorWidth, 2 * EditorHeight));
  // Every control at twice its place and size; the form's data unchanged.
  ASSERT_GT(placed.size(), 50u);
  for (const auto& [c, r] : placed) {
    EXPECT_EQ(ui().widget(*c)->geometry(), QRect(r.topLeft() * 2, r.size() * 2)) << c->name << " " << c->index;
  }
  EXPECT_EQ(ed().width, EditorWidth);
  EXPECT_EQ(ed().VCF_Res.top, 112);
  EXPECT_DOUBLE_EQ(ui().widget(ed().Tone_Name)->font().pointSizeF(), 2 * fontAt100);

  // The picture is the same one, drawn finer: brought down to the small one's size, hardly a
  // pixel differs (edges of lines and letters). A part drawn out of place would differ widely.
  const QImage down = large.scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(small.format());
  int differing = 0;
  for (int y = 0; y < small.height(); ++y)
    for (int x = 0; x < small.width(); ++x) {
      const QColor a = small.pixelColor(x, y), b = down.pixelColor(x, y);
      if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) > 96)
        ++differing;
    }
  EXPECT_LT(differing, small.width() * small.height() / 50) << differing << " pixels differ";
  // The orange stripe and the black name display at their panel places, four PNG pixels per unit.
  auto at200 = [&](int x, int y) { return large.pixelColor(4 * x + 2, 4 * y + 2); };
  EXPECT_GT(at200(60, 331).red(), 180);
  EXPECT_LT(at200(60, 331).blue(), 90);
  EXPECT_EQ(at200(107, 293), QColor(0, 0, 0));
  // The slider cap at the bottom of its slot (value 0) at 200 %, too.
  EXPECT_NE(at200(446, 120), at200(446, 60));
}

TEST_F(Zoom, ThePatchSequencerAndOscillatorWindowsGrow) {
  host.ui().setZoom(2.0);
  p.patch = std::make_unique<Patch>(p);
  p.patch->Form_Load();
  p.mksPatch = std::make_unique<MksPatch>(p);
  p.mksPatch->Form_Load();
  p.oscillator = std::make_unique<Oscillator>(p);
  p.oscillator->Form_Load();
  Sequencer& seq = LoadSequencerWindow(p);
  for (ui::Form* f : std::initializer_list<ui::Form*>{p.patch.get(), p.mksPatch.get(), &seq, p.oscillator.get()}) {
    SCOPED_TRACE(f->name);
    const QImage img = render(*f, "zoom_200_" + f->name + ".png");
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(4 * f->width, 4 * f->height));
    EXPECT_EQ(ui().client(*f)->size(), QSize(2 * f->width, 2 * f->height));
  }
  // Dialogs stay at 100 %.
  ui::Form dialog("Probe", "Probe");
  dialog.border = ui::Form::Border::Dialog;
  dialog.width = 200;
  dialog.height = 100;
  EXPECT_EQ(render(dialog, "zoom_200_dialog.png").size(), QSize(400, 200));
  p.patch->Form_Unload();
  p.mksPatch->Form_Unload();
  p.oscillator->Form_Unload();
  for (ui::Form* f : std::initializer_list<ui::Form*>{p.patch.get(), p.mksPatch.get(), p.oscillator.get(), &dialog})
    ui().unload(*f);
}

// The resonance slider dragged by the same panel units at each zoom moves by the same values:
// press 8 units into the handle, up 32 units, then up 40 more (the grabbed point follows the
// pointer).
TEST_F(Zoom, ASliderDragMovesByTheSamePanelUnitsAtEveryZoom) {
  show();
  for (const double zoom : {1.0, 2.0, 1.25, 1.5}) {
    SCOPED_TRACE(zoom);
    host.ui().setZoom(zoom);
    p.tone.ToneData[35] = 0;
    ShowTone(p);
    ui().refresh();
    ASSERT_EQ(ed().VCF_Res.top, 112);
    mouse(QEvent::MouseButtonPress, ed().VCF_Res, {446, 120}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, ed().VCF_Res, {446, 120 - 32}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(p.tone.ToneData[35], 32);
    EXPECT_EQ(ed().VCF_Res.top, 112 - 32 * 80 / 127);
    mouse(QEvent::MouseMove, ed().VCF_Res, {446, 120 - 32 - 40}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, ed().VCF_Res, {446, 120 - 32 - 40}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(p.tone.ToneData[35], 84);
    EXPECT_EQ(ed().VCF_Res.top, 112 - 84 * 80 / 127);
    EXPECT_EQ(ui().widget(ed().VCF_Res)->y(), static_cast<int>(std::lround(ed().VCF_Res.top * zoom)));
  }
}

// Presses on a control and on the empty form reach the callbacks in the form's units, and a
// release over the control clicks it, at every zoom.
TEST_F(Zoom, ClicksArriveInFormUnits) {
  struct Pad : ui::Form {
    Pad() : ui::Form("Pad", "Pad") {
      zoomable = true;
      width = 200;
      height = 120;
      Area.left = 40, Area.top = 30, Area.width = 60, Area.height = 40;
      Inner.container = &Area;
      Inner.left = 10, Inner.top = 10, Inner.width = 20, Inner.height = 20;
    }
    ui::Control Area{*this, "Area", ui::Kind::Frame};
    ui::Control Inner{*this, "Inner", ui::Kind::Picture};
  } f;
  ui::MouseEvent down, formDown;
  int clicks = 0;
  f.Inner.onMouseDown = [&](const ui::MouseEvent& m) { down = m; };
  f.Inner.onClick = [&] { ++clicks; };
  f.onMouseDown = [&](const ui::MouseEvent& m) { formDown = m; };
  ui().show(f);
  for (const double zoom : {1.0, 1.25, 2.0, 3.0}) {
    SCOPED_TRACE(zoom);
    host.ui().setZoom(zoom);
    ui().refresh();
    EXPECT_EQ(ui().client(f)->size(), QSize(static_cast<int>(std::lround(200 * zoom)),
                                            static_cast<int>(std::lround(120 * zoom))));
    // 40 + 10 + 7, 30 + 10 + 13: 7, 13 inside Inner (nested in Area).
    mouse(QEvent::MouseButtonPress, f.Inner, {57.2, 53.2}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, f.Inner, {57.2, 53.2}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(down.x, 7);
    EXPECT_EQ(down.y, 13);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150.5, 100) * zoom, QPointF(150.5, 100) * zoom,
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ui().client(f), &press);
    EXPECT_EQ(formDown.x, 150);
    EXPECT_EQ(formDown.y, 100);
  }
  EXPECT_EQ(clicks, 4);
  host.ui().setZoom(1.0);
  ui().unload(f);
}

// No settings yet: the main window's client area is the panel, without the grey band; Windows >
// Zoom grows both as far as the screen allows (the offscreen screen is 800 x 800: 150 %).
TEST_F(Zoom, TheMainWindowFitsThePanelAtEveryZoom) {
  SettingsPath(p);
  LoadSettings(p);
  show();
  EXPECT_EQ(ui().client(mw())->size(), QSize(EditorWidth, EditorHeight));
  EXPECT_EQ(ui().client(ed())->geometry(), QRect(0, 0, EditorWidth, EditorHeight));
  {
    const QImage img = render(mw(), "main_window_fits_the_panel.png");
    ASSERT_FALSE(img.isNull());
    const int bar = ui().menuBar(mw())->height();
    EXPECT_EQ(img.size(), QSize(2 * EditorWidth, 2 * (EditorHeight + bar)));
    // The panel reaches the window's right and bottom edges: no grey workspace there.
    EXPECT_NE(img.pixelColor(img.width() - 2, img.height() - 2), QColor(128, 128, 128));
    EXPECT_NE(img.pixelColor(img.width() - 2, 2 * bar + 40), QColor(128, 128, 128));
  }

  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  const double fit = FitZoom({work.x(), work.y(), work.width(), work.height()}, ui().windowMargins(mw()),
                             EditorWidth, EditorHeight);
  ASSERT_GT(fit, 1.25);
  ASSERT_LT(fit, 2.0);
  struct Case {
    int choice;
    double zoom;
  } cases[] = {{125, std::min(1.25, fit)}, {ZoomFitToScreen, fit}, {200, fit}, {100, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    QAction* entry = c.choice == ZoomFitToScreen
                         ? ui().action(mw().Menu_Windows_Zoom_Fit)
                         : ui().action(mw().Menu_Windows_Zoom_Percent[c.choice == 100 ? 0 : c.choice == 125 ? 1 : 3]);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_TRUE(entry->isChecked());
    EXPECT_DOUBLE_EQ(host.ui().zoom(), c.zoom);
    const QSize panel(static_cast<int>(std::lround(EditorWidth * c.zoom)),
                      static_cast<int>(std::lround(EditorHeight * c.zoom)));
    EXPECT_EQ(ui().client(ed())->size(), panel);
    EXPECT_EQ(ui().client(mw())->size(), panel);
    expectInsideTheScreen(mw());
  }
  // The choice is what the settings keep.
  Menu_Windows_Zoom_Click(p, 150);
  SaveSettings(p);
  std::ifstream in(ini());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Zoom=150\n"), std::string::npos) << text;
}

// A window stored larger than the screen, or reaching beyond it, comes up inside it: the main
// window shrinks to the screen, a window of fixed size moves in.
TEST_F(Zoom, AStoredWindowLargerThanTheScreenComesUpInsideIt) {
  std::filesystem::create_directories(config_ / "zephyra");
  std::ofstream(ini()) << "[Main Window]\nLeft=300\nTop=200\nWidth=3000\nHeight=2000\nZoom=100\n"
                       << "[Windows]\nSave Positions=1\nSequencer Left=600\nSequencer Top=700\n";
  SettingsPath(p);
  LoadSettings(p);
  show();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LT(mw().width, work.width());
  EXPECT_LT(mw().height, work.height());
  EXPECT_EQ(ui().client(mw())->size(), QSize(mw().width, mw().height));
  expectInsideTheScreen(mw());

  host.ui().setZoom(1.25);
  Sequencer& seq = LoadSequencerWindow(p);
  ui().show(seq);
  expectInsideTheScreen(seq);
  EXPECT_EQ(ui().client(seq)->size(), QSize(static_cast<int>(std::lround(seq.width * 1.25)),
                                            static_cast<int>(std::lround(seq.height * 1.25))));
  EXPECT_LT(seq.left, 600);  // moved in from the stored place
  EXPECT_LT(seq.top, 700);
  // A window the user moves partly off the screen stays where the user put it.
  e2e::pump(std::chrono::milliseconds(300));
  ui().window(seq)->move(work.right() - 100, work.top() + 10);
  e2e::pump(std::chrono::milliseconds(20));
  EXPECT_EQ(seq.left, work.right() - 100);
  ui().refresh();
  EXPECT_EQ(ui().window(seq)->x(), work.right() - 100);
}

}  // namespace
}  // namespace zephyra
