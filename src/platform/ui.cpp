/*
 * Keeps a form's list of controls and the keyboard focus consistent while controls and forms come
 * and go. Controls register with their form when built and deregister when destroyed, so the form
 * must outlive them. Focus set by code enters at Ui::setFocus and focus reported by the renderer
 * at focusChanged, which updates the state before firing the events.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/host.h"

namespace zephyra::ui {

Control::Control(Form& form, std::string name_, Kind kind_, int index_)
    : name(std::move(name_)), index(index_), kind(kind_), form_(&form) {
  form.controls_.push_back(this);
}

Control::~Control() {
  auto& v = form_->controls_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  if (form_->active_ == this) form_->active_ = nullptr;
  if (form_->ui_) form_->ui_->forget(*this);
}

void Control::setFocus() {
  if (form_->ui_) {
    form_->ui_->setFocus(*this);
  } else {
    form_->active_ = this;
  }
}

bool Control::hasFocus() const { return form_->ui_ && form_->ui_->focused() == this; }

Form::Form(std::string name_, std::string caption_) : name(std::move(name_)), caption(std::move(caption_)) {}

Form::~Form() {
  if (ui_) ui_->forget(*this);
}

Control* Form::find(const std::string& n, int index) const {
  for (Control* c : controls_)
    if (c->name == n && c->index == index) return c;
  return nullptr;
}

// clamp would let a NaN through; infinities also give 1.0, while 10 becomes 8.
void Ui::setZoom(double z) { zoom_ = std::isfinite(z) ? std::clamp(z, MinZoom, MaxZoom) : 1.0; }

bool Ui::close(Form& f) {
  bool cancel = false;
  if (f.onQueryUnload) f.onQueryUnload(cancel);
  if (cancel) return false;
  if (f.onUnload) f.onUnload();
  unload(f);
  return true;
}

void Ui::setFocus(Control& c) {
  // State first: if applyFocus makes the renderer report the same control again, focusChanged
  // returns early and the events do not fire twice.
  focusChanged(&c);
  applyFocus(c);
}

void Ui::focusChanged(Control* c) {
  if (c == focused_) return;
  Control* old = focused_;
  focused_ = c;
  if (c) c->form().active_ = c;
  if (old && old->onLostFocus) old->onLostFocus();
  // onLostFocus may have moved the focus elsewhere; then c no longer has it and its onGotFocus is
  // skipped.
  if (c && focused_ == c && c->onGotFocus) c->onGotFocus();
}

void Ui::tab(Form& f, bool backwards) {
  std::vector<Control*> order;
  for (Control* c : f.controls())
    if (c->tabIndex >= 0 && c->tabStop && c->visible && c->enabled) order.push_back(c);
  if (order.empty()) return;
  // Equal tabIndex values keep the order in which the controls were built.
  std::stable_sort(order.begin(), order.end(), [](Control* a, Control* b) { return a->tabIndex < b->tabIndex; });
  auto it = std::find(order.begin(), order.end(), focused_);
  std::size_t i;
  if (it == order.end()) {
    i = backwards ? order.size() - 1 : 0;
  } else {
    auto pos = static_cast<std::size_t>(it - order.begin());
    // Adding the size first keeps the unsigned subtraction from wrapping: with 3 controls, going
    // back from 0 gives (0 + 3 - 1) % 3 = 2.
    i = backwards ? (pos + order.size() - 1) % order.size() : (pos + 1) % order.size();
  }
  setFocus(*order[i]);
}

void Ui::forget(Control& c) {
  if (focused_ == &c) focused_ = nullptr;
}

void Ui::forget(Form& f) {
  if (focused_ && &focused_->form() == &f) focused_ = nullptr;
}

// ---- placing controls ------------------------------------------------------------------------

void place(Control& c, int left, int top, int width, int height) {
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
}

int twipsToPixels(double twips, double twipsPerPixel) { return static_cast<int>(std::lround(twips / twipsPerPixel)); }

void placeTwips(const platform::Host& host, Control& c, int left, int top, int width, int height) {
  const double tx = host.twipsPerPixelX(), ty = host.twipsPerPixelY();
  // Position and size are rounded separately, so edges can shift by a pixel: at 15 twips per
  // pixel, left 22 and width 22 become 1 and 1, a right edge of 2, though 44 twips alone round to
  // 3.
  place(c, twipsToPixels(left, tx), twipsToPixels(top, ty), twipsToPixels(width, tx), twipsToPixels(height, ty));
}

void styleCaption(Control& c, const std::string& caption) {
  c.caption = caption;
  c.foreColor = colors::Cyan;
  c.backColor = colors::DarkGrey;
  c.transparent = true;
}

}  // namespace zephyra::ui
