// The Library window on the Qt renderer: drawn to a PNG under the build tree (for people to look
// at, with a few pixels checked), its slot list driven by the mouse (several rows selected, rows
// dragged to a new place, also into another Library window), and a bank sent to a JACK peer that
// stands in for the JX-8P.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "jack_support.h"
#include "library/library_window.h"
#include "midi/midi_out.h"
#include "hosts/qt/qt_host.h"
#include "qt_support.h"
#include "shell/library_links.h"
#include "shell/main_window.h"
#include "dialogs/midi_setup.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;
using e2e::qtApp;

std::string fixture(const std::string& rel) { return std::string(ZEPHYRA_FIXTURES) + "/" + rel; }

Bytes readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The Qt host with message boxes answered OK (the bank send's question) and remembered.
class AnsweringHost : public platform::QtHost {
 public:
  std::vector<std::string> boxes;
  platform::MsgAnswer messageBox(const std::string& text, platform::MsgButtons, platform::MsgIcon,
                                 const std::string& = {}) override {
    boxes.push_back(text);
    return platform::MsgAnswer::OK;
  }
};

class LibraryQt : public ::testing::Test {
 protected:
  LibraryQt() : app_(qtApp()), p(host) {
    p.main = std::make_unique<MainWindow>(p);
    p.midi.MidiEnabled = 0;  // no MIDI device here: nothing is sent
    NewTone(p);
  }
  ~LibraryQt() override {
    if (p.library) {
      host.ui().unload(*p.library);
      p.library.reset();
    }
  }
  LibraryWindow& window() {
    p.library = std::make_unique<LibraryWindow>(host, MakeLibraryLinks(p));
    p.library->left = 40;
    p.library->top = 40;
    return *p.library;
  }
  QApplication& app_;
  AnsweringHost host;
  Program p;
};

// The pixel at client position (x, y) of a window rendered with its menu bar above the client
// area (logical pixels; the PNG has 2 per pixel).
int menuBarHeight = 0;
QColor at(const QImage& img, int x, int y) { return img.pixelColor(2 * x, 2 * (y + menuBarHeight)); }
bool green(const QColor& c) { return c.green() > 150 && c.red() < 120 && c.blue() < 120; }
bool cyan(const QColor& c) { return c.red() < 120 && c.green() > 150 && c.blue() > 150; }
bool black(const QColor& c) { return c.red() < 30 && c.green() < 30 && c.blue() < 30; }

// Whether some pixel of the control's rectangle passes the test.
template <class Test>
bool anyIn(const QImage& img, const ui::Control& c, Test test) {
  for (int x = c.left + 1; x < c.left + c.width - 1; ++x)
    for (int y = c.top + 1; y < c.top + c.height - 1; ++y)
      if (test(at(img, x, y))) return true;
  return false;
}

TEST_F(LibraryQt, RenderedWindow) {
  LibraryWindow& w = window();
  ASSERT_TRUE(w.openPath(fixture("tones/bank-rom0.syx")));
  w.selectSlot(4);
  w.Compare();
  std::filesystem::create_directories(ZEPHYRA_RENDER_DIR);
  const std::string path = std::string(ZEPHYRA_RENDER_DIR) + "/library.png";
  std::filesystem::remove(path);
  ASSERT_TRUE(host.ui().renderToPng(w, path)) << path;
  const QImage img(QString::fromStdString(path));
  ASSERT_FALSE(img.isNull());
  EXPECT_GE(img.width(), 2 * w.width);
  menuBarHeight = img.height() / 2 - w.height;
  EXPECT_GT(menuBarHeight, 10);  // File and Edit
  EXPECT_EQ(at(img, 4, w.Lib_Status.top - 2), QColor(128, 128, 128));  // the dark grey face
  EXPECT_TRUE(anyIn(img, w.Label_Filter, cyan));                         // cyan captions
  EXPECT_TRUE(black(at(img, w.Lib_Slots.left + w.Lib_Slots.width - 30, w.Lib_Slots.top + 200)));
  EXPECT_TRUE(anyIn(img, w.Lib_Slots, green));  // the slots in the value displays' green
  EXPECT_TRUE(anyIn(img, w.Lib_Differences, green));
  // The current slot's row inverted: green, its text black.
  const QRect row = qobject_cast<QListWidget*>(host.qtUi().widget(w.Lib_Slots))->visualItemRect(
      qobject_cast<QListWidget*>(host.qtUi().widget(w.Lib_Slots))->item(w.Lib_Slots.listIndex));
  EXPECT_TRUE(green(at(img, w.Lib_Slots.left + row.right() - 10, w.Lib_Slots.top + row.center().y())));
}

// The buttons are reached with Tab only: a click leaves the keys with the list, so an arrow,
// Space or Return after a click (or after the Open dialog) never presses Store Tone.
TEST_F(LibraryQt, ButtonsTakeTheFocusByTabOnly) {
  LibraryWindow& w = window();
  ASSERT_TRUE(w.openPath(fixture("tones/bank-rom0.syx")));
  host.ui().show(w);
  for (const ui::Control* b : {&w.Lib_Open, &w.Lib_Store, &w.Lib_Save}) {
    QWidget* widget = host.qtUi().widget(*b);
    ASSERT_TRUE(widget) << b->name;
    EXPECT_EQ(widget->focusPolicy(), Qt::TabFocus) << b->name;
  }
  EXPECT_EQ(host.qtUi().widget(w.Lib_Slots)->focusPolicy(), Qt::StrongFocus);
}

// A mouse event on the list's viewport as the window system delivers it.
void mouseOn(QWidget* viewport, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
             Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), button, buttons, mods);
  QApplication::sendEvent(viewport, &e);
}

