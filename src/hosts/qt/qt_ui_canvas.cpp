#include "hosts/qt/qt_ui_canvas.h"

#include <QBackingStore>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hosts/qt/artwork.h"
#include "hosts/qt/qt_ui_controls.h"

namespace zephyra::platform {

using ui::Control;
using ui::Kind;

QRect Canvas::area() const {
  if (!c) return rect();
  return QRect(0, 0, std::max(0, c->width), std::max(0, c->height));
}

// The painter works in the form's units: a zoomed control is painted as at 100 % and scaled
// (vector artwork, outline fonts), so that it is as crisp at 200 % as at 100 %.
void Canvas::paintEvent(QPaintEvent*) {
  if (!c) return;
  QPainter p(this);
  const double s = ui_->scaleOf(c->form());
  if (s != 1.0) {
    // Exactly onto the widget, whose edges were rounded to whole pixels.
    const QRect a = area();
    const bool line = c->kind == Kind::Line;
    p.scale(!line && a.width() > 0 ? width() / double(a.width()) : s,
            !line && a.height() > 0 ? height() / double(a.height()) : s);
  }
  p.setFont(fontFor(*c));
  adapter_->paint(p, *this);
}

namespace {

quint64 nextSerial() {
  static quint64 n = 0;
  return ++n;
}

// A scale at which a widget's edges fall on device pixels.
bool wholeScale(qreal scale) { return scale >= 1 && std::abs(scale - std::round(scale)) < 1e-9; }

// The visible widgets among w's siblings that overlap it: whether one lies below it, and (when
// above is given) the part of the window covered by those above it.
bool overlapBelow(const QWidget* w, QRegion* above) {
  const QWidget* parent = w->parentWidget();
  if (!parent) return false;
  const QRect g = w->geometry();
  bool below = true, found = false;
  for (const QObject* o : parent->children()) {
    if (o == w) {
      if (!above) return false;
      below = false;
      continue;
    }
    if (!o->isWidgetType()) continue;
    const auto* s = static_cast<const QWidget*>(o);
    if (s->isHidden() || s->isWindow() || !s->geometry().intersects(g)) continue;
    if (below) {
      found = true;
      if (!above) return true;
    } else {
      *above += QRect(s->mapTo(w->window(), QPoint(0, 0)), s->size());
    }
  }
  return found;
}

}  // namespace

const QImage* Canvas::composed(qreal scale, QImage::Format format, quint64& serial, bool belowChecked) {
  if (!c || (adapter_ != &pictureAdapter() && adapter_ != &imageAdapter())) return nullptr;
  if (!c->transparent || c->border || !c->drawing.empty() || c->picture.empty() || !wholeScale(scale)) return nullptr;
  // What lies beneath: the container alone (its own picture), nothing of a sibling.
  if (!belowChecked && overlapBelow(this, nullptr)) return nullptr;
  quint64 underSerial = 0;
  const QImage* under = nullptr;
  QWidget* parent = parentWidget();
  if (auto* client = dynamic_cast<FormClient*>(parent)) {
    under = client->backdrop(scale, underSerial);
  } else if (auto* body = dynamic_cast<Canvas*>(parent)) {
    under = body->composed(scale, format, underSerial, false);
  }
  if (!under) return nullptr;
  const QRect g = geometry();
  const double zoom = ui_->scaleOf(c->form());
  for (const Look& l : looks_)
    if (l.picture == c->picture && l.geometry == g && l.scale == scale && l.zoom == zoom && l.format == format &&
        l.under == underSerial) {
      serial = l.serial;
      return &l.image;
    }
  const int k = static_cast<int>(std::round(scale));
  const QRect source(g.topLeft() * k, g.size() * k);
  if (!QRect(QPoint(0, 0), under->size()).contains(source)) return nullptr;
  // The container's pixels in the backing store's format, then the element painted over them
  // exactly as a repaint paints it: by Qt's own paint of the widget (without its children), at
  // its place in the window (the rasterised edges of the artwork depend on where it lies).
  const QPoint origin = mapTo(window(), QPoint(0, 0));
  const QRect at(origin * k, g.size() * k);
  QImage canvas(at.right() + 1, at.bottom() + 1, format);
  canvas.setDevicePixelRatio(scale);
  const QImage beneath = under->copy(source).convertToFormat(format);
  for (int y = 0; y < at.height(); ++y)
    std::memcpy(canvas.scanLine(at.top() + y) + 4 * at.left(), beneath.constScanLine(y),
                static_cast<std::size_t>(4 * at.width()));
  render(&canvas, origin, QRegion(), QWidget::RenderFlags());
  QImage img = canvas.copy(at);
  img.setDevicePixelRatio(scale);
  if (looks_.size() >= 3) looks_.erase(looks_.begin());
  looks_.push_back({c->picture, g, scale, zoom, format, underSerial, nextSerial(), std::move(img)});
  ++lookDraws_;
  serial = looks_.back().serial;
  return &looks_.back().image;
}

bool Canvas::showPictureNow() {
  // A platform whose backing store is an image in memory that is put on the screen as it is.
  static const QString platform = QGuiApplication::platformName();
  static const bool onX = platform == QLatin1String("xcb");
  static const bool plainStore = onX || platform == QLatin1String("offscreen");
  if (!plainStore || !c || !isVisible()) return false;
  QWidget* top = window();
  QWindow* handle = top->windowHandle();
  QBackingStore* store = top->backingStore();
  if (!handle || !handle->isExposed() || !store || top->windowState().testFlag(Qt::WindowMinimized)) return false;
  // Elements inside it are painted over it: they would have to be painted again.
  for (const QObject* o : children())
    if (o->isWidgetType() && !static_cast<const QWidget*>(o)->isHidden() &&
        !static_cast<const QWidget*>(o)->isWindow())
      return false;
  QPaintDevice* device = store->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  const auto* target = static_cast<const QImage*>(device);
  if (target->depth() != 32) return false;
  const qreal scale = target->devicePixelRatio();

  // Where it is seen in the window: inside every container, not under what lies above it.
  const QPoint origin = mapTo(top, QPoint(0, 0));
  QRegion seen(QRect(origin, size())), above;
  if (overlapBelow(this, &above)) return false;
  quint64 serial = 0;
  const QImage* look = composed(scale, target->format(), serial, true);
  if (!look) return false;
  for (const QWidget* w = parentWidget(); w && w != top; w = w->parentWidget()) {
    seen &= QRect(w->mapTo(top, QPoint(0, 0)), w->size());
    overlapBelow(w, &above);
  }
  seen -= above;
  seen &= QRect(QPoint(0, 0), top->size());
  if (seen.isEmpty()) return true;

  // On X, beginPaint waits for the server to have read the shared-memory image of a region it
  // was last given (a round trip, every tick, as the rectangle is always the same one); the
  // copy goes into that image without it. A put of that region still pending can then only
  // show these pixels (the ones the next put shows) a moment sooner.
  if (!onX) store->beginPaint(seen);
  device = store->paintDevice();
  auto* image = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
  const int k = static_cast<int>(std::round(scale));
  const bool fits = image && image->format() == look->format() && image->devicePixelRatio() == scale &&
                    QRect(QPoint(0, 0), image->size()).contains(QRect(origin * k, look->size()));
  if (fits) {
    for (const QRect& r : seen) {
      const QRect d(r.topLeft() * k, r.size() * k);
      const QPoint from = d.topLeft() - origin * k;
      for (int y = 0; y < d.height(); ++y)
        std::memcpy(image->scanLine(d.top() + y) + 4 * d.left(), look->constScanLine(from.y() + y) + 4 * from.x(),
                    static_cast<std::size_t>(4 * d.width()));
    }
  }
  if (!onX) store->endPaint();
  if (!fits) return false;
  store->flush(seen, handle);
  return true;
}

void Canvas::mousePressEvent(QMouseEvent* e) { e->accept(); }
void Canvas::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void Canvas::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
void Canvas::mouseMoveEvent(QMouseEvent* e) { e->accept(); }
void Canvas::keyPressEvent(QKeyEvent* e) { e->accept(); }
void Canvas::keyReleaseEvent(QKeyEvent* e) { e->accept(); }

namespace {

// A picture of the store at its size there; at the given size when the store does not know it.
void drawStoredPicture(QPainter& p, const ui::Ui& ui, const ui::PictureRef& pic, const QSizeF& fallback) {
  const auto info = ui.pictures.find(pic);
  const QSizeF size = info ? QSizeF(info->width, info->height) : fallback;
  Artwork::instance().draw(p, QRectF(QPointF(0, 0), size), pic);
}

}  // namespace

const QImage* FormClient::backdrop(qreal scale, quint64& serial) {
  if (!form || form->picture.empty()) return nullptr;
  const auto info = ui_->pictures.find(form->picture);
  const QSize pictureSize = info ? QSize(info->width, info->height) : QSize(form->width, form->height);
  // The zoom of a panel window scales the artwork (vector: crisp at every zoom).
  const double zoom = ui_->scaleOf(*form);
  const BackdropKey key{form->picture, form->backColor, size(), pictureSize, scale, zoom};
  if (backdrop_.isNull() || !(key == backdropKey_)) {
    QImage img(QSize(static_cast<int>(std::ceil(width() * scale)), static_cast<int>(std::ceil(height() * scale))),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(qc(form->backColor));
    {
      QPainter ip(&img);
      if (zoom != 1.0) ip.scale(zoom, zoom);
      Artwork::instance().takeTexts(ui_->pictures);  // the legends the window's artwork prints
      Artwork::instance().draw(ip, QRectF(QPointF(0, 0), QSizeF(pictureSize)), form->picture);
    }
    backdrop_ = std::move(img);
    backdropKey_ = key;
    backdropSerial_ = nextSerial();
    ++backdropDraws_;
  }
  serial = backdropSerial_;
  return &backdrop_;
}

void FormClient::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  if (!form) {
    p.fillRect(e->rect(), palette().window());
    return;
  }
  if (form->picture.empty()) {
    p.fillRect(e->rect(), qc(form->backColor));
    return;
  }
  // The scale of the device painted on (a PNG render paints at its own).
  const QTransform t = p.deviceTransform();
  const qreal scale = t.isScaling() || t.isRotating() ? std::sqrt(t.m11() * t.m11() + t.m12() * t.m12()) : 1.0;
  quint64 serial = 0;
  const QImage* img = backdrop(scale, serial);
  p.drawImage(QRectF(e->rect()), *img, QRectF(QPointF(e->rect().topLeft()) * scale, QSizeF(e->rect().size()) * scale));
}
void FormClient::mousePressEvent(QMouseEvent* e) { e->accept(); }
void FormClient::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void FormClient::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

namespace {

// A one-unit frame just inside r (form units). At 100 % the pen covers the outermost pixels; on
// a scaled painter the frame is drawn half a unit in, so that the thicker pen stays inside too.
void drawFrame(QPainter& p, const QRect& r) {
  if (p.transform().isIdentity())
    p.drawRect(r.adjusted(0, 0, -1, -1));
  else
    p.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
}

void paintBorder(QPainter& p, const Canvas& w) {
  if (!w.c->border) return;
  p.setPen(qc(w.c->borderColor));
  p.setBrush(Qt::NoBrush);
  drawFrame(p, w.area());
}

// The caption's colour: dimmed while the control is disabled.
QColor captionColor(const Canvas& w) {
  QColor fg = qc(w.c->foreColor);
  if (!w.isEnabled()) fg.setAlpha(110);
  return fg;
}

void paintOp(QPainter& p, const ui::Ui& ui, const ui::DrawOp& op) {
  const QColor col = qc(op.color);
  const QRect box(QPoint(std::min(op.x1, op.x2), std::min(op.y1, op.y2)),
                  QPoint(std::max(op.x1, op.x2), std::max(op.y1, op.y2)));
  p.save();
  p.setPen(QPen(col, std::max(1, op.width)));
  p.setBrush(Qt::NoBrush);
  switch (op.type) {
    case ui::DrawOp::Type::Line: p.drawLine(op.x1, op.y1, op.x2, op.y2); break;
    case ui::DrawOp::Type::Rect: p.drawRect(box); break;
    case ui::DrawOp::Type::FillRect: p.fillRect(box, col); break;
    case ui::DrawOp::Type::Ellipse:
      p.setRenderHint(QPainter::Antialiasing, true);
      p.drawEllipse(box);
      break;
    case ui::DrawOp::Type::FillEllipse:
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setBrush(col);
      p.drawEllipse(box);
      break;
    case ui::DrawOp::Type::Text: {
      const QFontMetrics fm(p.font());
      p.drawText(QPoint(op.x1, op.y1 + fm.ascent()), qtext(op.text));
      break;
    }
    case ui::DrawOp::Type::Picture: {
      // A picture with its own box (x2, y2 beyond x1, y1) is drawn into it, scaled; otherwise
      // at its size in the picture store.
      if (op.x2 > op.x1 && op.y2 > op.y1) {
        Artwork::instance().draw(p, QRectF(op.x1, op.y1, op.x2 - op.x1, op.y2 - op.y1), op.picture);
        break;
      }
      const auto info = ui.pictures.find(op.picture);
      if (info) Artwork::instance().draw(p, QRectF(op.x1, op.y1, info->width, info->height), op.picture);
      break;
    }
  }
  p.restore();
}

// The painted kinds share their widget; each paints it its own way.
class PaintedAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* create(QtUi::Impl& r, Control* c, QWidget* parent, QWidget*&) const override {
    return new Canvas(r.ui, c, this, parent);
  }
};

// Picture box: its picture, its drawing, its border; takes the focus.
class PictureAdapter : public PaintedAdapter {
 public:
  using PaintedAdapter::PaintedAdapter;
  void paint(QPainter& p, Canvas& w) const override {
    const Control& c = *w.c;
    if (!c.transparent) p.fillRect(w.area(), qc(c.backColor));
    if (!c.picture.empty()) drawStoredPicture(p, *w.ui_, c.picture, QSizeF(w.area().size()));
    for (const ui::DrawOp& op : c.drawing) paintOp(p, *w.ui_, op);
    paintBorder(p, w);
  }
};

// A picture without the focus.
class ImageAdapter : public PictureAdapter {
 public:
  using PictureAdapter::PictureAdapter;
  // An icon inside a button face that has no mouse handlers of its own takes no mouse input: a
  // press on the icon is a press on the face beneath it (the transport buttons' triangles and
  // squares cover most of the face).
  void sync(CtlView& cv, const Snap&, bool) const override {
    const Control& c = *cv.c;
    const bool passThrough = c.container && c.container != &c && !c.onMouseDown && !c.onMouseUp &&
                             !c.onMouseMove && !c.onClick && !c.onDblClick;
    if (cv.w->testAttribute(Qt::WA_TransparentForMouseEvents) != passThrough)
      cv.w->setAttribute(Qt::WA_TransparentForMouseEvents, passThrough);
  }
};

class LabelAdapter : public PaintedAdapter {
 public:
  using PaintedAdapter::PaintedAdapter;
  void paint(QPainter& p, Canvas& w) const override {
    const Control& c = *w.c;
    if (!c.transparent) p.fillRect(w.area(), qc(c.backColor));
    p.setPen(captionColor(w));
    const int inset = c.border ? 2 : 0;
    p.drawText(w.area().adjusted(inset, inset, -inset, -inset),
               static_cast<int>(hAlign(c.alignment) | Qt::AlignTop) | Qt::TextWordWrap | Qt::TextShowMnemonic,
               qtext(c.caption));
    paintBorder(p, w);
  }
};

// A rectangle frame, filled unless transparent.
class ShapeAdapter : public PaintedAdapter {
 public:
  using PaintedAdapter::PaintedAdapter;
  void paint(QPainter& p, Canvas& w) const override {
    const Control& c = *w.c;
    const QRect r = w.area();
    if (!c.transparent) p.fillRect(r, qc(c.backColor));
    p.setPen(qc(c.borderColor));
    drawFrame(p, r);
  }
};

// From (left, top) to (x2, y2): the widget covers the line's box and lets the mouse through.
class LineAdapter : public PaintedAdapter {
 public:
  using PaintedAdapter::PaintedAdapter;
  QWidget* create(QtUi::Impl& r, Control* c, QWidget* parent, QWidget*& viewport) const override {
    QWidget* w = PaintedAdapter::create(r, c, parent, viewport);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
  }
  void place(QWidget* w, const Control& c, double s) const override {
    const int x = std::min(c.left, c.x2), y = std::min(c.top, c.y2);
    const int lw = std::abs(c.x2 - c.left) + 1, lh = std::abs(c.y2 - c.top) + 1;
    static_cast<Canvas*>(w)->lineOrigin = QPoint(x, y);
    w->setGeometry(scaledBox(x, y, lw, lh, s));
    w->update();
  }
  void paint(QPainter& p, Canvas& w) const override {
    const Control& c = *w.c;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(qc(c.borderColor), 1.0));
    const QPointF a(c.left - w.lineOrigin.x() + 0.5, c.top - w.lineOrigin.y() + 0.5);
    const QPointF b(c.x2 - w.lineOrigin.x() + 0.5, c.y2 - w.lineOrigin.y() + 0.5);
    p.drawLine(a, b);
  }
};

