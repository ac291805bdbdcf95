#pragma once
// The host of the real program: Qt's event loop and timers, modal Qt message and input boxes,
// the screen as Qt sees it, the POSIX file system and the MIDI devices: the RtMidi ports and the
// built-in JX-8P after them. Needs a QApplication.
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/host.h"
#include "hosts/qt/qt_ui.h"

class QDialog;
class QSocketNotifier;

namespace zephyra::platform {

class QtHost : public Host {
 public:
  QtHost();
  ~QtHost() override;
  // First thing in main, before QApplication: the host's MIDI devices start what takes the
  // system a while (under JACK the kept client opens meanwhile on a thread of its own).
  static void PrepareMidiEarly();
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  // ---- Host -------------------------------------------------------------------------------
  std::unique_ptr<Timer> createTimer() override;
  void doEvents() override;
  // Thread-safe: queued to the UI thread; the widgets are refreshed after fn ran.
  void post(std::function<void()> fn) override;
  std::int64_t nowMs() const override;
  MsgAnswer messageBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                       const std::string& title = {}) override;
  std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  void beep() override;
  // Plays the desktop's bell through canberra-gtk-play when it is installed; false otherwise
  // or when it failed (the caller then beeps).
  bool playDefaultSound() override;
  int screenPpi() const override;
  int screenWidth() const override;
  int screenHeight() const override;
  ScreenArea workArea(int x, int y) const override;
  double random() override;
  void seedRandomFromClock() override;
  std::string programDirectory() const override;
  // $XDG_CONFIG_HOME/zephyra or ~/.config/zephyra (created when missing).
  std::string configDirectory() const override;
  FileSystem& fs() override { return fs_; }
  ui::Ui& ui() override { return ui_; }
  MidiDevices& midi() override { return *midi_; }

  QtUi& qtUi() { return ui_; }

  // SIGTERM and SIGINT end the program. The handler only writes a byte into a pipe; whichever
  // event loop runs then (the main one, a box's, a wait's) reads it, calls requestTerminate and
  // then onTerminateRequested. The previous handlers come back when the host goes. False when
  // the pipe could not be made.
  bool installTerminateSignals();
  std::function<void()> onTerminateRequested;

 protected:
  void closeBoxes() override;

 private:
  QtUi ui_;
  PosixFileSystem fs_;
  std::unique_ptr<MidiDevices> midi_;
  std::mt19937_64 rng_;
  std::shared_ptr<bool> alive_;  // posted work checks it before touching the host
  std::vector<QDialog*> boxes_;  // the boxes waiting in exec(), the innermost last
  std::unique_ptr<QSocketNotifier> terminateNotifier_;
  bool signalsInstalled_ = false;
};

}  // namespace zephyra::platform
