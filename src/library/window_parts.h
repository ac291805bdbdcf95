#pragma once
// What the Library window and the collection window share of their look: the fonts and the
// black-and-green displays, the captions, rows of buttons, the status line, and the progress bar
// with its Cancel button (the bank send's, the index's).
#include <initializer_list>
#include <string>

#include "platform/ui.h"

namespace zephyra::library_look {

inline constexpr const char* ListFont = "DejaVu Sans Mono";
inline constexpr const char* CaptionFont = "DejaVu Sans Condensed";
inline constexpr ui::Color DisplayFrame = ui::rgb(96, 96, 96);

// A caption in cyan on the grey form; it takes no focus.
void styleLabel(ui::Control& c, const std::string& text);
// Green on black in a grey frame: the lists and the status lines.
void display(ui::Control& c);

// A row of buttons from (x, y), each with its caption and width, `gap` pixels apart.
struct Button {
  ui::Control* control;
  const char* caption;
  int width;
};
void placeButtons(std::initializer_list<Button> row, int x, int y, int height, int gap);

// The status line: one line of a display in the small font, out of the tab order.
void placeStatus(ui::Control& status, int x, int y, int width);

// A progress bar and its Cancel button at its right, `width` wide in all; hidden until shown.
struct ProgressBar {
  ui::Control& frame;
  ui::Control& bar;
  ui::Control& cancel;
  void place(int x, int y, int width);
  void show(bool on);
  // The bar filled by done of total (none when total is 0).
  void set(long done, long total);
};

}  // namespace zephyra::library_look
