// The Qt host and renderer on Qt's offscreen platform: the main window drawn to a PNG with its
// menu bar and workspace, the menu tree as the user sees it, events from the widgets reaching
// the forms' callbacks, the picture store's artwork, message boxes, timers and posted work; and
// the same menu bar, and the program itself, in a real X window on Xvfb.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "cli_run.h"
#include "jack_support.h"
#include "qt_support.h"
#include "render_support.h"
#include "hosts/qt/artwork.h"
#include "hosts/qt/qt_host.h"
#include "editor/editor.h"
#include "shell/main_window.h"
#include "shell/program.h"

namespace zephyra {
namespace {

using e2e::qtApp;

using e2e::renderPath;

int distinctColours(const QImage& img) {
  QSet<QRgb> seen;
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) seen.insert(img.pixel(x, y));
  return static_cast<int>(seen.size());
}

void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods = {}) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, held, mods);
  QApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
  mouse(w, QEvent::MouseButtonPress, pos, button);
  mouse(w, QEvent::MouseButtonRelease, pos, button);
}

void key(QWidget* w, int qtKey, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
  QApplication::sendEvent(w, &release);
}

// The main window with an empty Editor panel in a workspace larger than the panel.
struct MainWindowFixture {
  platform::QtHost host;
  Program p{host};
  ui::Form editor{"Editor", "Editor"};
  MainWindowFixture() {
    p.main = std::make_unique<MainWindow>(p);
    p.main->width = 600;
    p.main->height = 500;
    editor.border = ui::Form::Border::None;
    editor.mdiParent = p.main.get();
    editor.width = 528;
    editor.height = 456;
    editor.picture = {"Editor_Panel", -1};
    RegisterEditorPictures(host.ui().pictures);  // the panel's pictures and legends, as the Editor gives them
  }
  platform::QtUi& ui() { return host.qtUi(); }
};

TEST(QtRenderer, MainWindowRendersWithMenuBarWorkspaceAndEditor) {
  qtApp();
  MainWindowFixture fx;
  MainFrame& mw = *fx.p.main;
  fx.ui().show(fx.editor);  // inside the (not shown) main window
  const std::string path = renderPath("main_window.png");
  ASSERT_TRUE(fx.ui().renderToPng(mw, path));
  EXPECT_FALSE(fx.ui().window(mw)->isVisible());  // nothing was shown on the screen

  QImage img(QString::fromStdString(path));
  ASSERT_FALSE(img.isNull());
  QMenuBar* bar = fx.ui().menuBar(mw);
  ASSERT_NE(bar, nullptr);
  const int barH = bar->height();
  EXPECT_GT(barH, 10);
  EXPECT_EQ(img.width(), 2 * 600);
  EXPECT_EQ(img.height(), 2 * (500 + barH));
  EXPECT_GT(distinctColours(img), 40);
  // The grey workspace right of and below the panel; the panel itself is darker.
  auto at = [&](int x, int y) { return img.pixelColor(2 * x + 1, 2 * (y + barH) + 1); };
  EXPECT_EQ(at(590, 490), QColor(128, 128, 128));
  EXPECT_EQ(at(540, 20), QColor(128, 128, 128));
  EXPECT_LT(at(264, 470 - 40).lightness(), 128 + 1);
  EXPECT_LT(at(20, 200).lightness(), 100);
}

