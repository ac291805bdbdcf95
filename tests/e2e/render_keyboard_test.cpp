// The Keyboard window drawn by the Qt renderer to a PNG file under the build tree (for people to
// look at), with keys held: the mouse's, a computer key's, the sustain.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>

#include <filesystem>

#include "devices/loopback/loopback_midi.h"
#include "hosts/qt/qt_host.h"
#include "hosts/qt/qt_ui.h"
#include "play/keyboard_input.h"
#include "play/keyboard_window.h"
#include "qt_support.h"
#include "shell/program.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;

struct RenderHost : platform::QtHost {
  platform::MidiDevices& midi() override { return ports; }
  platform::LoopbackMidi ports{this};
};

TEST(RenderKeyboard, KeysHeldAndLit) {
  e2e::qtApp();
  RenderHost host;
  Program p(host);
  p.midi.OutDevices = host.ports.outNames;
  p.midi.MidiEnabled = 1;
  std::filesystem::create_directories(ZEPHYRA_RENDER_DIR);
  ShowKeyboardWindow(p);
  ASSERT_TRUE(p.keyboard);
  KeyboardWindow& k = *p.keyboard;
  using W = KeyboardWindow;
  k.Keys_MouseDown({ui::LeftButton, 0, 2 * W::WhiteWidth + 3, 70});  // E2
  ui::KeyEvent a{'W'};  // C#4
  k.Form_KeyDown(a);
  k.Sustain.value = 1;
  k.Sustain_Click();
  const std::string path = std::string(ZEPHYRA_RENDER_DIR) + "/keyboard.png";
  std::filesystem::remove(path);
  ASSERT_TRUE(host.ui().renderToPng(k, path)) << path;
  QImage img(QString::fromStdString(path));
  ASSERT_FALSE(img.isNull());
  EXPECT_GE(img.width(), k.width);
  // The panel's dark grey around the keys, ivory keys, the lit E2 and the lit black key (the
  // render may be at the screen's device pixel ratio).
  const double s = static_cast<double>(img.width()) / k.width;
  auto at = [&](int x, int y) { return img.pixelColor(static_cast<int>(x * s), static_cast<int>(y * s)); };
  EXPECT_EQ(at(2, k.height - 2), QColor(40, 40, 42));
  const int keysTop = k.Keys.top, keysLeft = k.Keys.left;
  EXPECT_EQ(at(keysLeft + 5, keysTop + 80), QColor(236, 232, 220));
  EXPECT_EQ(at(keysLeft + 2 * W::WhiteWidth + 7, keysTop + 80), QColor(150, 186, 206));
  const int cs4 = keysLeft + 15 * W::WhiteWidth;  // the edge of C4 and D4
  EXPECT_EQ(at(cs4, keysTop + 20), QColor(70, 110, 134));
  EXPECT_EQ(at(cs4 + W::WhiteWidth, keysTop + 20), QColor(22, 22, 24));  // D#4 is not held
  p.ui().close(k);
}

// The window played through Qt's events, as the desktop delivers them: a click on a key (its
// height gives the velocity) and a letter key pressed and released while the keys have the focus.
TEST(RenderKeyboard, QtEventsPlayTheKeys) {
  e2e::qtApp();
  RenderHost host;
  Program p(host);
  p.midi.OutDevices = host.ports.outNames;
  p.midi.MidiEnabled = 1;
  ShowKeyboardWindow(p);
  ASSERT_TRUE(p.keyboard);
  KeyboardWindow& k = *p.keyboard;
  QWidget* window = host.qtUi().window(k);
  ASSERT_TRUE(window);
  window->activateWindow();
  e2e::pumpUntil([&] { return QApplication::activeWindow() == window; }, 2s);
  QWidget* keys = host.qtUi().widget(k.Keys);
  ASSERT_TRUE(keys);
  e2e::pumpUntil([&] { return keys->hasFocus(); }, 2s);
  host.ports.clear();

  const QPointF at(KeyboardWindow::WhiteWidth * 7 + 5, KeyboardWindow::WhiteHeight - 1);  // C3, at its front
  QMouseEvent press(QEvent::MouseButtonPress, at, keys->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(keys, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, keys->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(keys, &release);
  QCoreApplication::processEvents();
  e2e::deskKey(keys, Qt::Key_A, {}, "a");
  e2e::pump(20ms);
  EXPECT_EQ(host.ports.messages(),
            (std::vector<Bytes>{{0x90, 48, 127}, {0x80, 48, 64}, {0x90, 60, 100}, {0x80, 60, 64}}));
  EXPECT_EQ(SoundingNotes(p), 0);
  p.ui().close(k);
}

}  // namespace
}  // namespace zephyra
