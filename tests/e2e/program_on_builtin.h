#pragma once
// The program with the built-in JX-8P: a fixture for the end-to-end tests that start the whole
// program (Startup, the Qt host: the RtMidi ports and the built-in voice after them) on the JACK
// server of the tests. SetUp makes sure of the server and of the run's QApplication; the test
// then readies what it needs (a sound card for the voice, a JACK peer) and calls start(), with
// the settings file it wants or none. From then on message boxes are recorded in `boxes` and
// closed: they are modal, so a wrong one fails the test instead of hanging it. At the end the
// program closes as a user closes it (nothing unsaved to ask about) and the settings folder goes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/qt/qt_host.h"
#include "jack_support.h"
#include "qt_support.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/startup.h"

namespace zephyra::e2e {

// The run's one QApplication, made by the first test that asks (these tests have no main of
// their own); it lives as long as the process.
inline QApplication& builtinQtApp() {
  static int argc = 1;
  static char name[] = "zephyra-builtin-e2e";
  static char* argv[] = {name, nullptr};
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return *new QApplication(argc, argv);
}

class ProgramOnBuiltin : public ::testing::Test {
 protected:
  // tag names the test's settings folder.
  explicit ProgramOnBuiltin(std::string tag) : tag_(std::move(tag)) {}

  void SetUp() override {
    ASSERT_EQ(ensureJackServer(), "") << "no JACK server for the end-to-end tests";
    builtinQtApp();
  }

  // Starts the program with this ZEPHYRA.INI (none: a first start) in a settings folder of its
  // own (XDG_CONFIG_HOME). Call it with ASSERT_NO_FATAL_FAILURE.
  void start(const std::optional<std::string>& settings = std::nullopt) {
    config = std::filesystem::temp_directory_path() / ("zephyra-" + tag_ + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config);
    if (settings) {
      std::filesystem::create_directories(config / "zephyra");
      std::ofstream(config / "zephyra" / "ZEPHYRA.INI") << *settings;
    }
    env = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", config.string());
    answerer_ = std::make_unique<QTimer>();
    QObject::connect(answerer_.get(), &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      boxes.push_back(box->text().toStdString());
      box->reject();
    });
    answerer_->start(20);
    host = std::make_unique<platform::QtHost>();
    program = std::make_unique<Program>(*host);
    ASSERT_TRUE(Startup(*program));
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
    answerer_.reset();
    if (!config.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(config, ec);
    }
    env.reset();
  }

  std::filesystem::path config;
  std::vector<std::string> boxes;  // the text of every message box shown since start()
  std::unique_ptr<ScopedEnv> env;
  std::unique_ptr<platform::QtHost> host;
  std::unique_ptr<Program> program;

 private:
  std::string tag_;
  std::unique_ptr<QTimer> answerer_;
};

}  // namespace zephyra::e2e
