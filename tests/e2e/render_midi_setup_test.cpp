// The "MIDI Setup" dialog drawn by the Qt renderer, in both layouts, to PNG files under the
// build tree (for people to look at); and its channel boxes typed into with the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>

#include <filesystem>
#include <unistd.h>

#include "jack_support.h"
#include "devices/loopback/loopback_midi.h"
#include "hosts/qt/qt_host.h"
#include "hosts/qt/qt_ui.h"
#include "qt_support.h"
#include "dialogs/midi_setup.h"
#include "shell/program.h"
#include "shell/settings.h"

namespace zephyra {
namespace {

using e2e::qtApp;
using namespace std::chrono_literals;

// The Qt host with a fixed set of ports, so that the lists show names.
struct RenderHost : platform::QtHost {
  RenderHost() {
    ports.inNames = {"zephyra-jx8p:out", "a2j:USB MIDI Interface [20] (capture): MIDI 1"};
    ports.outNames = {"zephyra-jx8p:in", "a2j:USB MIDI Interface [20] (playback): MIDI 1"};
  }
  platform::MidiDevices& midi() override { return ports; }
  platform::LoopbackMidi ports{this};
};

TEST(RenderMidiSetup, BothLayouts) {
  qtApp();
  RenderHost host;
  Program p(host);
  p.midi.InDevices = host.ports.inNames;
  p.midi.OutDevices = host.ports.outNames;
  p.midi.MidiInDevice = 0;
  p.midiOut.MidiOutDevice = 1;
  p.midi.MidiEnabled = 1;
  p.midi.MidiChannel = 3;
  p.midi.ChannelA = 5;
  p.midi.ChannelB = 6;
  p.midi.AutoSend = 1;
  p.midi.AutoPlay = 0;
  std::filesystem::create_directories(ZEPHYRA_RENDER_DIR);

  struct Case {
    const char* synth;
    const char* file;
    bool abVisible;
  } cases[] = {
      {"Roland JX-8P", "/midi_setup_jx8p.png", false},
      {"Roland MKS-70", "/midi_setup_mks70.png", true},
  };
  for (const Case& c : cases) {
    p.midi.SynthType = c.synth;
    MidiSetup d(p);
    d.Form_Load();
    EXPECT_EQ(d.Channel_A.visible, c.abVisible);
    const std::string path = std::string(ZEPHYRA_RENDER_DIR) + c.file;
    std::filesystem::remove(path);
    ASSERT_TRUE(host.ui().renderToPng(d, path)) << path;
    QImage img(QString::fromStdString(path));
    ASSERT_FALSE(img.isNull()) << path;
    EXPECT_GE(img.width(), d.width);
    EXPECT_GE(img.height(), d.height);
    // The grey background, and more than one colour on it (the controls were drawn).
    const QColor corner = img.pixelColor(1, img.height() - 2);
    EXPECT_EQ(corner, QColor(128, 128, 128)) << path;
    bool other = false;
    for (int y = 0; y < img.height() && !other; y += 3)
      for (int x = 0; x < img.width() && !other; x += 3) other = img.pixelColor(x, y) != corner;
    EXPECT_TRUE(other) << path;
    host.ui().unload(d);
  }
}

// One key as the keyboard gives it: to the widget that has the focus (for a combo box that takes
// typed text, the combo itself, which hands the key to its line edit).
void key(QWidget* w, int qtKey, const QString& text = {}) {
  QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
  QApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
  QApplication::sendEvent(w, &up);
  QCoreApplication::processEvents();
}

// Types over the box's text as the user would: the old text selected, one key per character.
void typeInto(QComboBox& cb, const std::string& text) {
  cb.lineEdit()->selectAll();
  for (char ch : text) {
    const QString t(QChar::fromLatin1(ch));
    key(&cb, static_cast<int>(t.toUpper().at(0).unicode()), t);
  }
}

// A program set up for an MKS-70 on channels 5, 6 and 7 with the host's two ports, its settings
// in a folder of their own (removed afterwards).
struct Mks70Setup {
  explicit Mks70Setup(const std::string& tag)
      : config(folder(tag)), env("XDG_CONFIG_HOME", config.string()), p(host) {
    p.midi.InDevices = host.ports.inNames;
    p.midi.OutDevices = host.ports.outNames;
    p.midi.SynthType = "Roland MKS-70";
    p.midi.MidiChannel = 5;
    p.midi.ChannelA = 6;
    p.midi.ChannelB = 7;
  }
  static std::filesystem::path folder(const std::string& tag) {
    auto dir = std::filesystem::temp_directory_path() / ("zephyra-setup-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
  }
  ~Mks70Setup() {
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
  }
  std::filesystem::path config;
  e2e::ScopedEnv env;
  QApplication& app = qtApp();
  RenderHost host;
  Program p;
};

TEST(RenderMidiSetup, ChannelBoxesTakeTypedTextFromTheKeyboard) {
  Mks70Setup fx("keys");
  RenderHost& host = fx.host;
  Program& p = fx.p;
  ShowMidiSetup(p);
  QCoreApplication::processEvents();
  ASSERT_TRUE(p.midiSetup);
  MidiSetup& d = *p.midiSetup;
  auto combo = [&](ui::Control& c) { return qobject_cast<QComboBox*>(host.qtUi().widget(c)); };
  for (ui::Control* c : {&d.Channel, &d.Channel_A, &d.Channel_B}) {
    ASSERT_TRUE(combo(*c)) << c->name;
    EXPECT_TRUE(combo(*c)->isEditable()) << c->name;
  }
  EXPECT_FALSE(combo(d.Synth_Type_List)->isEditable());
  EXPECT_EQ(combo(d.Channel)->currentText(), QStringLiteral("5"));

  // Each row: a box gets the focus, the text is typed, Tab leaves the box; the box then shows
  // the channel it stands for.
  struct Row {
    ui::Control* box;
    const char* typed;
    const char* shown;
  } rows[] = {
      {&d.Channel, "12", "12"},   {&d.Channel, "17", "12"},  // the "1" on the way does not count
      {&d.Channel_A, "0", "6"},   {&d.Channel_A, "x3", "6"}, {&d.Channel_B, "16", "16"},
      {&d.Channel_B, " 9 ", "9"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.box->name) + " \"" + r.typed + "\"");
    QComboBox* cb = combo(*r.box);
    host.qtUi().dispatch([&] { p.ui().setFocus(*r.box); });
    QCoreApplication::processEvents();
    typeInto(*cb, r.typed);
    EXPECT_EQ(cb->currentText().toStdString(), r.typed);  // the box holds what was typed
    EXPECT_EQ(r.box->text, r.typed);
    key(cb, Qt::Key_Tab);
    EXPECT_NE(p.ui().focused(), r.box);
    EXPECT_EQ(cb->currentText().toStdString(), r.shown);
    EXPECT_EQ(cb->currentIndex(), std::stoi(r.shown) - 1);
  }

