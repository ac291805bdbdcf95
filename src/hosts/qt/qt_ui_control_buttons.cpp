/*
 * Carries clicks on push buttons, check boxes and option buttons into the control data, and the
 * data's captions, colours and values back to the widgets. A click first passes byUser, then
 * stores the new value if the kind has one, and only then runs the callback, so the logic sees the
 * data already changed. The adapters keep no state per control, so one static object serves all
 * controls of its kind.
 */
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "hosts/qt/qt_ui_controls.h"

namespace zephyra::platform {

using ui::Control;
using ui::Kind;

namespace {

// onClick on a click; Return presses it while it has the focus. No double click of its own.
class ButtonAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* create(QtUi::Impl&, Control*, QWidget* parent, QWidget*&) const override {
    auto* b = new QPushButton(parent);
    // An auto-default button in a dialog becomes the default when it gets the focus; with this
    // off, the default follows defaultButton alone.
    b->setAutoDefault(false);
    return b;
  }
  void connect(QtUi::Impl& r, Control* c, QWidget* w) const override {
    QObject::connect(static_cast<QPushButton*>(w), &QPushButton::clicked, &r, [&r, c] {
      if (!r.byUser(c)) return;
      if (c->onClick) r.run(c->onClick);
    });
  }
  void syncLook(QWidget* w, const Control& c) const override {
    auto* b = static_cast<QPushButton*>(w);
    b->setText(qtext(c.caption));
    b->setDefault(c.defaultButton);
  }
};

// Check boxes and option buttons: a caption on the control's own colours.
class ToggleAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  void syncLook(QWidget* w, const Control& c) const override {
    static_cast<QAbstractButton*>(w)->setText(qtext(c.caption));
    QPalette pal = w->palette();
    setRole(pal, QPalette::WindowText, qc(c.foreColor));
    setRole(pal, QPalette::Window, qc(c.backColor));
    w->setPalette(pal);
    // The Window colour is painted only when the widget fills its own background; otherwise the
    // parent shows through.
    w->setAutoFillBackground(!c.transparent);
  }
};

// value 0, 1 or 2 (grey).
class CheckBoxAdapter : public ToggleAdapter {
 public:
  using ToggleAdapter::ToggleAdapter;
  QWidget* create(QtUi::Impl&, Control*, QWidget* parent, QWidget*&) const override {
    return new QCheckBox(parent);
  }
  void connect(QtUi::Impl& r, Control* c, QWidget* w) const override {
    auto* b = static_cast<QCheckBox*>(w);
    QObject::connect(b, &QCheckBox::clicked, &r, [&r, c, b] {
      if (!r.byUser(c)) return;
      // In a tristate box a click takes empty to grey and grey to checked, and isChecked is true
      // for both. Either way value becomes 1, never 2, and the next sync replaces a grey mark with
      // a full one.
      c->value = b->isChecked() ? 1 : 0;
      r.click(c);  // the value already set
    });
  }
  void sync(CtlView& cv, const Snap&, bool) const override {
    auto* b = static_cast<QCheckBox*>(cv.w.data());
    const int value = cv.c->value;
    const Qt::CheckState s = value == 0 ? Qt::Unchecked : value == 2 ? Qt::PartiallyChecked : Qt::Checked;
    if (s == Qt::PartiallyChecked) b->setTristate(true);
    if (b->checkState() != s) b->setCheckState(s);
  }
};

// value 0 or 1; the group (the options of one container) is kept by the data.
class OptionAdapter : public ToggleAdapter {
 public:
  using ToggleAdapter::ToggleAdapter;
  QWidget* create(QtUi::Impl&, Control*, QWidget* parent, QWidget*&) const override {
    auto* b = new QRadioButton(parent);
    // Qt would group by parent widget and uncheck siblings itself. With that off, clicking the
    // chosen option unchecks its widget, but value stays 1 and the next sync checks it again.
    b->setAutoExclusive(false);
    return b;
  }
  void connect(QtUi::Impl& r, Control* c, QWidget* w) const override {
    QObject::connect(static_cast<QRadioButton*>(w), &QRadioButton::clicked, &r, [&r, c] {
      if (!r.byUser(c)) return;
      for (Control* o : c->form().controls())
        if (o != c && o->kind == Kind::Option && o->container == c->container) o->value = 0;
      c->value = 1;
      r.click(c);  // the value already set
    });
  }
  void sync(CtlView& cv, const Snap&, bool) const override {
    auto* b = static_cast<QRadioButton*>(cv.w.data());
    const bool on = cv.c->value != 0;
    if (b->isChecked() != on) b->setChecked(on);
  }
};

}  // namespace

const ControlAdapter& buttonAdapter() {
  static const ButtonAdapter a({.doubleClicks = false, .pressedByReturn = true});
  return a;
}
const ControlAdapter& checkBoxAdapter() {
  static const CheckBoxAdapter a(ControlAdapter::Traits{});
  return a;
}
const ControlAdapter& optionAdapter() {
  static const OptionAdapter a(ControlAdapter::Traits{});
  return a;
}

}  // namespace zephyra::platform
