/*
 * Holds what the adapters share: conversions from the data's colours, strings, alignment and fonts
 * to Qt's, the default adapter behaviour, the palette helpers, and the choice of an adapter by
 * kind. A kind overrides only the steps in which it differs from the defaults.
 */
#include "hosts/qt/qt_ui_controls.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>
#include <algorithm>

namespace zephyra::platform {

using ui::Control;
using ui::Kind;

QColor qc(const ui::Color& c) { return QColor(c.r, c.g, c.b); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

QString qtext(const std::string& s) {
  QString t = QString::fromStdString(s);
  // Pairs go first: replacing single \r first would turn "a\r\nb" into "a\n\nb", with an extra
  // line.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return t;
}

Qt::Alignment hAlign(int a) {
  switch (a) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

QFont fontFor(const Control& c, double s) {
  QFont f(qs(c.fontName.empty() ? QtUi::defaultFontFamily() : c.fontName));
  f.setStyleHint(QFont::SansSerif);
  // An unset or negative size counts as 8.25 points, so a form scale of 2 gives 16.5.
  f.setPointSizeF((c.fontSize > 0 ? c.fontSize : 8.25) * s);
  f.setBold(c.fontBold);
  return f;
}

std::string QtUi::defaultFontFamily() {
  // Worked out once, by the first call, and kept for the whole run. A first call before the
  // application object exists settles on "Sans Serif", since the font database cannot be asked
  // yet.
  static const std::string family = [] {
    if (!QCoreApplication::instance()) return std::string("Sans Serif");
    const QStringList have = QFontDatabase::families();
    // In order of preference: the first installed family wins, and Qt's default is used when none
    // is there.
    for (const char* name : {"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"})
      if (have.contains(QString::fromLatin1(name))) return std::string(name);
    return QFont().defaultFamily().toStdString();
  }();
  return family;
}

// ---- what most kinds do ----------------------------------------------------------------------

void ControlAdapter::connect(QtUi::Impl&, Control*, QWidget*) const {}

void ControlAdapter::place(QWidget* w, const Control& c, double s) const {
  w->setGeometry(scaledBox(c.left, c.top, std::max(0, c.width), std::max(0, c.height), s));
}

// Painted kinds draw straight from the data, so a repaint is enough to show a new look.
void ControlAdapter::syncLook(QWidget* w, const Control&) const { w->update(); }

void ControlAdapter::sync(CtlView&, const Snap&, bool) const {}

void setRole(QPalette& pal, QPalette::ColorRole role, const QColor& col) {
  // The Disabled group is left alone, so a disabled widget keeps the style's colours unless
  // setDisabledColors changes them.
  pal.setColor(QPalette::Active, role, col);
  pal.setColor(QPalette::Inactive, role, col);
}

namespace {
void setDisabledColors(QPalette& pal, const Control& c) {
  const QColor back = qc(c.backColor), fore = qc(c.foreColor);
  // Halfway between text and background, per channel: white text (255) on black (0) gives 127.
  const QColor dim((fore.red() + back.red()) / 2, (fore.green() + back.green()) / 2, (fore.blue() + back.blue()) / 2);
  pal.setColor(QPalette::Disabled, QPalette::Base, back);
  pal.setColor(QPalette::Disabled, QPalette::Text, dim);
}
}  // namespace

void setBoxColors(QWidget* w, const Control& c, bool dimDisabled) {
  QPalette pal = w->palette();
  setRole(pal, QPalette::Base, qc(c.backColor));
  setRole(pal, QPalette::Text, qc(c.foreColor));
  if (dimDisabled) setDisabledColors(pal, c);
  w->setPalette(pal);
}

// ---- the adapter of each kind ------------------------------------------------------------------

const ControlAdapter& adapterFor(Kind k) {
  // Without a default case, a compiler that checks enum switches can report a kind that has no
  // line here.
  switch (k) {
    case Kind::Picture: return pictureAdapter();
    case Kind::Image: return imageAdapter();
    case Kind::Label: return labelAdapter();
    case Kind::TextBox: return textBoxAdapter();
    case Kind::Button: return buttonAdapter();
    case Kind::CheckBox: return checkBoxAdapter();
    case Kind::Option: return optionAdapter();
    case Kind::Combo: return comboAdapter();
    case Kind::DriveList: return driveListAdapter();
    case Kind::List:
    case Kind::DirList:
    case Kind::FileList: return listAdapter();
    case Kind::HScroll: return hScrollAdapter();
    case Kind::VScroll: return vScrollAdapter();
    case Kind::Shape: return shapeAdapter();
    case Kind::Line: return lineAdapter();
    case Kind::Frame: return frameAdapter();
  }
  return pictureAdapter();  // not reached: every kind has its adapter
}

}  // namespace zephyra::platform
