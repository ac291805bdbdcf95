#pragma once
// The host: everything the program's logic needs from the desktop besides windows, files and
// MIDI devices. One implementation drives the real program (Qt), one the tests (headless, with a
// virtual clock and scripted answers).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/types.h"

namespace zephyra::ui {
class Ui;
}
namespace zephyra::platform {

class FileSystem;
class MidiDevices;

enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgAnswer { OK, Cancel, Yes, No, Retry };

// A window timer. Interval in milliseconds; a timer with interval 0 never fires.
// Enabling a disabled timer (or changing the interval of an enabled one) starts a new countdown.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void setInterval(int ms) = 0;
  virtual int interval() const = 0;
  virtual void setEnabled(bool on) = 0;
  virtual bool enabled() const = 0;
  // Stop and start again: the next tick comes one full interval from now.
  void restart() {
    setEnabled(false);
    setEnabled(true);
  }
  std::function<void()> onTick;
  // A light timer's tick brings nothing in step by itself (the tick refreshes what it changed);
  // other timers' ticks are followed by a refresh of every window, like any event.
  bool light = false;
};

class Host {
 public:
  virtual ~Host() = default;

  // --- event loop -------------------------------------------------------------------------
  virtual std::unique_ptr<Timer> createTimer() = 0;
  // Let pending window events (and posted work) run once, then return.
  virtual void doEvents() = 0;
  // Hand work to the UI thread. Safe to call from any thread.
  virtual void post(std::function<void()> fn) = 0;
  // Milliseconds of a monotonic clock (virtual in tests).
  virtual std::int64_t nowMs() const = 0;

  // --- boxes ------------------------------------------------------------------------------
  // An empty title shows the program title (programTitle()).
  virtual MsgAnswer messageBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                               const std::string& title = {}) = 0;
  // A plain input box; nullopt when cancelled.
  virtual std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                              const std::string& defaultText) = 0;
  void setProgramTitle(const std::string& t) { programTitle_ = t; }
  const std::string& programTitle() const { return programTitle_; }

  // --- sounds -----------------------------------------------------------------------------
  virtual void beep() = 0;
  // The system's default sound ("SystemDefault"). False when it could not be played.
  virtual bool playDefaultSound() = 0;

  // --- screen -----------------------------------------------------------------------------
  // Logical pixels per inch, device-independent: a scaled high-DPI screen counts as 96.
  virtual int screenPpi() const = 0;
  double twipsPerPixelX() const { return 1440.0 / screenPpi(); }
  double twipsPerPixelY() const { return 1440.0 / screenPpi(); }
  virtual int screenWidth() const = 0;   // pixels
  virtual int screenHeight() const = 0;  // pixels
  // The work area (the screen without the desktop's panels and docks) of the screen that holds
  // the point x, y, or of the primary screen when none does; pixels of the desktop.
  struct ScreenArea {
    int left = 0, top = 0, width = 0, height = 0;
  };
  virtual ScreenArea workArea(int /*x*/, int /*y*/) const { return {0, 0, screenWidth(), screenHeight()}; }

  // --- random -----------------------------------------------------------------------------
  // Uniform in [0, 1).
  virtual double random() = 0;
  // Seed from the clock (the headless host keeps a fixed seed when a test asked for one).
  virtual void seedRandomFromClock() = 0;

  // --- places -----------------------------------------------------------------------------
  // Folder of the executable (no trailing separator).
  virtual std::string programDirectory() const = 0;
  // Per-user configuration folder: $XDG_CONFIG_HOME/zephyra or ~/.config/zephyra.
  virtual std::string configDirectory() const = 0;
  // ZEPHYRA.INI beside the executable when one exists there (portable install), otherwise in
  // configDirectory().
  std::string settingsPath();

  // --- the other platform parts -----------------------------------------------------------
  virtual FileSystem& fs() = 0;
  virtual ui::Ui& ui() = 0;
  virtual MidiDevices& midi() = 0;

  // --- ending on the desktop's request ----------------------------------------------------
  // SIGTERM or SIGINT (a session manager logging out, Ctrl+C in a terminal): the program is to
  // end now, whatever is on screen. From the request on terminating() holds: the boxes that are
  // up close with their Cancel answer (terminateAnswer) and every later box gives that answer at
  // once, without being shown. onTerminate runs at the request and again whenever the host lets
  // events run while terminating (so a window opened meanwhile closes too); it is never
  // re-entered. Later requests change nothing.
  void requestTerminate();
  bool terminating() const { return terminating_; }
  std::function<void()> onTerminate;
  // OK for a box with OK alone; Cancel for every other box, a Yes/No box's too: the action that
  // asked does not go ahead (its callers take Cancel as "neither").
  static MsgAnswer terminateAnswer(MsgButtons buttons);

 protected:
  // Closes the boxes that are up (their waits end and they answer terminateAnswer).
  virtual void closeBoxes() {}
  // Runs onTerminate unless it is running already.
  void runTerminateHook();

 private:
  std::string programTitle_ = "Zephyra";
  bool terminating_ = false;
  bool inTerminateHook_ = false;
};

}  // namespace zephyra::platform
