#include "hosts/qt/artwork_help.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "hosts/qt/artwork.h"
#include "hosts/qt/artwork_panel_style.h"
#include "platform/pictures.h"

namespace zephyra::platform {

namespace {

using namespace panel_style;
using namespace pictures::help_panel;
using pictures::HelpLogoPicture;
using pictures::HelpPanelPicture;

// The panel's face as a vertical gradient over a height, lighter at the top.
QLinearGradient faceGradient(double height, int lighter, int darker) {
  QLinearGradient g(0, 0, 0, height);
  g.setColorAt(0, Face.lighter(lighter));
  g.setColorAt(1, Face.darker(darker));
  return g;
}

void slot(QPainter& p, double cx, double y1, double y2) {
  p.setPen(QPen(QColor(70, 72, 78), 0.6));
  p.setBrush(Slot);
  p.drawRoundedRect(QRectF(cx - 1.6, y1 - 1.6, 3.2, y2 - y1 + 3.2), 1.6, 1.6);
}

// The demonstration panel, drawn in the pixels of Picture4 (the elements sit at fixed pixels).
void drawPanel(QPainter& p, const QRectF& r) {
  p.save();
  p.translate(r.topLeft());
  const double w = r.width(), h = r.height();
  p.fillRect(QRectF(0, 0, w, h), faceGradient(h, 112, 115));
  p.setPen(QPen(Line, 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));

  // Slider: its handle's centre travels from 93 (0) to 13 (127).
  const double sx = SliderLeft + 8;
  slot(p, sx, SliderBase - 80 + 8, SliderBase + 8);
  p.setPen(QPen(LegendDim, 0.7));
  for (int i = 0; i <= 10; ++i) {
    const double y = SliderBase + 8 - i * 8.0;
    p.drawLine(QPointF(sx + 5, y), QPointF(sx + (i % 5 == 0 ? 9 : 7), y));
  }
  text(p, sx + 11, SliderBase - 80 + 8, QStringLiteral("10"), 5.5, LegendDim, 1);
  text(p, sx + 11, SliderBase + 8, QStringLiteral("0"), 5.5, LegendDim, 1);

  // Position switch: four positions 10 pixels apart.
  const double px = PosSwLeft + 8;
  slot(p, px, PosSwBottom - 30 + 8, PosSwBottom + 8);
  for (int i = 0; i < 4; ++i)
    text(p, px + 12, PosSwBottom - 30 + 8 + 10 * i, QString::number(i + 1), 5.5, LegendDim);
  text(p, px + 4, PosSwBottom + 22, QStringLiteral("POSITION"), 6.0);

  // Tune knob: marks at -12, -6, 0, +6, +12 semitones.
  const QPointF c(TuneLeft + 12, TuneTop + 12);
  for (int s = -12; s <= 12; s += 6) {
    const double t = (90.0 + 12.0 * s) * Pi / 180.0;
    const QPointF d(-std::cos(t), -std::sin(t));
    p.setPen(QPen(s == 0 ? Legend : LegendDim, s == 0 ? 1.2 : 0.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + d * 13.5, c + d * 16.0);
  }
  text(p, c.x(), TuneTop + 34, QStringLiteral("TUNE"), 6.0);

  // Lever: off below, on above.
  const double lx = SwitchLeft + 8;
  slot(p, lx, SwitchBottom - 10 + 8, SwitchBottom + 8);
  text(p, lx + 11, SwitchBottom - 10 + 8, QStringLiteral("ON"), 5.5, LegendDim, 1);
  text(p, lx + 11, SwitchBottom + 8, QStringLiteral("OFF"), 5.5, LegendDim, 1);
  text(p, lx + 4, SwitchBottom + 22, QStringLiteral("LEVER"), 6.0);

  // Lamp group with its letters.
  p.setPen(QPen(Accent, 1.0));
  p.drawLine(QPointF(LedLeft0 - 6, LedTop - 9), QPointF(w - 8, LedTop - 9));
  for (int i = 0; i < 4; ++i)
    text(p, LedLeft0 + i * LedStep + 7, LedTop + 22, QString(QChar('A' + i)), 6.0, LegendDim);
  p.restore();
}

// The about page's logo: the program's name on a small panel, with the panel's stripe.
void drawLogo(QPainter& p, const QRectF& r) {
  p.save();
  p.translate(r.topLeft());
  const double w = r.width(), h = r.height();
  p.setPen(QPen(QColor(20, 20, 22), 1.0));
  p.setBrush(faceGradient(h, 125, 120));
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 5, 5);

  QFont f = legendFont(p, h * 0.52, true, false);
  f.setItalic(true);
  QPainterPath word;
  word.addText(0, 0, f, QStringLiteral("Zephyra"));
  const QRectF b = word.boundingRect();
  word.translate((w - b.width()) / 2 - b.left(), h * 0.4 - b.center().y());
  fillLettering(p, word, h * 0.15, h * 0.7);

  // A sweep under the name, in the panel's accent colour.
  QPainterPath wave;
  const double y0 = h * 0.76, x0 = w * 0.12, len = w * 0.76;
  wave.moveTo(x0, y0);
  for (int i = 0; i <= 120; ++i) {
    const double u = i / 120.0;
    wave.lineTo(x0 + len * u, y0 - h * 0.06 * std::sin(u * 4 * 2 * Pi) * (1 - u * 0.8));
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Accent, 1.4, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(wave);
  text(p, w / 2, h * 0.9, QStringLiteral("JX-8P  \u00b7  MKS-70  EDITOR & LIBRARIAN"), h * 0.12, LegendDim);
  p.restore();
}

}  // namespace

void RegisterHelpArtwork(Artwork& art) {
  art.registerPainter(HelpPanelPicture, [](QPainter& p, const QRectF& r, int) { drawPanel(p, r); });
  art.registerPainter(HelpLogoPicture, [](QPainter& p, const QRectF& r, int) { drawLogo(p, r); });
}

}  // namespace zephyra::platform
