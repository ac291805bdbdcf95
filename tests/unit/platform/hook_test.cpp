// Hooks with several listeners: all are heard in order, a window's listeners go with it, and
// changes made while the hook calls do not upset the call under way.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/hook.h"

namespace zephyra {
namespace {

TEST(Hook, EveryListenerHearsInOrderUntilItsOwnerGoes) {
  Hook<int> h;
  std::vector<std::string> heard;
  EXPECT_FALSE(h);
  h(1);  // nobody listens: nothing happens
  h.add([&](int v) { heard.push_back("program " + std::to_string(v)); });
  {
    Listening window;
    window.to(h, [&](int v) { heard.push_back("window " + std::to_string(v)); });
    EXPECT_TRUE(h);
    h(2);
  }
  h(3);
  EXPECT_EQ(heard, (std::vector<std::string>{"program 2", "window 2", "program 3"}));
}

TEST(Hook, ListenersAddedOrRemovedDuringACallTakeEffectAsDocumented) {
  Hook<> h;
  std::vector<std::string> heard;
  Hook<>::Id second = 0;
  std::optional<Hook<>::Id> self;
  self = h.add([&] {
    heard.push_back("first");
    h.remove(second);  // not called any more, in this call either
    h.remove(*self);   // itself: the running listener finishes
    h.add([&] { heard.push_back("added"); });  // heard from the next call on
  });
  second = h.add([&] { heard.push_back("second"); });
  h();
  h();
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "added"}));
}

}  // namespace
}  // namespace zephyra