  // Escape from inside a box closes the dialog and keeps this run's channels.
  key(combo(d.Channel), Qt::Key_Escape);
  ASSERT_FALSE(d.visible);
  EXPECT_EQ(p.midi.MidiChannel, 5);
  EXPECT_EQ(p.midi.ChannelB, 7);

  // Opened again: "17" typed over the channel, then Return (the "&OK" button) at once.
  ShowMidiSetup(p);
  QCoreApplication::processEvents();
  MidiSetup& again = *p.midiSetup;
  host.qtUi().dispatch([&] { p.ui().setFocus(again.Channel_A); });
  typeInto(*combo(again.Channel_A), "11");
  key(combo(again.Channel_A), Qt::Key_Tab);
  host.qtUi().dispatch([&] { p.ui().setFocus(again.Channel); });
  typeInto(*combo(again.Channel), "17");
  key(combo(again.Channel), Qt::Key_Return);
  ASSERT_FALSE(again.visible);
  EXPECT_EQ(p.midi.MidiChannel, 5);
  EXPECT_EQ(p.midi.ChannelA, 11);
  EXPECT_EQ(p.midi.ChannelB, 7);
  EXPECT_EQ(p.midiOut.Seq_Status, 0x94);
  EXPECT_EQ(ReadSetting(p, "MIDI", "Control Channel", ""), "5");
  EXPECT_EQ(ReadSetting(p, "MIDI", "Channel_A", ""), "11");

}

// Access keys as the desktop delivers them. Every label's letter moves the focus to the list or box
// it names; Alt+O is the Output Device list's alone (OK has no letter: Return presses it), so it
// presses nothing, and Return then ends the dialog.
TEST(RenderMidiSetup, AccessKeysMoveTheFocusAndARepeatedOneCyclesItsControls) {
  Mks70Setup fx("access");
  RenderHost& host = fx.host;
  Program& p = fx.p;
  ShowMidiSetup(p);
  QCoreApplication::processEvents();
  ASSERT_TRUE(p.midiSetup);
  MidiSetup& d = *p.midiSetup;
  QWidget* window = host.qtUi().window(d);
  ASSERT_TRUE(window);
  // The active window, as the user's dialog is: Qt's mnemonics work only there.
  window->activateWindow();
  ASSERT_TRUE(e2e::pumpUntil([&] { return QApplication::activeWindow() == window; }, 2s));
  auto alt = [&](int qtKey, const char* text) {
    e2e::deskKey(window, qtKey, Qt::AltModifier, QString::fromLatin1(text));
    e2e::pump(150ms);  // a button's mnemonic clicks it 100 ms later
  };
  auto focusedName = [&] { return p.ui().focused() ? p.ui().focused()->name : std::string("(none)"); };

  struct Row {
    int qtKey;
    const char* text;
    ui::Control* to;
  } labels[] = {{Qt::Key_T, "t", &d.Synth_Type_List}, {Qt::Key_I, "i", &d.Input_Devices},
                {Qt::Key_C, "c", &d.Channel},         {Qt::Key_A, "a", &d.Channel_A},
                {Qt::Key_B, "b", &d.Channel_B}};
  for (const Row& r : labels) {
    SCOPED_TRACE(std::string("Alt+") + r.text);
    alt(r.qtKey, r.text);
    ASSERT_TRUE(d.visible);
    EXPECT_EQ(focusedName(), r.to->name);
    EXPECT_TRUE(host.qtUi().widget(*r.to)->hasFocus());
  }

  for (int i = 0; i < 2; ++i) {
    alt(Qt::Key_O, "o");
    ASSERT_TRUE(d.visible) << "Alt+O pressed OK";
    EXPECT_EQ(focusedName(), d.Output_Devices.name);
  }
  alt(Qt::Key_K, "k");
  EXPECT_EQ(focusedName(), d.Keyboard_Input.name);
  alt(Qt::Key_O, "o");
  ASSERT_EQ(focusedName(), d.Output_Devices.name);
  e2e::deskKey(window, Qt::Key_Return);
  EXPECT_FALSE(d.visible);
}

// The dialog used from the keyboard alone: Tab marks the window so that the style draws the
// focus frame (a keyboard user must see where the focus went), and an access key that names no
// control is not typed into the channel box that has the focus.
TEST(RenderMidiSetup, KeyboardFocusIsShownAndAccessKeysAreNotTyped) {
  Mks70Setup fx("tab");
  RenderHost& host = fx.host;
  Program& p = fx.p;
  ShowMidiSetup(p);
  QCoreApplication::processEvents();
  ASSERT_TRUE(p.midiSetup);
  MidiSetup& d = *p.midiSetup;
  auto combo = [&](ui::Control& c) { return qobject_cast<QComboBox*>(host.qtUi().widget(c)); };
  QWidget* window = host.qtUi().window(d);
  ASSERT_TRUE(window);

  host.qtUi().dispatch([&] { p.ui().setFocus(d.Channel); });
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->testAttribute(Qt::WA_KeyboardFocusChange));  // placed by the program
  key(combo(d.Channel), Qt::Key_Tab);
  ASSERT_NE(p.ui().focused(), &d.Channel);
  EXPECT_TRUE(window->testAttribute(Qt::WA_KeyboardFocusChange));
  QWidget* now = host.qtUi().widget(*p.ui().focused());
  ASSERT_TRUE(now);
  EXPECT_TRUE(now->hasFocus()) << p.ui().focused()->name;

