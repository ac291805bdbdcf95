// A later start's launcher feedback, completed by the running Zephyra: the X11 start-up
// notification's "remove" message quotes the id as the freedesktop.org protocol asks.
#include <gtest/gtest.h>

#include <string>

#include "hosts/qt/outside_files.h"

namespace zephyra::platform {
namespace {

TEST(StartupFeedback, TheRemoveMessageQuotesTheId) {
  struct Case {
    std::string id, message;
  } cases[] = {
      {"kwin-1234-host-zephyra_TIME5678", "remove: ID=kwin-1234-host-zephyra_TIME5678"},
      {"a b", "remove: ID=a\\ b"},
      {"say \"hi\"\\", "remove: ID=say\\ \\\"hi\\\"\\\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(StartupRemoveMessage(c.id), c.message) << c.id;
}

}  // namespace
}  // namespace zephyra::platform
