/*
 * Turns a zoom choice into a factor the screen has room for and sizes the main window to it. A
 * menu choice is stored in the main window's ZoomChoice; ApplyZoom reads it back, gets the factor
 * from ZoomFor and gives it to the Ui, and the click handler sizes the window from the returned
 * factor.
 */
#include "dialogs/zoom.h"

#include <algorithm>
#include <cmath>

#include "editor/editor.h"
#include "dialogs/dialog_context.h"

namespace zephyra {

double FitZoom(const platform::Host::ScreenArea& work, const ui::WindowMargins& margins, int panelWidth,
               int panelHeight) {
  if (panelWidth <= 0 || panelHeight <= 0) return 1.0;
  // With a 1920 x 1040 work area and margins of 16 x 60, across is 1904 / 528 = 3.60 and down is
  // 980 / 456 = 2.149, so the height decides and z becomes 2.14.
  const double across = static_cast<double>(work.width - margins.width()) / panelWidth;
  const double down = static_cast<double>(work.height - margins.height()) / panelHeight;
  // Whole per cent, rounded down: the panel's pixels never exceed the room (a tiny epsilon keeps
  // an exact fit such as 2.0 from becoming 1.99).
  const double z = std::floor(std::min(across, down) * 100.0 + 1e-9) / 100.0;
  // The lower limit wins over the room: a fit of 0.4 is raised to 0.5, and the window is then
  // larger than the work area.
  return std::clamp(z, MinFitZoom, ui::Ui::MaxZoom);
}

double ZoomFor(DialogContext& p, int choice) {
  double fit = 1.0;
  if (p.main) {
    MainFrame& w = *p.main;
    fit = FitZoom(p.host.workArea(w.left, w.top), p.ui().windowMargins(w), EditorWidth, EditorHeight);
  }
  // A percentage is capped by the fit: 150 on a screen that fits 1.32 gives 1.32. Without a main
  // window the fit stays 1.0.
  if (choice == ZoomFitToScreen) return fit;
  return std::min(choice / 100.0, fit);
}

std::pair<int, int> MainWindowSize(double z) {
  return {static_cast<int>(std::lround(EditorWidth * z)), static_cast<int>(std::lround(EditorHeight * z))};
}

double ApplyZoom(DialogContext& p) {
  if (!p.main) return p.ui().zoom();
  MainFrame& w = *p.main;
  const double z = ZoomFor(p, w.ZoomChoice);
  p.ui().setZoom(z);
  // The check mark follows the choice, not the factor reached, so 200 stays checked on a screen
  // that allows less.
  for (std::size_t k = 0; k < ZoomPercents.size(); ++k) w.Menu_Windows_Zoom_Percent[k].checked = w.ZoomChoice == ZoomPercents[k];
  w.Menu_Windows_Zoom_Fit.checked = w.ZoomChoice == ZoomFitToScreen;
  return z;
}

void Menu_Windows_Zoom_Click(DialogContext& p, int choice) {
  if (!p.main) return;
  if (choice != ZoomFitToScreen && std::find(ZoomPercents.begin(), ZoomPercents.end(), choice) == ZoomPercents.end())
    return;
  MainFrame& w = *p.main;
  w.ZoomChoice = choice;
  const double z = ApplyZoom(p);
  if (w.windowState != 0) return;  // the normal size is kept for later
  const auto [width, height] = MainWindowSize(z);
  w.width = width;
  w.height = height;
}

}  // namespace zephyra