  // Alt with a letter in each channel box (the labels' access keys "&Control Channel",
  // "Channel &A", "Channel &B", and one that names nothing): the box keeps its text.
  struct Row {
    ui::Control* box;
    int qtKey;
    const char* text;
    const char* shown;
  } rows[] = {{&d.Channel, Qt::Key_C, "c", "5"}, {&d.Channel_A, Qt::Key_A, "a", "6"},
              {&d.Channel_B, Qt::Key_B, "b", "7"}, {&d.Channel_B, Qt::Key_Z, "z", "7"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.box->name + " Alt+" + r.text);
    QComboBox* cb = combo(*r.box);
    ASSERT_TRUE(cb);
    host.qtUi().dispatch([&] { p.ui().setFocus(*r.box); });
    QCoreApplication::processEvents();
    QKeyEvent down(QEvent::KeyPress, r.qtKey, Qt::AltModifier, QString::fromLatin1(r.text));
    QApplication::sendEvent(cb, &down);
    QKeyEvent up(QEvent::KeyRelease, r.qtKey, Qt::AltModifier, QString::fromLatin1(r.text));
    QApplication::sendEvent(cb, &up);
    QCoreApplication::processEvents();
    EXPECT_EQ(cb->currentText().toStdString(), r.shown);
    EXPECT_EQ(r.box->text, r.shown);
  }
  // Plain typing still reaches the box.
  typeInto(*combo(d.Channel_B), "9");
  EXPECT_EQ(d.Channel_B.text, "9");

  key(combo(d.Channel_B), Qt::Key_Return);
  EXPECT_FALSE(d.visible);
  EXPECT_EQ(p.midi.ChannelB, 9);
}

}  // namespace
}  // namespace zephyra
