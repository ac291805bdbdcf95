/*
 * Paints three small icons from vector shapes and registers them with Artwork by name. Each
 * painter first calls toGrid, then draws in 14 x 14 units, so the shapes stretch with the target
 * rectangle. The two folder icons share drawFolderShape and lay their own mark over it.
 */
#include "hosts/qt/artwork_file_dialogs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "hosts/qt/artwork.h"

namespace zephyra::platform {

namespace {

// Moving before scaling keeps the target's corner itself unscaled. The transform stays on the
// painter after the return: with a target 28 wide, grid x 7 lands 14 from its left edge.
void toGrid(QPainter& p, const QRectF& r) {
  p.translate(r.topLeft());
  p.scale(r.width() / 14.0, r.height() / 14.0);
}

// A yellow folder filling the lower part of the icon.
void drawFolderShape(QPainter& p) {
  p.setPen(QPen(QColor(90, 64, 10), 0.7));
  QPainterPath back;
  back.moveTo(1.0, 4.0);
  back.lineTo(5.0, 4.0);
  back.lineTo(6.2, 5.2);
  back.lineTo(12.8, 5.2);
  back.lineTo(12.8, 12.8);
  back.lineTo(1.0, 12.8);
  back.closeSubpath();
  p.setBrush(QColor(214, 160, 40));
  p.drawPath(back);
  // The gradient is in grid units and spans the front, which is painted last and leaves the back
  // showing only above 6.6.
  QLinearGradient g(0, 6.5, 0, 12.8);
  g.setColorAt(0, QColor(255, 224, 112));
  g.setColorAt(1, QColor(236, 182, 52));
  p.setBrush(g);
  p.drawRect(QRectF(1.0, 6.6, 11.8, 6.2));
}

void drawUp(QPainter& p, const QRectF& r) {
  toGrid(p, r);
  drawFolderShape(p);
  // An arrow pointing up out of the folder.
  QPainterPath a;
  a.moveTo(7.0, 0.6);
  a.lineTo(11.0, 4.8);
  a.lineTo(8.5, 4.8);
  a.lineTo(8.5, 10.5);
  a.lineTo(5.5, 10.5);
  a.lineTo(5.5, 4.8);
  a.lineTo(3.0, 4.8);
  a.closeSubpath();
  p.setPen(QPen(QColor(0, 40, 0), 0.6));
  p.setBrush(QColor(40, 170, 60));
  p.drawPath(a);
}

void drawNewFolder(QPainter& p, const QRectF& r) {
  toGrid(p, r);
  drawFolderShape(p);
  // A small sparkle at the top right: something new.
  p.setPen(QPen(QColor(200, 30, 30), 1.3, Qt::SolidLine, Qt::RoundCap));
  // The lower arm ends at 3.0 + 2.2 = 5.2, the folder's top edge.
  const QPointF c(10.4, 3.0);
  p.drawLine(c + QPointF(-2.2, 0), c + QPointF(2.2, 0));
  p.drawLine(c + QPointF(0, -2.2), c + QPointF(0, 2.2));
  p.setPen(QPen(QColor(200, 30, 30), 0.9, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c + QPointF(-1.5, -1.5), c + QPointF(1.5, 1.5));
  p.drawLine(c + QPointF(-1.5, 1.5), c + QPointF(1.5, -1.5));
}

void drawDelete(QPainter& p, const QRectF& r) {
  toGrid(p, r);
  p.setPen(QPen(QColor(90, 0, 0), 3.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3.0, 3.0), QPointF(11.0, 11.0));
  p.drawLine(QPointF(11.0, 3.0), QPointF(3.0, 11.0));
  // Narrower red strokes over the dark ones leave a rim of (3.2 - 2.0) / 2 = 0.6 on each side.
  p.setPen(QPen(QColor(222, 40, 40), 2.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3.0, 3.0), QPointF(11.0, 11.0));
  p.drawLine(QPointF(11.0, 3.0), QPointF(3.0, 11.0));
}

}  // namespace

void RegisterFileDialogArtwork(Artwork& art) {
  art.registerPainter("FD_Updir", [](QPainter& p, const QRectF& r, int) { drawUp(p, r); });
  art.registerPainter("FD_Newdir", [](QPainter& p, const QRectF& r, int) { drawNewFolder(p, r); });
  art.registerPainter("FD_Delete", [](QPainter& p, const QRectF& r, int) { drawDelete(p, r); });
}

}  // namespace zephyra::platform
