#pragma once
// The colours and the lettering that the panel painters share (the Editor's panel and the two
// patch panels), so that the windows look like one instrument.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QString>

namespace zephyra::platform::panel_style {

inline const QColor Face(44, 46, 51);         // the panel's face
inline const QColor FaceDark(30, 31, 35);     // recessed areas
inline const QColor Line(112, 116, 124);      // frames and separators
inline const QColor Legend(236, 232, 218);    // light legends
inline const QColor LegendDim(176, 174, 164); // position marks
inline const QColor Accent(232, 92, 40);      // the panel's orange-red stripe
inline const QColor Slot(8, 8, 9);

// The legends' font at a size in the panel's pixels, whatever the device's resolution.
inline QFont legendFont(QPainter& p, double px, bool bold = true, bool condensed = true) {
  QFont f(condensed ? QStringLiteral("DejaVu Sans Condensed") : QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setStretch(condensed ? QFont::Condensed : QFont::Unstretched);
  const double dpi = p.device() ? p.device()->logicalDpiY() : 96.0;
  f.setPointSizeF(px * 72.0 / (dpi > 0 ? dpi : 96.0));
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// A legend centred on (cx, cy); align: -1 right-aligned at cx, 0 centred, 1 left-aligned at cx.
inline void text(QPainter& p, double cx, double cy, const QString& s, double px, const QColor& c = Legend,
                 int align = 0, bool bold = true) {
  p.save();
  const QFont f = legendFont(p, px, bold);
  p.setFont(f);
  p.setPen(c);
  const QFontMetricsF fm(f);
  const double w = fm.horizontalAdvance(s);
  double x = cx - w / 2;
  if (align < 0) x = cx - w;
  if (align > 0) x = cx;
  p.drawText(QPointF(x, cy + (fm.ascent() - fm.descent()) / 2), s);
  p.restore();
}

}  // namespace zephyra::platform::panel_style
