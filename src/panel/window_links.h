#pragma once
// What a window of the layers below the shell asks of the frame it lives in (the main window and
// its dialog mode). The shell fills these links; an empty link does nothing (or answers
// false / null).
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/host.h"
#include "platform/ui.h"

namespace zephyra {

struct ShellLinks {
  std::function<ui::Form*()> mainForm;         // the main window (the Editor's MDI parent)
  std::function<void()> restartDisplayTimer;   // the main window's one-second display timer
  std::function<void(ui::Form& dialog, const std::string& name)> openDialogMode;
  std::function<void()> closeDialogMode;
  std::function<bool()> dialogActive;          // a dialog holds dialog mode
  std::function<bool()> savePositions;         // "&Save Positions" is checked
};

// Calls a link when it is set; an empty link answers the default of its result type.
template <class R, class... P, class... A>
R CallLink(const std::function<R(P...)>& link, A&&... args) {
  if (link) return link(std::forward<A>(args)...);
  if constexpr (!std::is_void_v<R>) return R{};
}

// Window positions are stored in twips (1440 per inch) and shown in pixels.
int PixelsToTwipsX(platform::Host& host, double pixels);
int PixelsToTwipsY(platform::Host& host, double pixels);
int TwipsToPixelsX(platform::Host& host, double twips);
int TwipsToPixelsY(platform::Host& host, double twips);

}  // namespace zephyra