TEST_F(LibraryQt, SlotsAreSelectedAndDraggedWithTheMouse) {
  LibraryWindow& w = window();
  ASSERT_TRUE(w.openPath(fixture("tones/bank-rom0.syx")));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < w.library().size(); ++i) names.push_back(w.library().name(i));
  host.ui().show(w);
  auto* list = qobject_cast<QListWidget*>(host.qtUi().widget(w.Lib_Slots));
  ASSERT_TRUE(list);
  QWidget* vp = list->viewport();
  ASSERT_TRUE(e2e::pumpUntil([&] { return vp->isVisible() && list->count() == 32; }, 2s));
  auto centre = [&](int row) { return list->visualItemRect(list->item(row)).center(); };
  auto click = [&](int row, Qt::KeyboardModifiers mods) {
    mouseOn(vp, QEvent::MouseButtonPress, centre(row), Qt::LeftButton, Qt::LeftButton, mods);
    mouseOn(vp, QEvent::MouseButtonRelease, centre(row), Qt::LeftButton, Qt::NoButton, mods);
    e2e::pump(20ms);
  };

  click(2, Qt::NoModifier);
  EXPECT_EQ(w.Lib_Slots.listIndex, 2);
  EXPECT_TRUE(w.auditioning());
  EXPECT_EQ(ToneNameOf(p.tone.ToneData), names[2]);
  click(5, Qt::ControlModifier);
  EXPECT_EQ(w.Lib_Slots.selectedRows, (std::vector<int>{2, 5}));
  EXPECT_EQ(w.Lib_Slots.listIndex, 5);
  EXPECT_EQ(w.selectedSlots(), (std::vector<std::size_t>{2, 5}));

  // A press on a marked row and a drag to the gap above row 1: slots 3 and 6 go there, in order.
  const QPoint from = centre(5);
  const QRect target = list->visualItemRect(list->item(1));
  const QPoint to(target.center().x(), target.top() + 2);
  mouseOn(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  e2e::pump(20ms);
  mouseOn(vp, QEvent::MouseMove, from + QPoint(0, -2), Qt::NoButton, Qt::LeftButton);  // not yet a drag
  mouseOn(vp, QEvent::MouseMove, from + QPoint(0, -30), Qt::NoButton, Qt::LeftButton);
  mouseOn(vp, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  e2e::pump(20ms);
  EXPECT_EQ(w.selectedSlots(), (std::vector<std::size_t>{2, 5}));  // dragging selects nothing
  // The gap the rows would go into: a cyan line at the top of row 1.
  const QImage shot = vp->grab().toImage();
  bool gapShown = false;
  for (int dy = -1; dy <= 1 && !gapShown; ++dy)
    gapShown = cyan(shot.pixelColor(target.center().x() * shot.width() / vp->width(),
                                    std::max(0, target.top() + dy) * shot.height() / vp->height()));
  EXPECT_TRUE(gapShown);
  mouseOn(vp, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  e2e::pump(50ms);

  std::vector<std::string> expected = names;
  expected.erase(expected.begin() + 5);
  expected.erase(expected.begin() + 2);
  expected.insert(expected.begin() + 1, {names[2], names[5]});
  std::vector<std::string> now;
  for (std::size_t i = 0; i < w.library().size(); ++i) now.push_back(w.library().name(i));
  EXPECT_EQ(now, expected);
  EXPECT_TRUE(w.library().changed());
  // The moved slots stay selected, in the list too, and the list shows the new order.
  EXPECT_EQ(w.selectedSlots(), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(list->item(1)->text().toStdString().rfind("002 " + names[2], 0), 0u);
  EXPECT_TRUE(list->item(1)->isSelected() && list->item(2)->isSelected());
  EXPECT_FALSE(list->item(5)->isSelected());
  w.Undo();
  now.clear();
  for (std::size_t i = 0; i < w.library().size(); ++i) now.push_back(w.library().name(i));
  EXPECT_EQ(now, names);

  // A press on a row not marked and a drag: that slot alone moves (no range is selected).
  const QPoint from9 = centre(9);
  const QRect above = list->visualItemRect(list->item(0));
  const QPoint top(above.center().x(), above.top() + 2);
  mouseOn(vp, QEvent::MouseButtonPress, from9, Qt::LeftButton, Qt::LeftButton);
  e2e::pump(20ms);
  mouseOn(vp, QEvent::MouseMove, from9 + QPoint(0, -30), Qt::NoButton, Qt::LeftButton);
  mouseOn(vp, QEvent::MouseMove, top, Qt::NoButton, Qt::LeftButton);
  e2e::pump(20ms);
  EXPECT_EQ(w.selectedSlots(), (std::vector<std::size_t>{9}));
  mouseOn(vp, QEvent::MouseButtonRelease, top, Qt::LeftButton, Qt::NoButton);
  e2e::pump(50ms);
  EXPECT_EQ(w.library().name(0), names[9]);
  EXPECT_EQ(w.library().name(1), names[0]);
  EXPECT_EQ(w.selectedSlots(), (std::vector<std::size_t>{0}));
}

TEST_F(LibraryQt, SlotsDraggedOntoAnotherLibraryWindowAreCopiedThere) {
  LibraryWindow& a = window();
  a.left = 0;
  a.top = 10;
  ASSERT_TRUE(a.openPath(fixture("tones/bank-rom0.syx")));
  LibraryWindow b(host, MakeLibraryLinks(p));
  b.left = 400;
  b.top = 10;
  ASSERT_TRUE(b.openPath(fixture("tones/bright.syx")));
  host.ui().show(a);
  host.ui().show(b);
  auto* la = qobject_cast<QListWidget*>(host.qtUi().widget(a.Lib_Slots));
  auto* lb = qobject_cast<QListWidget*>(host.qtUi().widget(b.Lib_Slots));
  ASSERT_TRUE(la && lb);
  QWidget* va = la->viewport();
  ASSERT_TRUE(e2e::pumpUntil([&] { return va->isVisible() && lb->viewport()->isVisible(); }, 2s));
  const std::string third = a.library().name(3);
  const QPoint from = la->visualItemRect(la->item(3)).center();
  mouseOn(va, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  mouseOn(va, QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
  e2e::pump(20ms);
  ASSERT_EQ(a.currentSlot(), std::optional<std::size_t>(3));
  // Pressed in A, released below B's only row: the slot is added at B's end; A keeps it.
  const QRect last = lb->visualItemRect(lb->item(0));
  const QPoint over = va->mapFromGlobal(lb->viewport()->mapToGlobal(QPoint(last.center().x(), last.bottom() + 20)));
  mouseOn(va, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  mouseOn(va, QEvent::MouseMove, from + QPoint(0, 40), Qt::NoButton, Qt::LeftButton);
  mouseOn(va, QEvent::MouseMove, over, Qt::NoButton, Qt::LeftButton);
  mouseOn(va, QEvent::MouseButtonRelease, over, Qt::LeftButton, Qt::NoButton);
  e2e::pump(50ms);
  ASSERT_EQ(b.library().size(), 2u);
  EXPECT_EQ(b.library().name(0), "BRIGHT");
  EXPECT_EQ(b.library().name(1), third);
  EXPECT_EQ(a.library().size(), 32u);
  EXPECT_FALSE(a.library().changed());
  host.ui().unload(b);
}

class LibraryJack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
    config = std::filesystem::temp_directory_path() / ("zephyra-lib-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config);
    env = std::make_unique<e2e::ScopedEnv>("XDG_CONFIG_HOME", config.string());
    peer = std::make_unique<e2e::JackPeer>("zephyra-jx8p-bank");
    ASSERT_TRUE(peer->ok()) << peer->error();
    host = std::make_unique<AnsweringHost>();
    program = std::make_unique<Program>(*host);
    program->main = std::make_unique<MainWindow>(*program);
  }
  void TearDown() override {
    if (program) {
      if (program->library) host->ui().unload(*program->library);
      program->library.reset();
      MIDI_Out_CloseAll(program->midiOut);
    }
    program.reset();
    host.reset();
    peer.reset();
    env.reset();
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
  }
  std::filesystem::path config;
  std::unique_ptr<e2e::ScopedEnv> env;
  std::unique_ptr<e2e::JackPeer> peer;
  std::unique_ptr<AnsweringHost> host;
  std::unique_ptr<Program> program;
};

TEST_F(LibraryJack, BankArrivesInSlotOrderWithTheSynthesizersTimeAfterEachTone) {
  Program& p = *program;
  WriteSetting(p, "MIDI", "INPUT", peer->outPortName());
  WriteSetting(p, "MIDI", "OUTPUT", peer->inPortName());
  WriteSetting(p, "MIDI", "Synthesizer", "Roland JX-8P");
  WriteSetting(p, "MIDI", "Channel", "1");
  MIDI_Init(p);
  ASSERT_EQ(p.midi.MidiEnabled, 1);
  p.library = std::make_unique<LibraryWindow>(*host, MakeLibraryLinks(p));
  LibraryWindow& w = *p.library;
  ASSERT_TRUE(w.openPath(fixture("tones/bank-rom0.syx")));

  w.SendBank();
  ASSERT_EQ(host->boxes.size(), 1u);
  EXPECT_NE(host->boxes[0].find("MEMORY PROTECT must be off"), std::string::npos);
  ASSERT_TRUE(e2e::pumpUntil([&] { return w.sender() && w.sender()->state() == BankSendState::Done; }, 10s));
  EXPECT_EQ(w.sender()->state(), BankSendState::Done);
  ASSERT_TRUE(peer->waitForEvents(64, 5s)) << peer->events().size() << " of 64 messages arrived";

  const std::vector<e2e::MidiEvent> ev = peer->events();
  ASSERT_EQ(ev.size(), 64u);
  // The pairs as the bank file holds them (its two values of 0x80 with seven bits).
  Bytes expected = readAll(fixture("tones/bank-rom0.syx"));
  for (std::uint8_t& b : expected)
    if (b != 0xF0 && b != 0xF7) b &= 0x7F;
  EXPECT_EQ(peer->bytes(), expected);
  for (std::size_t i = 0; i < ev.size(); ++i) {
    SCOPED_TRACE(i);
    if (i % 2 == 0) {
      EXPECT_EQ(ev[i].bytes.size(), 67u);  // a whole tone ...
      // ... and the synthesizer's 20 ms (and more: the tone's time on a DIN cable) before the
      // program message that stores it.
      EXPECT_GE(ev[i + 1].timeUs - ev[i].timeUs, 20000);
    } else {
      EXPECT_EQ(ev[i].bytes, (Bytes{0xF0, 0x41, 0x34, 0x00, 0x21, 0x20, 0x01, 0x00,
                                    static_cast<std::uint8_t>(i / 2), 0x02, 0xF7}));
    }
  }
  // About 1.5 s for the bank (41 ms per tone and 4 per program message), not much more.
  EXPECT_LT(ev.back().timeUs - ev.front().timeUs, 2'500'000);
}

}  // namespace
}  // namespace zephyra
