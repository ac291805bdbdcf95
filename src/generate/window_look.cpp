/*
 * Sets colours, fonts, tab stops and the amount bar for a group of tool windows; the functions
 * change the control passed in and hold no state.
 */
#include "generate/window_look.h"

#include <algorithm>

namespace zephyra::look {

void toolWindow(ui::Form& f) {
  f.border = ui::Form::Border::FixedTool;
  f.backColor = ui::colors::DarkGrey;
  f.keyPreview = true;
}

bool closeOnEscape(ui::Form& f, ui::KeyEvent& e) {
  if (e.keyCode != ui::keys::Escape) return false;
  // Marked handled before close, after which f is not touched again.
  e.handled = true;
  if (f.ui()) f.ui()->close(f);
  return true;
}

void display(ui::Control& c) {
  c.backColor = ui::colors::Black;
  c.foreColor = ui::colors::Green;
  c.border = true;
  c.borderColor = DisplayFrame;
  c.tabStop = false;
}

void statusLine(ui::Control& c) {
  display(c);
  c.fontSize = 8;
}

void caption(ui::Control& c, const std::string& text) {
  ui::styleCaption(c, text);
  // Callers that need a tab stop set it after this call.
  c.tabStop = false;
  c.fontName = CaptionFont;
}

void amountBar(ui::Control& bar, ui::Control& text, int percent) {
  bar.min = 0;
  bar.max = 100;
  bar.smallChange = 1;
  bar.largeChange = 10;
  // Clamped, so 130 starts the bar at 100.
  bar.value = std::clamp(percent, 0, 100);
  display(text);
  text.alignment = 2;
  readAmount(bar, text);
}

int readAmount(const ui::Control& bar, ui::Control& text) {
  const int percent = std::clamp(bar.value, 0, 100);
  text.caption = std::to_string(percent) + " %";
  return percent;
}

}  // namespace zephyra::look
