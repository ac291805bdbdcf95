#pragma once
// The colours, the lettering and the panel parts that the panel painters share (the Editor's
// panel, the two patch panels and the help's pictures), so that the windows look like one
// instrument.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <QString>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zephyra::platform::panel_style {

inline const QColor Face(44, 46, 51);         // the panel's face
inline const QColor FaceDark(30, 31, 35);     // recessed areas
inline const QColor Line(112, 116, 124);      // frames and separators
inline const QColor Legend(236, 232, 218);    // light legends
inline const QColor LegendDim(176, 174, 164); // position marks
inline const QColor Accent(232, 92, 40);      // the panel's orange-red stripe
inline const QColor Slot(8, 8, 9);

inline const double Pi = 4.0 * std::atan(1.0);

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

// Raised lettering (a text as a path): filled with the legends' light gradient, from its lightest
// at top to bottom.
inline void fillLettering(QPainter& p, const QPainterPath& word, double top, double bottom) {
  QLinearGradient g(0, top, 0, bottom);
  g.setColorAt(0, QColor(255, 244, 226));
  g.setColorAt(1, QColor(214, 206, 188));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPath(word);
}

// A section's title in an inverted tab: dark lettering in font f on a light tab.
inline void titleTab(QPainter& p, const QRectF& tab, const QFont& f, const QString& title) {
  p.setPen(Qt::NoPen);
  p.setBrush(Legend);
  p.drawRoundedRect(tab, 2, 2);
  p.setFont(f);
  p.setPen(QColor(24, 24, 28));
  p.drawText(tab, Qt::AlignCenter, title);
}

// A screw of the panel's frame at (x, y): a shaded head of the given radius and its slot, drawn
// with the pen slotPen from (x - slot.x, y + slot.y) to (x + slot.x, y - slot.y).
inline void screw(QPainter& p, double x, double y, double radius, double slotPen, QPointF slot) {
  QRadialGradient g(QPointF(x - 1, y - 1), 4);
  g.setColorAt(0, QColor(190, 192, 196));
  g.setColorAt(1, QColor(70, 72, 76));
  p.setPen(QPen(QColor(10, 10, 12), 0.6));
  p.setBrush(g);
  p.drawEllipse(QPointF(x, y), radius, radius);
  p.setPen(QPen(QColor(30, 30, 34), slotPen));
  p.drawLine(QPointF(x - slot.x(), y + slot.y()), QPointF(x + slot.x(), y - slot.y()));
}

// The face, a dark and faintly brushed metal, with its bevelled edge, in a w x h grid.
inline void drawFace(QPainter& p, double w, double h) {
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, Face.lighter(118));
  g.setColorAt(0.5, Face);
  g.setColorAt(1, Face.darker(112));
  p.fillRect(QRectF(0, 0, w, h), g);
  p.setPen(QPen(QColor(255, 255, 255, 7), 1));
  for (int y = 0; y < h; y += 2) p.drawLine(QPointF(0, y + 0.5), QPointF(w, y + 0.5));
  p.setPen(QPen(QColor(120, 124, 132), 1));
  p.drawLine(QPointF(0.5, 0.5), QPointF(w - 0.5, 0.5));
  p.drawLine(QPointF(0.5, 0.5), QPointF(0.5, h - 0.5));
  p.setPen(QPen(QColor(10, 10, 12), 1));
  p.drawLine(QPointF(0.5, h - 0.5), QPointF(w - 0.5, h - 0.5));
  p.drawLine(QPointF(w - 0.5, 0.5), QPointF(w - 0.5, h - 0.5));
}

// A lever's slot in a recessed plate for positions whose handle tops are `tops`; marks at each
// position, on the side of the lever's pointer.
inline void leverSlot(QPainter& p, double left, std::initializer_list<double> tops, bool marksRight = true) {
  const double cx = left + 8;
  double lo = 1e9, hi = -1e9;
  for (double t : tops) {
    lo = std::min(lo, t + 8);
    hi = std::max(hi, t + 8);
  }
  p.save();
  p.setPen(QPen(Legend, 0.9));
  for (double t : tops) {
    const double y = t + 8;
    if (marksRight) p.drawLine(QPointF(cx + 8.5, y), QPointF(cx + 11, y));
    else p.drawLine(QPointF(cx - 8.5, y), QPointF(cx - 11, y));
  }
  p.setPen(QPen(QColor(20, 20, 22), 0.7));
  p.setBrush(FaceDark);
  p.drawRoundedRect(QRectF(cx - 7.5, lo - 9.5, 15, hi - lo + 19), 2.5, 2.5);
  p.setPen(Qt::NoPen);
  p.setBrush(Slot);
  p.drawRoundedRect(QRectF(cx - 1.8, lo - 6, 3.6, hi - lo + 12), 1.8, 1.8);
  p.restore();
}

}  // namespace zephyra::platform::panel_style
