#pragma once
// The widgets the renderer paints itself: a form's client area, and the painted control kinds
// (pictures, labels, shapes, lines, frames), whose adapters draw them.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

#include "hosts/qt/qt_ui.h"

namespace zephyra::platform {

class ControlAdapter;

// Draws a control of a painted kind from its data.
class Canvas : public QWidget {
 public:
  Canvas(QtUi* ui, ui::Control* c, const ControlAdapter* adapter, QWidget* parent)
      : QWidget(parent), ui_(ui), c(c), adapter_(adapter) {}
  QtUi* ui_;
  ui::Control* c;     // null once the control is gone
  QPoint lineOrigin;  // Line: the widget's position in the container (form units)

  // The control's box in its form's units: what the adapters paint into (the painter is scaled
  // from it to the widget).
  QRect area() const;

  // A picture that changed and nothing else (the selection blink): shows it at once by copying a
  // cached image of the element over what lies beneath it into the window's backing store, and
  // flushing that rectangle. No widget is repainted and no artwork drawn, apart from the first
  // time each picture is shown there. The image is the one a repaint would make, pixel for
  // pixel. False when that cannot be done exactly (something else lies beneath the element, a
  // scale that puts it between device pixels, a platform whose backing store is not a plain
  // image); the caller then repaints the widget as usual.
  bool showPictureNow();

  // How many cached images of the element were drawn (not copied); for tests.
  int lookDraws() const { return lookDraws_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  // Painted controls take the mouse themselves: a click on them never reaches the form.
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  // Keys, too: the form already had them (keyPreview) before the control.
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  // The element over what lies beneath it, in device pixels at `scale` in `format`, as a repaint
  // makes it: a transparent picture over its container (the form's background, or the element
  // it sits in). Null when that cannot be told. belowChecked: the caller has made sure that no
  // sibling lies beneath it.
  const QImage* composed(qreal scale, QImage::Format format, quint64& serial, bool belowChecked);

  struct Look {
    ui::PictureRef picture;
    QRect geometry;  // in the container
    qreal scale = 0;
    double zoom = 1;
    QImage::Format format = QImage::Format_Invalid;
    quint64 under = 0;  // the serial of the image beneath
    quint64 serial = 0;
    QImage image;
  };
  const ControlAdapter* adapter_;
  std::vector<Look> looks_;  // the few pictures the element shows in turn (a blink's two)
  int lookDraws_ = 0;
};

// The client area of a form: its colour, its background picture, the controls on top. The
// colour and the picture are drawn once per scale (device pixel ratio) into a pixmap, which
// every paint then copies from: a blinking element repaints its own rectangle at the cost of a
// copy, without drawing the panel's artwork (and shaping its legends) again.
class FormClient : public QWidget {
 public:
  // It paints every pixel of its own: nothing beneath it needs painting first.
  FormClient(QtUi* ui, ui::Form* f, QWidget* parent) : QWidget(parent), ui_(ui), form(f) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  QtUi* ui_;
  ui::Form* form;  // null once the form is gone

  // How often the background was drawn (not copied); for tests.
  int backdropDraws() const { return backdropDraws_; }

  // The background picture as painted at `scale` (drawn now if need be), with a number that
  // changes whenever it is drawn anew. Null for a form without a background picture.
  const QImage* backdrop(qreal scale, quint64& serial);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  // What the cached background shows.
  struct BackdropKey {
    ui::PictureRef picture;
    ui::Color back;
    QSize size, pictureSize;
    qreal scale = 0;
    double zoom = 1;
    bool operator==(const BackdropKey&) const = default;
  };
  QImage backdrop_;
  BackdropKey backdropKey_;
  quint64 backdropSerial_ = 0;
  int backdropDraws_ = 0;
};

}  // namespace zephyra::platform
