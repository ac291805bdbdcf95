#pragma once
// The main window "Zephyra" (its form, menus and timers: dialogs/main_frame.h) wired to the
// program: the grey workspace that holds the Editor, the tone model's hooks that change its menus
// and caption, the picture store.
#include <array>
#include <memory>

#include "platform/hook.h"
#include "platform/host.h"
#include "platform/ui.h"
#include "dialogs/main_frame.h"

namespace zephyra {

class Program;

class MainWindow : public MainFrame {
 public:
  explicit MainWindow(Program& p);
  ~MainWindow() override;

  Program& program;

 private:
  Listening listening_;  // the tone model's hooks this window listens to
};

// Registers the shared pictures of the picture store (names, indexes and sizes).
void RegisterPictureStore(ui::PictureStore& store);

}  // namespace zephyra
