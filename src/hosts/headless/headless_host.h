#pragma once
// The host used by tests: a virtual clock, scripted answers for message and input boxes,
// scripted user actions run by doEvents(), recorded sounds, a fixed random seed on request, a
// headless Ui and the loopback MIDI device. Plain C++ (no toolkit).
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/host.h"
#include "devices/loopback/loopback_midi.h"
#include "platform/ui.h"

namespace zephyra::platform {

// Thrown when the test script runs out (an unexpected box, a wait that never ends). The test
// fails with its text.
struct HeadlessFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A box as it was shown.
struct ShownBox {
  std::string text, title;
  MsgButtons buttons = MsgButtons::OK;
  MsgIcon icon = MsgIcon::None;
  bool isInput = false;
  std::string defaultText;  // input boxes
};

class HeadlessUi : public ui::Ui {
 public:
  void show(ui::Form& f) override;
  void hide(ui::Form& f) override;
  void unload(ui::Form& f) override;
  const std::vector<ui::Form*>& shown() const { return shown_; }
  bool isShown(const ui::Form& f) const;
  int refreshes = 0;
  void refresh() override { ++refreshes; }

 private:
  std::vector<ui::Form*> shown_;
};

class HeadlessHost : public Host {
 public:
  HeadlessHost();
  ~HeadlessHost() override;

  // ---- Host -------------------------------------------------------------------------------
  std::unique_ptr<Timer> createTimer() override;
  void doEvents() override;
  void post(std::function<void()> fn) override;
  std::int64_t nowMs() const override { return now_; }
  MsgAnswer messageBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                       const std::string& title = {}) override;
  std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
  void beep() override { ++beeps; }
  bool playDefaultSound() override {
    ++defaultSounds;
    return defaultSoundWorks;
  }
  int screenPpi() const override { return ppi; }
  int screenWidth() const override { return screenW; }
  int screenHeight() const override { return screenH; }
  double random() override;
  void seedRandomFromClock() override;
  std::string programDirectory() const override { return programDir; }
  std::string configDirectory() const override { return configDir; }
  FileSystem& fs() override { return *fs_; }
  ui::Ui& ui() override { return ui_; }
  MidiDevices& midi() override { return midi_; }

  // ---- test controls ----------------------------------------------------------------------
  // Advance the virtual clock by ms, firing due timers in time order (a timer that becomes
  // due several times fires several times). Posted work runs before each tick.
  void advance(std::int64_t ms);
  // Run posted work (from post()) now.
  void runPosted();

  // Scripted answers for message boxes, in order. Optionally the expected text: a box whose
  // text differs fails. A box without a scripted answer fails the test (HeadlessFailure).
  void expectBox(MsgAnswer answer, std::optional<std::string> text = std::nullopt);
  // The desktop's request to end comes while this box is up (SIGTERM during the box): the box
  // closes with its Cancel answer (Host::terminateAnswer).
  void terminateAtBox(std::optional<std::string> text = std::nullopt);
  // Scripted answers for input boxes (nullopt = Cancel).
  void expectInput(std::optional<std::string> answer);
  // Scripted user actions: each doEvents() call runs the next one (after posted work).
  void script(std::function<void()> action);
  std::size_t pendingScript() const { return actions_.size(); }
  std::size_t pendingAnswers() const { return answers_.size() + inputAnswers_.size(); }
  // Fixed random sequence.
  void setRandomSeed(unsigned seed);
  // Virtual time that one idle doEvents() call lets pass (default 0). A wait loop in the code
  // under test otherwise ends with HeadlessFailure after `idleLimit` idle calls.
  std::int64_t idleAdvanceMs = 0;
  int idleLimit = 100000;

  std::vector<ShownBox> boxes;  // every box shown, in order
  // The boxes asked for while terminating: answered at once, never shown (not in `boxes`).
  std::vector<ShownBox> unshownBoxes;
  int beeps = 0;
  int defaultSounds = 0;
  bool defaultSoundWorks = true;
  int doEventsCalls = 0;
  int ppi = 96;
  int screenW = 1024, screenH = 768;
  std::string programDir = "/opt/zephyra";
  std::string configDir = "/tmp/zephyra-config";

  HeadlessUi& headlessUi() { return ui_; }
  LoopbackMidi& loopback() { return midi_; }
  // Replace the file system (the default is the real one: tests use temporary folders).
  void setFileSystem(std::unique_ptr<FileSystem> fs) { fs_ = std::move(fs); }

  // Internal: the timers register themselves.
  struct TimerImpl;

 private:
  friend struct TimerImpl;
  // A box with its text and title (the program's title when none): among `boxes`, or among
  // `unshownBoxes` when the program is ending (false then).
  bool showBox(ShownBox box, const std::string& text, const std::string& title);
  std::int64_t now_ = 0;
  std::uint64_t seq_ = 0;
  std::vector<TimerImpl*> timers_;
  std::mutex postMutex_;
  std::deque<std::function<void()>> posted_;
  std::deque<std::function<void()>> actions_;
  struct Answer {
    MsgAnswer answer;
    std::optional<std::string> text;
    bool terminate = false;
  };
  std::deque<Answer> answers_;
  std::deque<std::optional<std::string>> inputAnswers_;
  std::mt19937_64 rng_;
  bool fixedSeed_ = false;
  int idleCalls_ = 0;
  HeadlessUi ui_;
  LoopbackMidi midi_;
  std::unique_ptr<FileSystem> fs_;
};

}  // namespace zephyra::platform