TEST(QtRenderer, MenuBarShowsTheMenuTreeAndFollowsItsData) {
  qtApp();
  MainWindowFixture fx;
  MainFrame& mw = *fx.p.main;
  fx.ui().show(mw);
  QMenuBar* bar = fx.ui().menuBar(mw);
  ASSERT_NE(bar, nullptr);
  QStringList titles;
  for (QAction* a : bar->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&MIDI", "&Tone", "&Windows", "&Help"}));

  QAction* send = fx.ui().action(mw.Menu_Tone_Send);
  QAction* sendA = fx.ui().action(mw.Menu_Tone_Send_A);
  QAction* sendB = fx.ui().action(mw.Menu_Tone_Send_B);
  ASSERT_TRUE(send && sendA && sendB);
  EXPECT_EQ(send->text(), "Sen&d");
  EXPECT_TRUE(send->isVisible());
  EXPECT_EQ(send->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  EXPECT_FALSE(sendA->isVisible());
  EXPECT_FALSE(sendB->isVisible());
  EXPECT_TRUE(sendA->shortcut().isEmpty());  // a hidden entry takes no Ctrl+A
  EXPECT_TRUE(sendA->isChecked());
  EXPECT_EQ(fx.ui().menu(mw.Menu_Tone)->actions().size(), 12);  // with Mutate, Generate, Guided Search
  EXPECT_EQ(fx.ui().action(mw.Menu_Tone_Mutate)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
  EXPECT_EQ(fx.ui().action(mw.Menu_Edit_History)->text(), "&History...");
  EXPECT_FALSE(fx.ui().action(mw.Menu_File_Save)->isEnabled());
  EXPECT_FALSE(fx.ui().action(mw.Menu_File_Trenn_1)->isVisible());
  EXPECT_EQ(fx.ui().action(mw.Menu_Help_Search)->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(fx.ui().menu(mw.Menu_File_Tone)->title(), "&Tone");

  // The widgets follow the data.
  mw.Menu_Tone_Send.visible = false;
  mw.Menu_Tone_Send_A.visible = true;
  mw.Menu_Tone_Send_B.visible = true;
  mw.Menu_Tone_Send_A.checked = false;
  mw.Menu_Tone_Send_B.checked = true;
  mw.Menu_File_Recent[0].caption = "&1 /home/ann/bright.syx";
  mw.Menu_File_Recent[0].visible = true;
  fx.ui().refresh();
  EXPECT_FALSE(send->isVisible());
  EXPECT_TRUE(sendA->isVisible());
  EXPECT_EQ(sendA->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
  EXPECT_FALSE(sendA->isChecked());
  EXPECT_TRUE(sendB->isChecked());
  EXPECT_EQ(fx.ui().action(mw.Menu_File_Recent[0])->text(), "&1 /home/ann/bright.syx");
  EXPECT_TRUE(fx.ui().action(mw.Menu_File_Recent[0])->isVisible());

  // A disabled top-level menu: its commands (and their shortcuts) are off too.
  mw.Menu_Tone.enabled = false;
  fx.ui().refresh();
  EXPECT_FALSE(fx.ui().action(mw.Menu_Tone)->isEnabled());
  EXPECT_FALSE(sendA->isEnabled());
  mw.Menu_Tone.enabled = true;
  fx.ui().refresh();
  EXPECT_TRUE(sendA->isEnabled());

  // A command runs its onClick; a top-level menu runs its onClick when it opens.
  int news = 0, fileOpened = 0;
  mw.Menu_File_New.onClick = [&] { ++news; };
  mw.Menu_File.onClick = [&] {
    ++fileOpened;
    mw.Menu_File_Save.enabled = true;  // seen before the menu shows
  };
  fx.ui().action(mw.Menu_File_New)->trigger();
  EXPECT_EQ(news, 1);
  QMenu* file = fx.ui().menu(mw.Menu_File);
  file->popup(QPoint(0, 0));
  EXPECT_EQ(fileOpened, 1);
  EXPECT_TRUE(fx.ui().action(mw.Menu_File_Save)->isEnabled());
  file->hide();
}

// A command that is off still shows its shortcut, greyed like its caption: the shortcut column of
// the row has the same ink as the caption, enabled or not.
TEST(QtRenderer, ADisabledCommandShowsItsShortcutGreyedLikeItsCaption) {
  qtApp();
  MainWindowFixture fx;
  MainFrame& mw = *fx.p.main;
  fx.ui().show(mw);
  QMenu* edit = fx.ui().menu(mw.Menu_Edit);
  QMenu* tone = fx.ui().menu(mw.Menu_Tone);
  ASSERT_TRUE(edit && tone);
  // The darkest pixel of the caption's half and of the shortcut's half of the item's row.
  struct Ink {
    int caption = 255, shortcut = 255, paper = 0;
  };
  auto ink = [&](QMenu* m, const ui::MenuItem& item) {
    m->adjustSize();
    const QImage img = m->grab().toImage();
    const QRect row = m->actionGeometry(fx.ui().action(item));
    Ink k;
    const qreal s = img.devicePixelRatio();
    for (int y = row.top() + 2; y < row.bottom() - 1; ++y)
      for (int x = row.left() + 2; x < row.right() - 2; ++x) {
        const int l = img.pixelColor(static_cast<int>(x * s), static_cast<int>(y * s)).lightness();
        int& half = x < row.center().x() ? k.caption : k.shortcut;
        half = std::min(half, l);
        k.paper = std::max(k.paper, l);
      }
    return k;
  };
  struct Row {
    QMenu* menu;
    ui::MenuItem* item;
  } rows[] = {{edit, &mw.Menu_Edit_Undo}, {tone, &mw.Menu_Tone_Send}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item->name);
    r.item->enabled = true;
    fx.ui().refresh();
    const Ink on = ink(r.menu, *r.item);
    r.item->enabled = false;
    fx.ui().refresh();
    const Ink off = ink(r.menu, *r.item);
    EXPECT_FALSE(fx.ui().action(*r.item)->isEnabled());
    EXPECT_LT(on.shortcut, on.paper - 40);  // ink in the shortcut column
    EXPECT_LT(off.shortcut, off.paper - 20) << "the shortcut is gone";
    EXPECT_GT(off.caption, on.caption);  // greyed
    EXPECT_NEAR(off.shortcut, off.caption, 12);
    EXPECT_NEAR(on.shortcut, on.caption, 12);
  }
  // Greyed, it takes no key.
  EXPECT_TRUE(fx.ui().action(mw.Menu_Tone_Send)->shortcut().isEmpty());
  mw.Menu_Tone_Send.enabled = true;
  fx.ui().refresh();
  EXPECT_EQ(fx.ui().action(mw.Menu_Tone_Send)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  EXPECT_EQ(fx.ui().action(mw.Menu_Tone_Send)->text(), "Sen&d");
}

// A small form with one control of each kind the events are tested on.
struct ProbeForm : ui::Form {
  ProbeForm() : ui::Form("Probe", "Probe") {
    width = 300;
    height = 200;
    Pad.left = 10, Pad.top = 10, Pad.width = 60, Pad.height = 40, Pad.tabIndex = 0;
    Cmd.left = 100, Cmd.top = 10, Cmd.width = 80, Cmd.height = 24, Cmd.caption = "&Go", Cmd.tabIndex = 1;
    Txt.left = 100, Txt.top = 40, Txt.width = 100, Txt.height = 22, Txt.tabIndex = 2, Txt.maxLength = 10;
    Opt1.left = 10, Opt1.top = 60, Opt1.width = 80, Opt1.height = 20, Opt1.caption = "One", Opt1.value = 1;
    Opt2.left = 10, Opt2.top = 80, Opt2.width = 80, Opt2.height = 20, Opt2.caption = "Two";
    Bar.left = 10, Bar.top = 110, Bar.width = 200, Bar.height = 16, Bar.min = 0, Bar.max = 127;
    Bar.smallChange = 1, Bar.largeChange = 10;
    Files.left = 220, Files.top = 70, Files.width = 70, Files.height = 100, Files.items = {"A.SYX", "B.SYX"};
  }
  ui::Control Pad{*this, "Pad", ui::Kind::Picture};
  ui::Control Cmd{*this, "Cmd", ui::Kind::Button};
  ui::Control Txt{*this, "Txt", ui::Kind::TextBox};
  ui::Control Opt1{*this, "Opt", ui::Kind::Option, 0};
  ui::Control Opt2{*this, "Opt", ui::Kind::Option, 1};
  ui::Control Bar{*this, "Bar", ui::Kind::HScroll};
  ui::Control Files{*this, "Files", ui::Kind::FileList};
};

TEST(QtRenderer, MouseClicksAndChangesReachTheCallbacks) {
  qtApp();
  platform::QtHost host;
  platform::QtUi& ui = host.qtUi();
  ProbeForm f;
  int clicks = 0, padClicks = 0, formDowns = 0;
  std::vector<ui::MouseEvent> downs, ups;
  ui::MouseEvent formDown;
  f.Cmd.onClick = [&] { ++clicks; };
  f.Pad.onMouseDown = [&](const ui::MouseEvent& m) { downs.push_back(m); };
  f.Pad.onMouseUp = [&](const ui::MouseEvent& m) { ups.push_back(m); };
  f.Pad.onClick = [&] { ++padClicks; };
  f.onMouseDown = [&](const ui::MouseEvent& m) {
    ++formDowns;
    formDown = m;
  };
  ui.show(f);

  click(ui.widget(f.Cmd), QPoint(10, 10));
  EXPECT_EQ(clicks, 1);

  mouse(ui.widget(f.Pad), QEvent::MouseButtonPress, QPoint(5, 7), Qt::RightButton, Qt::ShiftModifier);
  mouse(ui.widget(f.Pad), QEvent::MouseButtonRelease, QPoint(5, 7), Qt::RightButton, Qt::ShiftModifier);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].button, ui::RightButton);
  EXPECT_EQ(downs[0].shift, ui::ShiftKey);
  EXPECT_EQ(downs[0].x, 5);
  EXPECT_EQ(downs[0].y, 7);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].button, ui::RightButton);
  EXPECT_EQ(padClicks, 0);  // only the left button clicks
  click(ui.widget(f.Pad), QPoint(30, 20));
  EXPECT_EQ(padClicks, 1);
  EXPECT_EQ(formDowns, 0);  // a click on a control is not one on the form

  mouse(ui.client(f), QEvent::MouseButtonPress, QPoint(250, 20), Qt::LeftButton);
  EXPECT_EQ(formDowns, 1);
  EXPECT_EQ(formDown.x, 250);
  EXPECT_EQ(formDown.y, 20);

  // Options: one per container is on; the click sets the values before onClick runs.
  int optClicks = 0;
  f.Opt2.onClick = [&] {
    ++optClicks;
    EXPECT_EQ(f.Opt2.value, 1);
    EXPECT_EQ(f.Opt1.value, 0);
  };
  static_cast<QRadioButton*>(ui.widget(f.Opt2))->click();
  EXPECT_EQ(optClicks, 1);
  EXPECT_FALSE(static_cast<QRadioButton*>(ui.widget(f.Opt1))->isChecked());
  EXPECT_TRUE(static_cast<QRadioButton*>(ui.widget(f.Opt2))->isChecked());

  // Text box: typing sets the text and calls onChange; a change of the data does not.
  int textChanges = 0;
  f.Txt.onChange = [&] { ++textChanges; };
  auto* le = static_cast<QLineEdit*>(ui.widget(f.Txt));
  key(le, Qt::Key_X, {}, "x");
  EXPECT_EQ(f.Txt.text, "x");
  EXPECT_EQ(textChanges, 1);
  f.Txt.text = "BRIGHT";
  ui.refresh();
  EXPECT_EQ(le->text(), "BRIGHT");
  EXPECT_EQ(textChanges, 1);
  EXPECT_EQ(le->maxLength(), 10);

  // A disabled box keeps its colours, dimmed: the Editor's black name display with its green
  // text stays black (and its text readable) while a dialog has disabled the Editor.
  f.Txt.backColor = ui::colors::Black;
  f.Txt.foreColor = ui::Color{0, 255, 0};
  f.Txt.enabled = false;
  ui.refresh();
  {
    const QImage img = le->grab().toImage();
    const QColor face = img.pixelColor(img.width() - 6, img.height() / 2);
    EXPECT_LT(face.lightness(), 40) << face.name().toStdString();
    bool greenText = false;
    for (int y = 0; y < img.height() && !greenText; ++y)
      for (int x = 0; x < img.width() && !greenText; ++x) {
        const QColor px = img.pixelColor(x, y);
        greenText = px.green() > 80 && px.green() > 2 * px.red() + 30 && px.green() > 2 * px.blue() + 30;
      }
    EXPECT_TRUE(greenText);
  }
  f.Txt.enabled = true;
  ui.refresh();

  // Scroll bar: a step by the user is a change; a new value in the data is not.
  int barChanges = 0;
  f.Bar.onChange = [&] { ++barChanges; };
  auto* sb = static_cast<QScrollBar*>(ui.widget(f.Bar));
  EXPECT_EQ(sb->maximum(), 127);
  sb->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(f.Bar.value, 1);
  EXPECT_EQ(barChanges, 1);
  f.Bar.value = 64;
  ui.refresh();
  EXPECT_EQ(sb->value(), 64);
  EXPECT_EQ(barChanges, 1);

  // File list: the logic fills it; a selection by the user sets listIndex and clicks.
  int fileClicks = 0;
  f.Files.onClick = [&] { ++fileClicks; };
  auto* lw = static_cast<QListWidget*>(ui.widget(f.Files));
  ASSERT_EQ(lw->count(), 2);
  lw->setCurrentRow(1);
  EXPECT_EQ(f.Files.listIndex, 1);
  EXPECT_EQ(fileClicks, 1);
  f.Files.items = {"C.SYX"};
  f.Files.listIndex = 0;
  ui.refresh();
  ASSERT_EQ(lw->count(), 1);
  EXPECT_EQ(lw->item(0)->text(), "C.SYX");
  EXPECT_EQ(fileClicks, 1);

  // Geometry and visibility follow the data.
  f.Cmd.left = 120;
  f.Cmd.visible = false;
  ui.refresh();
  EXPECT_EQ(ui.widget(f.Cmd)->x(), 120);
  EXPECT_TRUE(ui.widget(f.Cmd)->isHidden());
}

TEST(QtRenderer, KeysReachTheCallbacksWithClassicCodes) {
  qtApp();
  platform::QtHost host;
  platform::QtUi& ui = host.qtUi();
  ProbeForm f;
  std::vector<ui::KeyEvent> got;
  f.Pad.onKeyDown = [&](ui::KeyEvent& k) { got.push_back(k); };
  ui.show(f);
  QWidget* pad = ui.widget(f.Pad);

  struct Case {
    int qtKey;
    Qt::KeyboardModifiers mods;
    int code, shift;
  } cases[] = {
      {Qt::Key_PageUp, {}, 33, 0},         {Qt::Key_PageDown, {}, 34, 0},
      {Qt::Key_End, {}, 35, 0},            {Qt::Key_Home, {}, 36, 0},
      {Qt::Key_Left, {}, 37, 0},           {Qt::Key_Up, {}, 38, 0},
      {Qt::Key_Right, {}, 39, 0},          {Qt::Key_Down, Qt::ShiftModifier, 40, ui::ShiftKey},
      {Qt::Key_Plus, Qt::KeypadModifier, 107, 0}, {Qt::Key_Minus, Qt::KeypadModifier, 109, 0},
      {Qt::Key_F1, {}, 112, 0},            {Qt::Key_A, {}, 65, 0},
      {Qt::Key_Z, Qt::ControlModifier, 90, ui::CtrlKey}, {Qt::Key_0, {}, 48, 0},
      {Qt::Key_9, {}, 57, 0},              {Qt::Key_0, Qt::KeypadModifier, 96, 0},
      {Qt::Key_5, Qt::KeypadModifier, 101, 0}, {Qt::Key_Escape, {}, 27, 0},
      {Qt::Key_Return, {}, 13, 0},         {Qt::Key_Enter, Qt::KeypadModifier, 13, 0},
      {Qt::Key_Space, Qt::AltModifier, 32, ui::AltKey},
  };
  for (const Case& c : cases) {
    got.clear();
    key(pad, c.qtKey, c.mods);
    ASSERT_EQ(got.size(), 1u) << "Qt key " << c.qtKey;
    EXPECT_EQ(got[0].keyCode, c.code) << "Qt key " << c.qtKey;
    EXPECT_EQ(got[0].shift, c.shift) << "Qt key " << c.qtKey;
  }

  // keyPreview: the form sees the key first and may swallow it.
  std::vector<int> formKeys;
  f.keyPreview = true;
  f.onKeyDown = [&](ui::KeyEvent& k) {
    formKeys.push_back(k.keyCode);
    if (k.keyCode == ui::keys::Up) k.handled = true;
  };
  got.clear();
  key(pad, Qt::Key_Up);
  key(pad, Qt::Key_Down);
  EXPECT_EQ(formKeys, (std::vector<int>{38, 40}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].keyCode, 40);

  // Return presses the default button.
  int ok = 0;
  f.Cmd.defaultButton = true;
  f.Cmd.onClick = [&] { ++ok; };
  f.keyPreview = false;
  ui.refresh();
  key(pad, Qt::Key_Return);
  EXPECT_EQ(ok, 1);

  // Tab moves the focus in tab-index order, Shift+Tab back.
  f.Pad.setFocus();
  EXPECT_EQ(ui.focused(), &f.Pad);
  key(pad, Qt::Key_Tab);
  EXPECT_EQ(ui.focused(), &f.Cmd);
  key(ui.widget(f.Cmd), Qt::Key_Tab);
  EXPECT_EQ(ui.focused(), &f.Txt);
  key(ui.widget(f.Txt), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(ui.focused(), &f.Cmd);
}

TEST(QtRenderer, CloseBoxAsksTheFormAndUnloads) {
  qtApp();
  platform::QtHost host;
  platform::QtUi& ui = host.qtUi();
  ProbeForm f;
  f.border = ui::Form::Border::Dialog;
  bool refuse = true;
  int unloads = 0;
  std::vector<const ui::Form*> gone;
  ui.onFormUnloaded = [&](ui::Form& form) { gone.push_back(&form); };
  f.onQueryUnload = [&](bool& cancel) { cancel = refuse; };
  f.onUnload = [&] { ++unloads; };
  ui.show(f);
  QWidget* win = ui.window(f);
  ASSERT_TRUE(win && win->isVisible());
  EXPECT_EQ(win->windowTitle(), "Probe");
  EXPECT_EQ(ui.client(f)->size(), QSize(300, 200));

  QCloseEvent first;
  QApplication::sendEvent(win, &first);
  EXPECT_TRUE(win->isVisible());
  EXPECT_EQ(unloads, 0);
  refuse = false;
  QCloseEvent second;
  QApplication::sendEvent(win, &second);
  EXPECT_FALSE(win->isVisible());
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(ui.window(f), nullptr);
  EXPECT_FALSE(f.visible);
  EXPECT_EQ(gone, (std::vector<const ui::Form*>{&f}));
}

// A stored place on a screen that is no longer there: the window comes up where it can be seen,
// and that place is what the form (and so the settings) keep. A place on the screen stays.
TEST(QtRenderer, AWindowStoredOffEveryScreenComesUpOnThePrimaryScreen) {
  qtApp();
  platform::QtHost host;
  platform::QtUi& ui = host.qtUi();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct Row {
    QPoint stored, shown;
  } rows[] = {{screen.topLeft() + QPoint(40, 50), screen.topLeft() + QPoint(40, 50)},
              {QPoint(30000, 20000), screen.topLeft()},
              {QPoint(-5000, screen.top() + 10), screen.topLeft()},
              {QPoint(screen.left() + 10, screen.bottom() - 2), screen.topLeft()}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.stored.x()) + "," + std::to_string(r.stored.y()));
    ProbeForm f;
    f.left = r.stored.x();
    f.top = r.stored.y();
    ui.show(f);
    EXPECT_EQ(QPoint(f.left, f.top), r.shown);
    EXPECT_EQ(ui.window(f)->pos(), r.shown);
    ui.unload(f);
  }
}

