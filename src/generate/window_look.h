#pragma once
// The look and habits the windows that make tones share (Generate, Guided Search, History):
// fixed tool windows on dark grey that see keys first, green-on-black displays in a grey frame,
// cyan captions in the panel's condensed type, and the amount bar of Mutate.
#include <string>

#include "platform/ui.h"

namespace zephyra::look {

inline constexpr const char* CaptionFont = "DejaVu Sans Condensed";
inline constexpr const char* MonoFont = "DejaVu Sans Mono";  // lists and the search's cells
inline constexpr ui::Color DisplayFrame = ui::rgb(96, 96, 96);

// A tool window: the fixed tool border, dark grey, keys seen by the form before its controls.
void toolWindow(ui::Form& f);
// Escape closes the window (true, the key handled, when it was Escape).
bool closeOnEscape(ui::Form& f, ui::KeyEvent& e);

// A display: green on black in a grey frame, no tab stop.
void display(ui::Control& c);
// The status line under a window's controls: a display in small type.
void statusLine(ui::Control& c);
// A caption in cyan on the window's grey, in the condensed type, no tab stop.
void caption(ui::Control& c, const std::string& text);

// Mutate's amount: the bar 0..100 % (a step of 1, a page of 10) at percent, and the display
// beside it showing the value ("20 %").
void amountBar(ui::Control& bar, ui::Control& text, int percent);
// The bar's value (0..100), shown in its display.
int readAmount(const ui::Control& bar, ui::Control& text);

}  // namespace zephyra::look