// A group box with its caption in the top edge.
class FrameAdapter : public PaintedAdapter {
 public:
  using PaintedAdapter::PaintedAdapter;
  void paint(QPainter& p, Canvas& w) const override {
    const Control& c = *w.c;
    if (!c.transparent) p.fillRect(w.area(), qc(c.backColor));
    const QFontMetrics fm(p.font());
    const int y = fm.height() / 2;
    const QRect box = w.area().adjusted(0, y, -1, -1);
    p.setPen(qc(c.backColor).darker(170));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(qc(c.backColor).lighter(150));
    p.drawRect(box.adjusted(1, 1, 0, 0));
    if (!c.caption.empty()) {
      const QString t = qtext(c.caption);
      QRect tr(7, 0, fm.horizontalAdvance(QString(t).remove(QLatin1Char('&'))) + 6, fm.height());
      p.fillRect(tr, qc(c.backColor));
      p.setPen(captionColor(w));
      p.drawText(tr, Qt::AlignCenter | Qt::TextShowMnemonic, t);
    }
  }
};

}  // namespace

const ControlAdapter& pictureAdapter() {
  static const PictureAdapter a({.clickOnRelease = true});
  return a;
}
const ControlAdapter& imageAdapter() {
  static const ImageAdapter a({.tabFocus = false, .clickOnRelease = true});
  return a;
}
const ControlAdapter& labelAdapter() {
  static const LabelAdapter a({.lightweight = true, .tabFocus = false, .clickOnRelease = true});
  return a;
}
const ControlAdapter& shapeAdapter() {
  static const ShapeAdapter a({.lightweight = true, .tabFocus = false, .clickOnRelease = true});
  return a;
}
const ControlAdapter& lineAdapter() {
  static const LineAdapter a({.lightweight = true, .tabFocus = false});
  return a;
}
const ControlAdapter& frameAdapter() {
  static const FrameAdapter a({.tabFocus = false, .clickOnRelease = true});
  return a;
}

}  // namespace zephyra::platform