// Every picture of the store side by side (as the renderer draws them), and a large sheet.
TEST(QtRenderer, PictureStoreArtwork) {
  qtApp();
  platform::QtHost host;
  platform::QtUi& ui = host.qtUi();
  RegisterPictureStore(ui.pictures);
  const auto& all = ui.pictures.all();
  ASSERT_EQ(all.size(), 27u);

  struct Sheet : ui::Form {
    Sheet() : ui::Form("PictureStore", "Picture store") {}
    std::vector<std::unique_ptr<ui::Control>> pics;
  } sheet;
  sheet.backColor = ui::colors::DarkGrey;
  int x = 4;
  for (const auto& [key, info] : all) {
    EXPECT_TRUE(platform::Artwork::instance().has(key.first)) << key.first;
    auto c = std::make_unique<ui::Control>(sheet, key.first, ui::Kind::Image, key.second);
    c->left = x, c->top = 4, c->width = info.width, c->height = info.height;
    c->transparent = true;
    c->picture = {key.first, key.second};
    x += info.width + 4;
    sheet.pics.push_back(std::move(c));
  }
  sheet.width = x;
  sheet.height = 32;
  const std::string path = renderPath("picture_store.png");
  ASSERT_TRUE(ui.renderToPng(sheet, path));
  QImage img(QString::fromStdString(path));
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(2 * x, 64));
  EXPECT_GT(distinctColours(img), 100);

  // The large sheet for people: each picture 8 times its size, on the panel colour.
  const int scale = 8, gap = 12, sheetWidth = 1400;
  std::vector<std::pair<QRectF, ui::PictureRef>> places;
  int bx = gap, by = gap, rowH = 0;
  for (const auto& [key, info] : all) {
    const int w = info.width * scale, h = info.height * scale;
    if (bx + w + gap > sheetWidth) bx = gap, by += rowH + gap, rowH = 0;
    places.push_back({QRectF(bx, by, w, h), {key.first, key.second}});
    bx += w + gap;
    rowH = std::max(rowH, h);
  }
  QImage big(sheetWidth, by + rowH + gap, QImage::Format_ARGB32);
  big.fill(platform::Artwork::panel());
  {
    QPainter p(&big);
    for (const auto& [r, ref] : places) platform::Artwork::instance().draw(p, r, ref);
  }
  EXPECT_TRUE(big.save(QString::fromStdString(renderPath("picture_store_x8.png")), "PNG"));

  // The lamps light in the colours they are named for; lamp 0 is dark.
  auto centre = [](const ui::PictureRef& ref) {
    const QImage im = platform::Artwork::instance().pixmap(ref, QSize(14, 14), 4.0).toImage();
    return im.pixelColor(im.width() / 2, im.height() / 2);
  };
  const QColor off = centre({"LED", 0}), red = centre({"LED", 1}), blue = centre({"LED", 2}),
               green = centre({"LED", 3}), yellow = centre({"LED", 4});
  EXPECT_LT(std::max({off.red(), off.green(), off.blue()}), 110);
  EXPECT_GT(red.red(), 2 * std::max(red.green(), red.blue()));
  EXPECT_GT(blue.blue(), std::max(blue.red(), blue.green()) + 60);
  EXPECT_GT(green.green(), std::max(green.red(), green.blue()) + 60);
  EXPECT_GT(std::min(yellow.red(), yellow.green()), yellow.blue() + 100);
  // Enabled start/stop icons are brighter than the disabled ones.
  EXPECT_GT(centre({"Start_Enabled", -1}).green(), centre({"Start_Disabled", -1}).green() + 60);
  EXPECT_GT(centre({"Stop_Enabled", -1}).red(), centre({"Stop_Disabled", -1}).red() + 60);
  // The highlighted slider cap differs from the normal one.
  EXPECT_NE(centre({"Buttons", 6}), centre({"Buttons", 7}));
}

