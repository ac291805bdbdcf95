#pragma once
// The host of the real program: Qt's event loop and timers, modal Qt message and input boxes,
// the screen as Qt sees it, the POSIX file system and the RtMidi devices. Needs a QApplication.
#include <memory>
#include <random>
#include <string>

#include "platform/fs.h"
#include "platform/host.h"
#include "platform/qt/qt_ui.h"

namespace zephyra::platform {

class QtHost : public Host {
 public:
  QtHost();
  ~QtHost() override;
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

 private:
  QtUi ui_;
  PosixFileSystem fs_;
  std::unique_ptr<MidiDevices> midi_;
  std::mt19937_64 rng_;
  std::shared_ptr<bool> alive_;  // posted work checks it before touching the host
};

}  // namespace zephyra::platform
