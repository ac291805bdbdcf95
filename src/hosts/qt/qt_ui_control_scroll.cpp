#include <QScrollBar>
#include <algorithm>

#include "hosts/qt/qt_ui_controls.h"

namespace zephyra::platform {

using ui::Control;

namespace {

// value in min..max: onScroll while the thumb is dragged, onChange for every other change by the
// user and when a drag ends.
//
// As in the classic toolkit, min is at the top (left) end and max at the bottom (right) end, and
// min may be greater than max (the value then grows toward the top). Qt's bar always runs from
// its minimum at the top: such a bar shows the value negated, so that its arrows, keys and wheel
// move the thumb the way they point and the value toward the end they point to.
class ScrollAdapter : public ControlAdapter {
 public:
  constexpr ScrollAdapter(Traits t, Qt::Orientation o) : ControlAdapter(t), orientation_(o) {}
  QWidget* create(QtUi::Impl&, Control*, QWidget* parent, QWidget*&) const override {
    return new QScrollBar(orientation_, parent);
  }
  void connect(QtUi::Impl& r, Control* c, QWidget* w) const override {
    auto* sb = static_cast<QScrollBar*>(w);
    QObject::connect(sb, &QScrollBar::valueChanged, &r, [&r, c, sb](int value) {
      if (!r.byUser(c)) return;
      c->value = sign(*c) * value;
      auto& fn = sb->isSliderDown() ? c->onScroll : c->onChange;
      if (fn) r.run(fn);
    });
    QObject::connect(sb, &QScrollBar::sliderReleased, &r, [&r, c, sb] {
      if (!r.byUser(c)) return;
      c->value = sign(*c) * sb->value();
      if (c->onChange) r.run(c->onChange);
    });
  }
  void sync(CtlView& cv, const Snap& old, bool fresh) const override {
    const Control& c = *cv.c;
    auto* sb = static_cast<QScrollBar*>(cv.w.data());
    const int k = sign(c);
    if (fresh || !old.sameRange(c)) {
      sb->setInvertedAppearance(false);
      // A vertical bar's Down key (and wheel down) steps toward its bottom end, a horizontal
      // bar's Right key toward its right end.
      sb->setInvertedControls(orientation_ == Qt::Vertical);
      sb->setRange(k * c.min, k * c.max);
      sb->setSingleStep(std::max(1, c.smallChange));
      sb->setPageStep(std::max(1, c.largeChange));
    }
    if (sb->value() != k * c.value && !sb->isSliderDown()) sb->setValue(k * c.value);
  }

 private:
  // -1 for a bar whose value grows toward the top (left) end.
  static int sign(const Control& c) { return c.min > c.max ? -1 : 1; }
  Qt::Orientation orientation_;
};

}  // namespace

const ControlAdapter& hScrollAdapter() {
  static const ScrollAdapter a({}, Qt::Horizontal);
  return a;
}
const ControlAdapter& vScrollAdapter() {
  static const ScrollAdapter a({}, Qt::Vertical);
  return a;
}

}  // namespace zephyra::platform