TEST(QtHost, MessageBoxesAreModalWithTheirTextTitleButtonsAndIcon) {
  qtApp();
  platform::QtHost host;
  struct Case {
    platform::MsgButtons buttons;
    platform::MsgIcon icon;
    std::string title;
    QMessageBox::StandardButtons expectButtons;
    QMessageBox::Icon expectIcon;
    QString expectTitle;
    QMessageBox::StandardButton press;
    platform::MsgAnswer answer;
  } cases[] = {
      {platform::MsgButtons::YesNoCancel, platform::MsgIcon::Question, "",
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question, "Zephyra", QMessageBox::No,
       platform::MsgAnswer::No},
      {platform::MsgButtons::RetryCancel, platform::MsgIcon::Critical, "MIDI", QMessageBox::Retry | QMessageBox::Cancel,
       QMessageBox::Critical, "MIDI", QMessageBox::Retry, platform::MsgAnswer::Retry},
      {platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "", QMessageBox::Ok, QMessageBox::Warning, "Zephyra",
       QMessageBox::Ok, platform::MsgAnswer::OK},
      {platform::MsgButtons::YesNo, platform::MsgIcon::Question, "", QMessageBox::Yes | QMessageBox::No,
       QMessageBox::Question, "Zephyra", QMessageBox::Yes, platform::MsgAnswer::Yes},
  };
  for (const Case& c : cases) {
    QString seenTitle, seenText;
    QMessageBox::StandardButtons seenButtons;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    bool modal = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll.stop();
      modal = box->isModal();
      seenTitle = box->windowTitle();
      seenText = box->text();
      seenButtons = box->standardButtons();
      seenIcon = box->icon();
      box->button(c.press)->click();
    });
    poll.start();
    const auto answer = host.messageBox("Save actual TONE first?\rReally?", c.buttons, c.icon, c.title);
    EXPECT_EQ(answer, c.answer);
    EXPECT_TRUE(modal);
    EXPECT_EQ(seenTitle, c.expectTitle);
    EXPECT_EQ(seenText, "Save actual TONE first?\nReally?");
    EXPECT_EQ(seenButtons, c.expectButtons);
    EXPECT_EQ(seenIcon, c.expectIcon);
  }
}

