#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>

#include "hosts/qt/artwork.h"
#include "hosts/qt/artwork_patch.h"

// The oscillator's background: the grey tool-window face with engraved frames around the three
// scroll bars, the curve display and the curve selection, and the window's cyan captions. Drawn
// in the window's own 394 x 192 pixel grid.
namespace zephyra::platform {

namespace {

const QColor Grey(128, 128, 128);
const QColor Cyan(0, 255, 255);
const QColor Light(188, 188, 188);
const QColor Dark(72, 72, 72);

QFont captionFont(QPainter& p, double px, bool bold = false) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  const double dpi = p.device() ? p.device()->logicalDpiY() : 96.0;
  f.setPointSizeF(px * 72.0 / (dpi > 0 ? dpi : 96.0));
  f.setBold(bold);
  return f;
}

// A caption with its left edge at x, centred on y.
void caption(QPainter& p, double x, double y, const QString& s, double px = 10.0, bool bold = false) {
  p.save();
  const QFont f = captionFont(p, px, bold);
  const QFontMetricsF fm(f);
  p.setFont(f);
  p.setPen(Cyan);
  p.drawText(QPointF(x, y + (fm.ascent() - fm.descent()) / 2), s);
  p.restore();
}

// A caption turned to read upwards, centred on (cx, cy).
void upright(QPainter& p, double cx, double cy, const QString& s, double px = 8.6) {
  p.save();
  const QFont f = captionFont(p, px, true);
  const QFontMetricsF fm(f);
  p.setFont(f);
  p.setPen(Cyan);
  p.translate(cx, cy);
  p.rotate(-90);
  p.drawText(QPointF(-fm.horizontalAdvance(s) / 2, (fm.ascent() - fm.descent()) / 2), s);
  p.restore();
}

// An engraved frame: a dark line with a light one beside it.
void engraved(QPainter& p, const QRectF& r) {
  p.save();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Dark, 1));
  p.drawRect(r);
  p.setPen(QPen(Light, 1));
  p.drawRect(r.translated(1, 1));
  p.restore();
}

// A recess around a control: dark above and left, light below and right.
void recess(QPainter& p, const QRectF& r) {
  p.save();
  p.setPen(QPen(Dark, 1));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(QPen(Light, 1));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  p.restore();
}

void drawOscPanel(QPainter& p, const QRectF& target) {
  constexpr double W = 394, H = 192;
  p.save();
  p.translate(target.topLeft());
  p.scale(target.width() / W, target.height() / H);
  p.setClipRect(QRectF(0, 0, W, H));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRectF(0, 0, W, H), Grey);

  // The three scroll bars with their captions.
  engraved(p, QRectF(2.5, 2.5, 89, 156));
  caption(p, 26.5, 64, QStringLiteral("\u2191"), 10.0, true);
  caption(p, 26.5, 78, QStringLiteral("\u2193"), 10.0, true);
  upright(p, 58.5, 72, QStringLiteral("AMPLITUDE"));
  upright(p, 87.5, 72, QStringLiteral("TIME"));
  for (double x : {8.5, 36.5, 65.5}) recess(p, QRectF(x, 21.5, 16, 101));

  // The curve display and its buttons.
  recess(p, QRectF(94.5, 1.5, 134, 134));
  engraved(p, QRectF(126.5, 136.5, 66, 24));

  // The value, the destination, invert and the ten curves.
  engraved(p, QRectF(229.5, 2.5, 161, 156));
  caption(p, 234, 10.5, QStringLiteral("Actual value"));
  recess(p, QRectF(303.5, 2.5, 35, 16));
  caption(p, 252, 59, QStringLiteral("Invert the curve"));
  p.save();
  p.setPen(QPen(Dark, 1));
  p.drawLine(QPointF(234, 70.5), QPointF(386, 70.5));
  p.setPen(QPen(Light, 1));
  p.drawLine(QPointF(234, 71.5), QPointF(386, 71.5));
  p.restore();
  static const char* const names[] = {"Sawtooth 1", "Sawtooth 2", "Square", "Triangle", "Sine 1",
                                      "Sine 2",     "Pulse",      "Pulses", "Custom",   "Random"};
  for (int i = 0; i < 10; ++i) {
    const double left = i % 2 == 0 ? 234 : 311;
    const double top = 74 + 16 * (i / 2);
    caption(p, left + 18, top + 7, QString::fromLatin1(names[i]));
  }

  // A small curve as the window's mark in the free band below.
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(Cyan.darker(150), 1.2));
  QPointF prev;
  for (int i = 0; i <= 120; ++i) {
    const QPointF pt(8 + i * 3.2, 176 - 8 * std::sin(i / 120.0 * 4 * 3.14159265358979));
    if (i > 0) p.drawLine(prev, pt);
    prev = pt;
  }
  p.restore();
}

}  // namespace

void RegisterOscillatorArtwork(Artwork& art) {
  art.registerPainter("Osc_Panel", [](QPainter& p, const QRectF& r, int) { drawOscPanel(p, r); });
}

}  // namespace zephyra::platform
