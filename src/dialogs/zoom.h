#pragma once
// Windows > Zoom: the sizes the panels are shown at (the Editor, the patch, sequencer and
// oscillator windows), the zoom that fits the screen, and the main window that fits the Editor
// at the zoom. The forms keep their own units; the renderer scales them (ui::Ui::setZoom).
#include <array>
#include <utility>

#include "platform/host.h"
#include "platform/ui.h"

namespace zephyra {

class DialogContext;

// The choices of the menu, in per cent, and "fit to screen".
inline constexpr std::array<int, 4> ZoomPercents{100, 125, 150, 200};
inline constexpr int ZoomFitToScreen = 0;
// The smallest zoom "fit to screen" (or a screen too small for 100 %) goes down to.
inline constexpr double MinFitZoom = 0.5;

// The largest zoom, in whole per cent, at which a window that adds `margins` around a panel of
// panelWidth x panelHeight fits the work area; within MinFitZoom..ui::Ui::MaxZoom.
double FitZoom(const platform::Host::ScreenArea& work, const ui::WindowMargins& margins, int panelWidth,
               int panelHeight);
// The zoom a choice gives on the main window's screen: "fit to screen", or the chosen size as long
// as the main window then fits the screen (the fitting zoom where it would not).
double ZoomFor(DialogContext& p, int choice);
// The main window's client size at zoom z: the Editor's panel, exactly.
std::pair<int, int> MainWindowSize(double z);
// Puts p.main->ZoomChoice into effect: the Ui's zoom and the check marks of Windows > Zoom.
// Returns the zoom. (The main window's size is the caller's.)
double ApplyZoom(DialogContext& p);
// Windows > Zoom > a choice (a percentage of ZoomPercents or ZoomFitToScreen; others are
// ignored): the zoom, and the main window (unless maximized or minimized) fits the panel at it.
void Menu_Windows_Zoom_Click(DialogContext& p, int choice);

}  // namespace zephyra
