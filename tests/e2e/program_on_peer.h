#pragma once
// The Program on a JACK peer: a fixture for the end-to-end tests that start the whole program
// (Startup, the Qt host) against a JACK peer standing in for the JX-8P. Each test gets its own
// folder (base) with the settings under base/config (XDG_CONFIG_HOME), a ZEPHYRA.INI that names
// the peer's ports for the JX-8P on channel 1 with Auto Send on, and a started program whose
// MIDI found the peer. At the end the program closes as a user closes it (nothing unsaved to ask
// about), and the peer, the environment and the folder go.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "hosts/qt/qt_host.h"
#include "jack_support.h"
#include "qt_support.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/startup.h"

namespace zephyra::e2e {

class ProgramOnJackPeer : public ::testing::Test {
 protected:
  // tag names the test's folder; peerName is the peer's JACK client name.
  ProgramOnJackPeer(std::string tag, std::string peerName) : tag_(std::move(tag)), peerName_(std::move(peerName)) {}

  // Before the start: files the test wants under base (the settings folder exists).
  virtual void prepare() {}
  // More settings, after the [MIDI] section's ports and "Autosend=1" (each line ending in "\n").
  virtual std::string moreSettings() { return {}; }

  void SetUp() override {
    ASSERT_EQ(ensureJackServer(), "") << "no JACK server for the end-to-end tests";
    qtApp();
    base = std::filesystem::temp_directory_path() / ("zephyra-" + tag_ + "-" + std::to_string(::getpid()));
    config = base / "config";
    std::filesystem::create_directories(config / "zephyra");
    prepare();
    env = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", config.string());
    peer = std::make_unique<JackPeer>(peerName_.c_str());
    ASSERT_TRUE(peer->ok()) << peer->error();
    std::ofstream(config / "zephyra" / "ZEPHYRA.INI")
        << "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nOUTPUT=" << peer->inPortName()
        << "\nINPUT=" << peer->outPortName() << "\nAutosend=1\n"
        << moreSettings();
    host = std::make_unique<platform::QtHost>();
    program = std::make_unique<Program>(*host);
    // A box at the start (a port not found, say) waits for a click that no one gives here: it is
    // answered with its Escape button and fails the test with its text, instead of holding the
    // run up until the test's time is out.
    std::string startBox;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&startBox] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        startBox += box->text().toStdString() + "\n";
        box->reject();
      }
    });
    watch.start(50);
    const bool started = Startup(*program);
    watch.stop();
    ASSERT_EQ(startBox, "") << "the start showed a box";
    ASSERT_TRUE(started);
    ASSERT_EQ(program->midi.StartMidiSetup, 0) << "the peer's ports were not found";
  }

  void TearDown() override {
    if (program && program->main && host->qtUi().window(*program->main)) {
      program->tone.ToneSaved = true;
      program->seq.SequenceSaved = true;
      RequestClose(*program);
      pump(std::chrono::milliseconds(50));
    }
    program.reset();
    host.reset();
    peer.reset();
    env.reset();
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }

  std::filesystem::path base, config;
  std::unique_ptr<ScopedEnv> env;
  std::unique_ptr<JackPeer> peer;
  std::unique_ptr<platform::QtHost> host;
  std::unique_ptr<Program> program;

 private:
  std::string tag_, peerName_;
};

}  // namespace zephyra::e2e
