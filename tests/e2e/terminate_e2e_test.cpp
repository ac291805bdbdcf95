// SIGTERM on the Qt host, in this process: the signal arrives while the close's question waits in
// its own event loop (a real QMessageBox), the box closes as Cancel, and the quiet shut-down keeps
// the unsaved tone in the recovery file within 2 s. The next start asks the one question; Yes,
// clicked in the real box, brings the tone back unsaved.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "editor/editor.h"
#include "jack_support.h"
#include "hosts/qt/qt_host.h"
#include "qt_support.h"
#include "shell/program.h"
#include "dialogs/recovery.h"
#include "shell/startup.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string readFile(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text of the message box that waits now ("" when none does).
std::string boxUp() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  return box && box->isVisible() ? box->text().toStdString() : std::string();
}

TEST(TerminateE2E, SigtermDuringABoxKeepsTheChangesAndTheNextStartOffersThem) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  e2e::qtApp();
  std::string tmpl = (fs::temp_directory_path() / "zephyra-terminate-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  fs::create_directories(dir / "zephyra");
  e2e::ScopedEnv env("XDG_CONFIG_HOME", dir.string());
  e2e::JackPeer synth("zephyra-terminate-synth");
  ASSERT_TRUE(synth.ok()) << synth.error();
  const fs::path ini = dir / "zephyra" / "ZEPHYRA.INI";
  std::ofstream(ini) << "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nOUTPUT=" << synth.inPortName()
                     << "\nINPUT=" << synth.outPortName() << "\nAutosend=1\n";

  std::array<std::uint8_t, ToneSize> changed{};
  {
    platform::QtHost host;
    Program p(host);
    bool requested = false;
    host.onTerminateRequested = [&] { requested = true; };
    ASSERT_TRUE(host.installTerminateSignals());
    ASSERT_TRUE(Startup(p));
    ASSERT_EQ(p.midi.StartMidiSetup, 0) << "the peer's ports were not found";
    e2e::pump(50ms);
    host.qtUi().dispatch([&] {
      ui::KeyEvent k;
      k.keyCode = ui::keys::Home;
      p.editor->VCF_Res.onKeyDown(k);
    });
    ASSERT_FALSE(p.tone.ToneSaved);
    changed = p.tone.ToneData;
    synth.clear();

    // The close asks "Save actual TONE first?"; SIGTERM comes while the box waits.
    std::string seen;
    QTimer::singleShot(300, [&] {
      seen = boxUp();
      ::kill(::getpid(), SIGTERM);
    });
    const auto t0 = std::chrono::steady_clock::now();
    const bool closed = RequestClose(p);
    EXPECT_EQ(seen, "Save actual TONE first?");
    EXPECT_FALSE(closed);
    EXPECT_TRUE(requested);
    ASSERT_TRUE(host.terminating());
    TerminateQuietly(p);
    const auto took = std::chrono::steady_clock::now() - t0 - 300ms;
    EXPECT_LT(took, 2s);
    EXPECT_TRUE(fs::exists(dir / "zephyra" / "ZEPHYRA.RECOVERY"));
    EXPECT_NE(readFile(ini).find("[Main Window]"), std::string::npos);
    EXPECT_TRUE(synth.waitForEvents(1, 2s));
    EXPECT_EQ(synth.events().back().bytes, (Bytes{0xB0, 123, 0}));
    EXPECT_EQ(p.midiOut.hMidiOut, -1);
  }

  // The next start: one question; Yes in the real box restores the tone, unsaved.
  platform::QtHost host;
  Program p(host);
  std::string asked;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    asked = box->text().toStdString();
    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
  });
  poll.start(20);
  ASSERT_TRUE(Startup(p));
  poll.stop();
  EXPECT_EQ(asked, RecoveryQuestion);
  EXPECT_EQ(p.tone.ToneData, changed);
  EXPECT_FALSE(p.tone.ToneSaved);
  EXPECT_FALSE(fs::exists(dir / "zephyra" / "ZEPHYRA.RECOVERY"));

  p.tone.ToneSaved = true;
  RequestClose(p);
  e2e::pump(50ms);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace zephyra
