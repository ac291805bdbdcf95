/*
 * Gives tests a host in which time moves only through advance and user input comes from queues
 * filled beforehand. Code under test calls doEvents, messageBox or inputBox, which take the next
 * scripted entry; a box that finds none throws HeadlessFailure. Timers register in timers_ and
 * fire inside advance, on the thread that calls it. Only posted_ has a lock, so post is the way in
 * for work from other threads.
 */
#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <chrono>

namespace zephyra::platform {

// ---- timers ----------------------------------------------------------------------------------

struct HeadlessHost::TimerImpl : Timer {
  // The host keeps a raw pointer and the destructor takes it out again, so a timer must be
  // destroyed before its host.
  explicit TimerImpl(HeadlessHost& h) : host(h) { host.timers_.push_back(this); }
  ~TimerImpl() override {
    auto& v = host.timers_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  void setInterval(int ms) override {
    interval_ = ms < 0 ? 0 : ms;
    if (enabled_) arm();
  }
  int interval() const override { return interval_; }
  void setEnabled(bool on) override {
    // Enabling a running timer changes nothing, so it does not put off the tick already planned.
    if (on == enabled_) return;
    enabled_ = on;
    if (on) arm();
  }
  bool enabled() const override { return enabled_; }
  void arm() {
    due = host.now_ + interval_;
    order = host.seq_++;
  }
  // An interval of 0 never fires; in advance it would be due again at once and the loop would not
  // end.
  bool active() const { return enabled_ && interval_ > 0; }

  HeadlessHost& host;
  int interval_ = 0;
  bool enabled_ = false;
  std::int64_t due = 0;
  std::uint64_t order = 0;  // ties fire in the order the timers were armed
};

HeadlessHost::HeadlessHost() : rng_(0x5eed), fs_(std::make_unique<PosixFileSystem>()) {
  midi_.setHost(this);
  seedRandomFromClock();
}

HeadlessHost::~HeadlessHost() = default;

std::unique_ptr<Timer> HeadlessHost::createTimer() { return std::make_unique<TimerImpl>(*this); }

void HeadlessHost::advance(std::int64_t ms) {
  const std::int64_t end = now_ + (ms < 0 ? 0 : ms);
  for (;;) {
    runPosted();
    TimerImpl* next = nullptr;
    // The list is searched anew for each tick, since a callback can create, destroy or rearm
    // timers. With an interval of 40 armed at 0, advance(100) ticks at 40 and 80 and leaves the
    // clock at 100.
    for (TimerImpl* t : timers_) {
      if (!t->active() || t->due > end) continue;
      if (!next || t->due < next->due || (t->due == next->due && t->order < next->order)) next = t;
    }
    if (!next) break;
    now_ = std::max(now_, next->due);
    // Armed ahead of onTick, so that the callback's own setEnabled or setInterval has the last
    // word.
    next->arm();  // the next tick is one interval after this one
    if (next->onTick) next->onTick();
  }
  now_ = end;
  runPosted();
}

void HeadlessHost::runPosted() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(postMutex_);
      if (posted_.empty()) return;
      // Taken out under the lock and run outside it, so a function can post more work, which this
      // same call also runs.
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    if (fn) fn();
  }
}

void HeadlessHost::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(postMutex_);
  posted_.push_back(std::move(fn));
}

void HeadlessHost::doEvents() {
  ++doEventsCalls;
  bool didWork = false;
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    // Read now, because runPosted empties the queue.
    didWork = !posted_.empty();
  }
  runPosted();
  if (!actions_.empty()) {
    // Removed before it runs, so a doEvents call inside the action gets the next one.
    auto action = std::move(actions_.front());
    actions_.pop_front();
    if (action) action();
    didWork = true;
  }
  runTerminateHook();
  if (didWork) {
    idleCalls_ = 0;
    return;
  }
  if (idleAdvanceMs > 0) {
    advance(idleAdvanceMs);
    return;
  }
  // With a limit of 3, the fourth idle call in a row throws; work in between sets the count back.
  if (++idleCalls_ > idleLimit) {
    idleCalls_ = 0;
    throw HeadlessFailure("doEvents() was called " + std::to_string(idleLimit) +
                          " times with nothing to do: a wait that never ends");
  }
}

// ---- boxes -----------------------------------------------------------------------------------

void HeadlessHost::expectBox(MsgAnswer answer, std::optional<std::string> text) {
  answers_.push_back({answer, std::move(text)});
}

void HeadlessHost::terminateAtBox(std::optional<std::string> text) {
  answers_.push_back({MsgAnswer::Cancel, std::move(text), true});
}

void HeadlessHost::expectInput(std::optional<std::string> answer) { inputAnswers_.push_back(std::move(answer)); }

void HeadlessHost::script(std::function<void()> action) { actions_.push_back(std::move(action)); }

bool HeadlessHost::showBox(ShownBox box, const std::string& text, const std::string& title) {
  box.text = text;
  box.title = title.empty() ? programTitle() : title;
  const bool shown = !terminating();
  (shown ? boxes : unshownBoxes).push_back(std::move(box));
  return shown;
}

MsgAnswer HeadlessHost::messageBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                                   const std::string& title) {
  ShownBox box;
  box.buttons = buttons;
  box.icon = icon;
  // No scripted answer is used up while the program is ending.
  if (!showBox(box, text, title)) return terminateAnswer(buttons);
  if (answers_.empty()) throw HeadlessFailure("unexpected message box: \"" + text + "\"");
  Answer a = answers_.front();
  answers_.pop_front();
  if (a.text && *a.text != text)
    throw HeadlessFailure("message box \"" + text + "\" shown where \"" + *a.text + "\" was expected");
  if (a.terminate) {
    requestTerminate();
    return terminateAnswer(buttons);
  }
  return a.answer;
}

std::optional<std::string> HeadlessHost::inputBox(const std::string& prompt, const std::string& title,
                                                  const std::string& defaultText) {
  ShownBox box;
  box.isInput = true;
  box.defaultText = defaultText;
  if (!showBox(box, prompt, title)) return std::nullopt;
  if (inputAnswers_.empty()) throw HeadlessFailure("unexpected input box: \"" + prompt + "\"");
  auto a = inputAnswers_.front();
  inputAnswers_.pop_front();
  return a;
}

// ---- random ----------------------------------------------------------------------------------

double HeadlessHost::random() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
}

void HeadlessHost::seedRandomFromClock() {
  // After setRandomSeed, a reseed asked for by the program under test is ignored, so the sequence
  // stays repeatable.
  if (fixedSeed_) return;
  rng_.seed(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void HeadlessHost::setRandomSeed(unsigned seed) {
  fixedSeed_ = true;
  rng_.seed(seed);
}

// ---- ui --------------------------------------------------------------------------------------

void HeadlessUi::show(ui::Form& f) {
  f.setUi(this);
  f.visible = true;
  if (!isShown(f)) shown_.push_back(&f);
}

// The form stays in shown_, so isShown is still true until unload.
void HeadlessUi::hide(ui::Form& f) { f.visible = false; }

void HeadlessUi::unload(ui::Form& f) {
  f.visible = false;
  forget(f);
  shown_.erase(std::remove(shown_.begin(), shown_.end(), &f), shown_.end());
}

bool HeadlessUi::isShown(const ui::Form& f) const {
  return std::find(shown_.begin(), shown_.end(), &f) != shown_.end();
}

}  // namespace zephyra::platform
