#include <QScrollBar>
#include <algorithm>

#include "platform/qt/qt_ui_controls.h"

namespace zephyra::platform {

using ui::Control;

namespace {

// value in min..max: onScroll while the thumb is dragged, onChange for every other change by the
// user and when a drag ends.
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
      c->value = value;
      auto& fn = sb->isSliderDown() ? c->onScroll : c->onChange;
      if (fn) r.run(fn);
    });
    QObject::connect(sb, &QScrollBar::sliderReleased, &r, [&r, c, sb] {
      if (!r.byUser(c)) return;
      c->value = sb->value();
      if (c->onChange) r.run(c->onChange);
    });
  }
  void sync(CtlView& cv, const Snap& old, bool fresh) const override {
    const Control& c = *cv.c;
    auto* sb = static_cast<QScrollBar*>(cv.w.data());
    if (fresh || !old.sameRange(c)) {
      // The classic scroll bar allows min > max (the value then grows toward the top/left).
      sb->setInvertedAppearance(c.min > c.max);
      sb->setInvertedControls(c.min > c.max);
      sb->setRange(std::min(c.min, c.max), std::max(c.min, c.max));
      sb->setSingleStep(std::max(1, c.smallChange));
      sb->setPageStep(std::max(1, c.largeChange));
    }
    if (sb->value() != c.value && !sb->isSliderDown()) sb->setValue(c.value);
  }

 private:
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