TEST(QtHost, TimersTickPostedWorkRunsAndTheScreenIsDeviceIndependent) {
  qtApp();
  platform::QtHost host;
  auto spin = [](int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  int ticks = 0, zeroTicks = 0, offTicks = 0;
  auto timer = host.createTimer();
  timer->onTick = [&] { ++ticks; };
  timer->setInterval(20);
  timer->setEnabled(true);
  auto zero = host.createTimer();
  zero->onTick = [&] { ++zeroTicks; };
  zero->setInterval(0);
  zero->setEnabled(true);
  auto off = host.createTimer();
  off->onTick = [&] { ++offTicks; };
  off->setInterval(10);
  spin(250);
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(zeroTicks, 0);
  EXPECT_EQ(offTicks, 0);
  timer->setEnabled(false);
  const int stopped = ticks;
  spin(80);
  EXPECT_EQ(ticks, stopped);

  // A timer may destroy itself in its tick.
  auto self = host.createTimer();
  int selfTicks = 0;
  self->onTick = [&] {
    ++selfTicks;
    self.reset();
  };
  self->setInterval(5);
  self->setEnabled(true);
  spin(60);
  EXPECT_EQ(selfTicks, 1);

  // Work posted from another thread runs on the UI thread, and the widgets follow.
  ProbeForm f;
  host.ui().show(f);
  std::thread::id ranOn;
  std::thread worker([&] {
    host.post([&] {
      ranOn = std::this_thread::get_id();
      f.Txt.text = "posted";
    });
  });
  worker.join();
  spin(50);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(static_cast<QLineEdit*>(host.qtUi().widget(f.Txt))->text(), "posted");

  EXPECT_EQ(host.screenPpi(), 96);
  EXPECT_DOUBLE_EQ(host.twipsPerPixelX(), 15.0);
  EXPECT_GT(host.screenWidth(), 0);
  for (int i = 0; i < 1000; ++i) {
    const double r = host.random();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

TEST(QtHost, ConfigDirectoryFollowsXdg) {
  qtApp();
  const auto dir = std::filesystem::temp_directory_path() / ("zephyra-xdg-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const QByteArray old = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.string()));
  platform::QtHost host;
  EXPECT_EQ(host.configDirectory(), (dir / "zephyra").string());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "zephyra"));
  EXPECT_EQ(host.settingsPath(), (dir / "zephyra" / "ZEPHYRA.INI").string());
  if (old.isEmpty())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", old);
  std::filesystem::remove_all(dir);
}


// ---- a real X server ---------------------------------------------------------------------------

using e2e::environmentWith;
using e2e::readFile;
using e2e::spawn;
using e2e::stop;
using e2e::waitForExit;

// A private Xvfb on a display number of its own choosing; stopped when it goes.
struct Xvfb {
  pid_t pid = -1;
  std::string display;
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                environmentWith({}), "/dev/null", fds[1], 3);
    ::close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    char c = 0;
    while (pid > 0 && ::poll(&pfd, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display = ":" + number;
  }
  ~Xvfb() { stop(pid); }
};

// The top-level windows of the display, as xwininfo lists them.
std::string windowTree(const std::string& display) {
  return test::runCommand("xwininfo -root -tree -display " + display).out;
}

TEST(UnderXvfb, TheMenuBarInARealWindowAndTheProgramOpens) {
  Xvfb x;
  ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
  const auto dir = std::filesystem::temp_directory_path() / ("zephyra-xvfb-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "zephyra");

  // The menu bar test again, in this test program started on the X server: the main window is
  // shown there for real, with the menu tree as the user sees it.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string log = (dir / "menu.log").string();
  const pid_t child = spawn({self, "--gtest_filter=QtRenderer.MenuBarShowsTheMenuTreeAndFollowsItsData"},
                            environmentWith({{"DISPLAY", x.display}, {"QT_QPA_PLATFORM", "xcb"}}), log);
  ASSERT_GT(child, 0);
  const auto status = waitForExit(child, std::chrono::seconds(60));
  if (!status) stop(child);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << readFile(log);
  EXPECT_NE(readFile(log).find("[  PASSED  ] 1 test."), std::string::npos) << readFile(log);

  // The program itself: its main window "Zephyra" appears on the display, and it ends cleanly.
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  e2e::JackPeer synth("zephyra-xvfb-synth");
  ASSERT_TRUE(synth.ok()) << synth.error();
  // Both devices are configured and present, so the start-up shows no message and no setup dialog.
  std::ofstream(dir / "zephyra" / "ZEPHYRA.INI") << "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nOUTPUT="
                                                 << synth.inPortName() << "\nINPUT=" << synth.outPortName()
                                                 << "\n";
  const std::string programLog = (dir / "zephyra.log").string();
  const pid_t program = spawn({e2e::programBinary()},
                              environmentWith({{"DISPLAY", x.display},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"XDG_CONFIG_HOME", dir.string()}}),
                              programLog);
  ASSERT_GT(program, 0);
  std::string tree;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end) {
    tree = windowTree(x.display);
    if (tree.find("\"Zephyra\"") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(tree.find("\"Zephyra\""), std::string::npos) << tree << "\n" << readFile(programLog);
  ASSERT_FALSE(waitForExit(program, std::chrono::milliseconds(0)).has_value()) << readFile(programLog);
  ::kill(program, SIGTERM);
  const auto ended = waitForExit(program, std::chrono::seconds(15));
  if (!ended) stop(program);
  EXPECT_TRUE(ended && WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << readFile(programLog);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// A second start from a launcher (DESKTOP_STARTUP_ID set, as a desktop's menu or file manager
// sets it) hands its start-up id to the running Zephyra, which completes the X11 start-up
// notification: the launcher's busy feedback ends at once instead of at its time-out.
TEST(UnderXvfb, ASecondStartFromALauncherEndsItsStartUpNotification) {
  Xvfb x;
  ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
  xcb_connection_t* c = xcb_connect(x.display.c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
  auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
  };
  const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN"), more = atom("_NET_STARTUP_INFO");
  xcb_flush(c);

  const auto dir = std::filesystem::temp_directory_path() / ("zephyra-startup-id-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "config");
  std::filesystem::create_directories(dir / "run");
  ::chmod((dir / "run").c_str(), 0700);
  const std::vector<std::pair<std::string, std::string>> env = {{"DISPLAY", x.display},
                                                                {"QT_QPA_PLATFORM", "xcb"},
                                                                {"XDG_CONFIG_HOME", (dir / "config").string()},
                                                                {"XDG_RUNTIME_DIR", (dir / "run").string()}};
  const std::string binary = e2e::programBinary();
  const std::string firstLog = (dir / "first.log").string();
  const pid_t first = spawn({binary}, environmentWith(env), firstLog);
  ASSERT_GT(first, 0);
  std::string tree;
  for (int i = 0; i < 150 && tree.find("\"Zephyra\"") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tree = windowTree(x.display);
  }
  EXPECT_NE(tree.find("\"Zephyra\""), std::string::npos) << readFile(firstLog);

  auto secondEnv = env;
  secondEnv.emplace_back("DESKTOP_STARTUP_ID", "zephyra-test 1_TIME0");
  const pid_t second = spawn({binary}, environmentWith(secondEnv), (dir / "second.log").string());
  const auto handed = waitForExit(second, std::chrono::seconds(10));
  if (!handed) stop(second);
  EXPECT_TRUE(handed && WIFEXITED(*handed) && WEXITSTATUS(*handed) == 0) << readFile((dir / "second.log").string());

  // The message, from its pieces of 20 bytes up to the NUL.
  std::string message;
  bool whole = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!whole && std::chrono::steady_clock::now() < end) {
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    if (!e) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
      const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
      if (m->type == begin) message.clear();
      if (m->type == begin || m->type == more)
        for (std::uint8_t b : m->data.data8) {
          if (b == 0) {
            whole = true;
            break;
          }
          message += static_cast<char>(b);
        }
    }
    std::free(e);
  }
  xcb_disconnect(c);
  EXPECT_EQ(message, "remove: ID=zephyra-test\\ 1_TIME0");
  ::kill(first, SIGTERM);
  const auto ended = waitForExit(first, std::chrono::seconds(15));
  if (!ended) stop(first);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace zephyra
