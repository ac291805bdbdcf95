#pragma once
// The widgets the renderer paints itself: a form's client area, and the painted control kinds
// (pictures, labels, shapes, lines, frames), whose adapters draw them.
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QWidget>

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
  const ControlAdapter* adapter_;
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
  QPixmap backdrop_;
  BackdropKey backdropKey_;
  int backdropDraws_ = 0;
};

}  // namespace zephyra::platform
