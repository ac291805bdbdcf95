/*
 * Positions and styles controls that the caller owns, creating none; a progress bar has to be
 * placed before it is filled, because the fill is measured from its frame.
 */
#include "library/window_parts.h"

#include <algorithm>

namespace zephyra::library_look {

void styleLabel(ui::Control& c, const std::string& text) {
  ui::styleCaption(c, text);
  c.tabStop = false;
  c.fontName = CaptionFont;
}

void display(ui::Control& c) {
  c.backColor = ui::colors::Black;
  c.foreColor = ui::colors::Green;
  c.border = true;
  c.borderColor = DisplayFrame;
}

// Widths 60 and 80 with gap 8 from x = 10 put the buttons at 10 and 78.
void placeButtons(std::initializer_list<Button> row, int x, int y, int height, int gap) {
  for (const Button& b : row) {
    ui::place(*b.control, x, y, b.width, height);
    b.control->caption = b.caption;
    x += b.width + gap;
  }
}

void placeStatus(ui::Control& status, int x, int y, int width) {
  ui::place(status, x, y, width, 18);
  display(status);
  status.fontSize = 8;
  status.tabStop = false;
}

void ProgressBar::place(int x, int y, int width) {
  constexpr int CancelWidth = 76, Gap = 8;
  ui::place(frame, x, y, width - CancelWidth - Gap, 18);
  frame.backColor = ui::colors::Black;
  frame.borderColor = ui::colors::Cyan;
  frame.tabStop = false;
  ui::place(bar, x + 2, y + 2, 0, 14);
  bar.backColor = ui::colors::Green;
  bar.borderColor = ui::colors::Green;
  bar.tabStop = false;
  // Six pixels taller than the frame, so it starts 3 higher to share its centre line.
  ui::place(cancel, x + width - CancelWidth, y - 3, CancelWidth, 24);
  cancel.caption = "Cancel";
  cancel.cancelButton = true;
  show(false);
}

void ProgressBar::show(bool on) { frame.visible = bar.visible = cancel.visible = on; }

void ProgressBar::set(long done, long total) {
  // The bar sits 2 pixels inside the frame on each side.
  const long inner = frame.width - 4;
  // Multiplying first keeps the fraction: inner 212 at 50 of 200 gives 53, where dividing first
  // would give 0.
  bar.width = total > 0 ? static_cast<int>(std::clamp(inner * done / total, 0L, inner)) : 0;
}

}  // namespace zephyra::library_look
