#pragma once
// A hook that any number of listeners hear: each add() gives an id that remove() takes back, the
// listeners are called in the order they were added, and a listener may add or remove listeners
// (itself included) while it is called: one removed is not called again, one added is heard
// from the next call on. A hook with no listeners does nothing.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace zephyra {

template <class... Args>
class Hook {
 public:
  using Listener = std::function<void(Args...)>;
  using Id = int;

  Id add(Listener f) {
    listeners_.push_back({++lastId_, std::move(f)});
    return lastId_;
  }
  void remove(Id id) {
    for (Entry& e : listeners_)
      if (e.id == id) e.f = nullptr;
    if (calling_ == 0) compact();
  }
  explicit operator bool() const {
    for (const Entry& e : listeners_)
      if (e.f) return true;
    return false;
  }
  void operator()(Args... args) {
    ++calling_;
    const std::size_t n = listeners_.size();  // the ones added meanwhile wait for the next call
    for (std::size_t i = 0; i < n; ++i) {
      if (!listeners_[i].f) continue;
      Listener f = listeners_[i].f;  // a copy: the listener may remove itself
      f(args...);
    }
    if (--calling_ == 0) compact();
  }

 private:
  struct Entry {
    Id id;
    Listener f;
  };
  void compact() {
    std::erase_if(listeners_, [](const Entry& e) { return !e.f; });
  }
  std::vector<Entry> listeners_;
  Id lastId_ = 0;
  int calling_ = 0;
};

// The listeners one owner (a window) added, removed when it goes: the hooks must outlive it.
class Listening {
 public:
  Listening() = default;
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
  ~Listening() {
    for (auto& undo : undo_) undo();
  }
  template <class... Args, class F>
  void to(Hook<Args...>& hook, F&& f) {
    const auto id = hook.add(std::forward<F>(f));
    undo_.push_back([&hook, id] { hook.remove(id); });
  }

 private:
  std::vector<std::function<void()>> undo_;
};

}  // namespace zephyra
