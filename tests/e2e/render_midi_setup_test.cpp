// The "MIDI Setup" dialog drawn by the Qt renderer, in both layouts, to PNG files under the
// build tree (for people to look at).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>

#include "midi/midi_setup.h"
#include "platform/headless/loopback_midi.h"
#include "platform/qt/qt_host.h"
#include "shell/program.h"

namespace zephyra {
namespace {

QApplication& qtApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  static int argc = 1;
  static char name[] = "zephyra_e2e_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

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
  p.midi.MidiOutDevice = 1;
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

}  // namespace
}  // namespace zephyra
