/*
 * Paints the Sequencer window's small pictures from shapes and gradients and registers them with
 * the artwork store by name. Each painter first maps its own small grid onto the target rectangle
 * and then draws in grid units, so one set of coordinates serves any target size. The lamps share
 * one painter, whose index picks both the colour and whether the lamp is lit; the other pictures
 * ignore the index.
 */
#include "hosts/qt/artwork_sequencer.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "platform/pictures.h"
#include "hosts/qt/artwork.h"

namespace zephyra::platform {

namespace {

using pictures::SeqPic;

// The translation must come first, so that the offset counts in target units and not in grid
// units. A 14-unit grid in a target 28 wide scales by 2, which puts x = 12.5 at 25 from the left
// edge. Calls accumulate, so each painter makes just one.
void toGrid(QPainter& p, const QRectF& r, double w, double h) {
  p.translate(r.topLeft());
  p.scale(r.width() / w, r.height() / h);
}

// A square lamp of the matrix: a dark bezel with a lens that glows when lit.
void drawCellLamp(QPainter& p, const QRectF& r, const QColor& lit, bool on) {
  toGrid(p, r, 10, 10);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(8, 8, 8));
  p.drawRoundedRect(QRectF(0, 0, 10, 10), 1.2, 1.2);
  if (on) {
    // The centre sits up and left of the lens's middle, like a reflection. The far corner (9, 9)
    // is about 7.1 away, beyond the radius of 5.2, and keeps the darkest colour.
    QRadialGradient g(QPointF(4.2, 3.8), 5.2);
    g.setColorAt(0, lit.lighter(165));
    g.setColorAt(0.55, lit);
    g.setColorAt(1, lit.darker(160));
    p.setBrush(g);
  } else {
    QLinearGradient g(0, 1, 0, 9);
    g.setColorAt(0, QColor(46, 46, 48));
    g.setColorAt(1, QColor(18, 18, 20));
    p.setBrush(g);
  }
  p.drawRoundedRect(QRectF(1, 1, 8, 8), 0.9, 0.9);
  if (on) {
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawEllipse(QRectF(2.2, 1.9, 2.6, 1.8));
  }
}

// The black default is seen only on a lit lamp, because drawCellLamp ignores this colour for an
// unlit one.
QColor cellColour(int index) {
  switch (static_cast<SeqPic>(index)) {
    case SeqPic::Clock: return QColor(255, 44, 36);
    case SeqPic::Full: case SeqPic::LegendFull: return QColor(40, 230, 70);   // velocity 127
    case SeqPic::Half: case SeqPic::LegendHalf: return QColor(255, 212, 30);  // velocity 63
    default: return QColor(0, 0, 0);
  }
}

void drawNew(QPainter& p, const QRectF& r) {
  toGrid(p, r, 22, 7);
  QFont f;
  f.setPixelSize(7);
  f.setBold(true);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  p.setFont(f);
  p.setPen(QColor(24, 24, 26));
  // The rectangle's centre is at y = 3.4, just above the grid's 3.5.
  p.drawText(QRectF(0, -0.6, 22, 8), Qt::AlignCenter, QStringLiteral("NEW"));
}

void drawFolder(QPainter& p, const QRectF& r) {
  toGrid(p, r, 14, 14);
  p.setPen(QPen(QColor(96, 64, 8), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath back;
  back.moveTo(1.5, 3.0);
  back.lineTo(5.2, 3.0);
  back.lineTo(6.4, 4.3);
  back.lineTo(12.2, 4.3);
  back.lineTo(12.2, 11.5);
  back.lineTo(1.5, 11.5);
  back.closeSubpath();
  p.setBrush(QColor(214, 160, 40));
  p.drawPath(back);
  // The front shares the back's two lower corners and is painted second, so that it covers the
  // back's lower part.
  QPainterPath front;
  front.moveTo(1.5, 11.5);
  front.lineTo(3.3, 6.2);
  front.lineTo(13.2, 6.2);
  front.lineTo(12.2, 11.5);
  front.closeSubpath();
  QLinearGradient g(0, 6, 0, 11.5);
  g.setColorAt(0, QColor(255, 222, 110));
  g.setColorAt(1, QColor(236, 182, 52));
  p.setBrush(g);
  p.drawPath(front);
}

void drawDisk(QPainter& p, const QRectF& r) {
  toGrid(p, r, 14, 14);
  p.setPen(QPen(QColor(10, 16, 40), 0.8));
  QLinearGradient body(0, 1.5, 0, 12.5);
  body.setColorAt(0, QColor(80, 110, 200));
  body.setColorAt(1, QColor(34, 54, 130));
  p.setBrush(body);
  QPainterPath d;
  d.moveTo(1.5, 1.5);
  d.lineTo(11.0, 1.5);
  d.lineTo(12.5, 3.0);
  d.lineTo(12.5, 12.5);
  d.lineTo(1.5, 12.5);
  d.closeSubpath();
  p.drawPath(d);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 204, 212));
  p.drawRect(QRectF(4.0, 1.9, 5.6, 3.6));  // the shutter
  // The body's lower colour makes this look like a hole in the shutter.
  p.setBrush(QColor(34, 54, 130));
  p.drawRect(QRectF(7.4, 2.4, 1.3, 2.6));
  p.setBrush(QColor(246, 246, 240));
  p.drawRect(QRectF(3.2, 7.4, 7.6, 4.6));  // the label
  p.setPen(QPen(QColor(150, 150, 160), 0.5));
  p.drawLine(QPointF(4.2, 9.0), QPointF(9.8, 9.0));
  p.drawLine(QPointF(4.2, 10.6), QPointF(9.8, 10.6));
}

}  // namespace

void RegisterSequencerArtwork(Artwork& art) {
  art.registerPainter(pictures::SeqPics, [](QPainter& p, const QRectF& r, int i) {
    const auto s = static_cast<SeqPic>(i);
    // The lit test relies on the order of the enumerators: one inserted between Clock and
    // LegendFull would be drawn lit.
    drawCellLamp(p, r, cellColour(i), s >= SeqPic::Clock && s <= SeqPic::LegendFull);
  });
  art.registerPainter("Seq_Clr_Pic", [](QPainter& p, const QRectF& r, int) { drawNew(p, r); });
  art.registerPainter("Seq_Open_Pic", [](QPainter& p, const QRectF& r, int) { drawFolder(p, r); });
  art.registerPainter("Seq_Save_Pic", [](QPainter& p, const QRectF& r, int) { drawDisk(p, r); });
}

}  // namespace zephyra::platform
