#include "shell/shell_api.h"

#include "shell/main_window.h"
#include "shell/program.h"

namespace zephyra {

namespace {
void setTopMenus(Program& p, bool on) {
  if (!p.main) return;
  for (ui::MenuItem* m : p.main->menus) m->enabled = on;
}
}  // namespace

void DisableMainMenus(Program& p) { setTopMenus(p, false); }
void EnableMainMenus(Program& p) { setTopMenus(p, true); }

void OpenDialogMode(Program& p, ui::Form&, const std::string& name) {
  DisableMainMenus(p);
  p.shell.ActiveDialog = name;
}

void CloseDialogMode(Program& p) {
  p.shell.ActiveDialog.clear();
  EnableMainMenus(p);
}

void SetMainCaption(Program& p, const std::string& caption) {
  if (p.main) p.main->caption = caption;
}

}  // namespace zephyra
