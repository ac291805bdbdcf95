// The program's input box as its callers see it, and the new-folder command that asks through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "dialogs/file_syx.h"
#include "dialogs/input_dlg.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "test_support.h"

namespace zephyra::test {
namespace {

// Checks the input box from the side of its callers: first the string InputText returns for each
// way of closing the box, then the new-folder command of the tone file dialog, which asks for a
// name through it. In both, host.script() queues the user's part before the call that opens the
// box, because that call comes back after the box has closed.
class InputTextTest : public ProgramTest {};

TEST_F(InputTextTest, TheAnswerOfEachWayToCloseTheBox) {
  struct Case {
    const char* what;
    std::function<void(Input_Dlg&)> act;
    const char* result;
  } cases[] = {
      {"Ok as it stands", [](Input_Dlg& d) { d.Input_OK.onClick(); }, "folder"},
      {"Ok after typing",
       [](Input_Dlg& d) {
         d.Input_Textbox.text = "Drums";
         d.Input_OK.onClick();
       },
       "Drums"},
      {"Cancel after typing",
       [](Input_Dlg& d) {
         d.Input_Textbox.text = "Drums";
         d.Input_Cancel.onClick();
       },
       ""},
      {"Escape",
       [](Input_Dlg& d) {
         ui::KeyEvent k;
         k.keyCode = ui::keys::Escape;
         d.onKeyDown(k);
       },
       ""},
      {"the close box", [this](Input_Dlg& d) { host.ui().close(d); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool seen = false;
    host.script([&] {
      // A failed ASSERT leaves just this lambda, so seen stays false and the check after InputText
      // reports it; a script that did not run is caught the same way.
      ASSERT_TRUE(p().inputDlg);
      Input_Dlg& d = *p().inputDlg;
      seen = true;
      EXPECT_TRUE(host.headlessUi().isShown(d));
      EXPECT_EQ(d.left, 150);
      EXPECT_EQ(d.top, 150);
      EXPECT_EQ(d.caption, "Create new folder");
      EXPECT_EQ(d.Input_Msg.caption, "Name:");
      EXPECT_EQ(d.Input_Textbox.text, "folder");
      EXPECT_EQ(host.ui().focused(), &d.Input_Textbox);
      // The default text is selected whole, so typing replaces it.
      EXPECT_EQ(d.Input_Textbox.selStart, 0);
      EXPECT_EQ(d.Input_Textbox.selLength, 6);
      c.act(d);
    });
    EXPECT_EQ(InputText(p(), "Name:", "Create new folder", "folder"), c.result);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(p().inputDlg);
  }
}

TEST_F(InputTextTest, TheNewFolderCommandStopsWhenTheBoxIsCancelled) {
  std::ofstream(tmp.file("ZEPHYRA.INI")) << "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n";
  ASSERT_TRUE(Startup(p()));
  const std::string tones = tmp.file("tones");
  std::filesystem::create_directories(tones);
  p().shell.ToneDir = tones;
  ShowToneDialog(p());
  ASSERT_TRUE(p().fileSyx);
  File_Syx& d = *p().fileSyx;
  ASSERT_EQ(d.browser.dirPath(), tones);
  // The command is given the folder as the browser's last selection, set again before each press
  // so that both runs start alike.
  auto chooseFolder = [&] {
    d.browser.LastSelected = tones;
    d.browser.LastSelectedKind = "Dir";
  };
  auto folders = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(tones)) n += e.is_directory() ? 1 : 0;
    return n;
  };

  chooseFolder();
  host.script([&] { p().inputDlg->Input_Cancel.onClick(); });
  d.Button_Newdir.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 2, 2});
  EXPECT_EQ(host.pendingScript(), 0u);
  // Cancel gives the command an empty name; it must make no folder from it and hand the dialog
  // back enabled.
  EXPECT_EQ(folders(), 0);
  EXPECT_TRUE(d.enabled);
  EXPECT_FALSE(p().inputDlg);

  // Answered, the same command makes the folder.
  chooseFolder();
  host.script([&] {
    p().inputDlg->Input_Textbox.text = "Drums";
    p().inputDlg->Input_OK.onClick();
  });
  d.Button_Newdir.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 2, 2});
  // The count is of direct subfolders, so 1 shows that a single folder was made, and the path
  // check below that it is Drums inside the chosen one.
  EXPECT_EQ(folders(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(tones + "/Drums"));
}

}  // namespace
}  // namespace zephyra::test
