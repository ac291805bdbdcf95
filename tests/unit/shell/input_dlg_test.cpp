// The program's input box.
#include <gtest/gtest.h>

#include "dialogs/input_dlg.h"
#include "shell/program.h"
#include "test_support.h"

namespace zephyra::test {
namespace {

// Opens the input box through InputText and checks what it returns for each way of closing it, and
// its layout at 12 twips per pixel. InputText returns after the box has closed, so the checks and
// the closing click are queued with host.script() first and run while the box is open.
class InputDlgTest : public ProgramTest {};

TEST_F(InputDlgTest, AnswersTheTextAfterOkAndNothingAfterCancelOrEscape) {
  struct Case {
    const char* how;
    std::string typed, answer;
  } cases[] = {{"ok", "new name", "new name"}, {"cancel", "new name", ""}, {"escape", "x", ""},
               {"close", "x", ""}, {"ok-default", "", "folder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    host.script([&] {
      Input_Dlg& d = *p().inputDlg;
      EXPECT_TRUE(host.headlessUi().isShown(d));
      EXPECT_EQ(d.caption, "Create new folder");
      EXPECT_EQ(d.Input_Msg.caption, "Please enter a name:");
      EXPECT_EQ(d.Input_Textbox.text, "folder");
      EXPECT_TRUE(d.Input_Textbox.hasFocus());
      EXPECT_EQ(d.left, 150);
      EXPECT_EQ(d.top, 150);
      const std::string how = c.how;
      // Empty typed text leaves the default in the box, so "ok-default" answers "folder", whereas
      // Cancel, Escape and closing answer an empty string even though text was typed.
      if (!c.typed.empty()) d.Input_Textbox.text = c.typed;
      if (how == "ok" || how == "ok-default") {
        d.Input_OK.onClick();
      } else if (how == "cancel") {
        d.Input_Cancel.onClick();
      } else if (how == "escape") {
        ui::KeyEvent k;
        k.keyCode = ui::keys::Escape;
        d.onKeyDown(k);
        EXPECT_TRUE(k.handled);
      } else {
        p().ui().close(d);
      }
    });
    EXPECT_EQ(InputText(p(), "Please enter a name:", "Create new folder", "folder"), c.answer);
    EXPECT_EQ(p().inputDlg, nullptr);
    // A script still waiting would mean that the checks inside it did not run, and the case could
    // pass without testing the box.
    EXPECT_EQ(host.pendingScript(), 0u);
  }
}

TEST_F(InputDlgTest, LayoutInTwips) {
  host.ppi = 120;  // 12 twips per pixel
  host.script([&] {
    Input_Dlg& d = *p().inputDlg;
    EXPECT_EQ(d.width, 286);
    EXPECT_EQ(d.height, 170);
    EXPECT_EQ((std::array<int, 4>{d.Input_Textbox.left, d.Input_Textbox.top, d.Input_Textbox.width,
                                  d.Input_Textbox.height}),
              (std::array<int, 4>{5, 100, 276, 25}));
    EXPECT_EQ(d.Input_OK.caption, "Ok");
    EXPECT_TRUE(d.Input_OK.defaultButton);
    EXPECT_EQ(d.Input_Cancel.caption, "Cancel");
    EXPECT_TRUE(d.Input_Cancel.cancelButton);
    EXPECT_EQ(d.Input_Msg.foreColor, ui::colors::Cyan);
    EXPECT_EQ(d.backColor, ui::colors::DarkGrey);
    // The script has to close the box itself, since InputText below is waiting for that.
    d.Input_Cancel.onClick();
  });
  EXPECT_EQ(InputText(p(), "?", "t", ""), "");
}

}  // namespace
}  // namespace zephyra::test
