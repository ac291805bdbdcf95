#pragma once
// The program's artwork: every picture of the picture store, drawn with QPainter (vector), so
// that it is crisp at any device pixel ratio. Pictures are found by name and index
// (ui::PictureRef); a name nobody painted shows a plain dark panel.
//
// More pictures are added by registering a painter for a name, e.g. the Editor's panel
// "Editor_Panel" (528 x 456): a file hosts/qt/artwork_editor.h that declares
//     namespace zephyra::platform { void RegisterEditorArtwork(Artwork& art); }
// (defined in artwork_editor.cpp) is picked up by Artwork::instance() and called once.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui.h"

class QPainter;

namespace zephyra::platform {

class Artwork {
 public:
  // Paints picture `index` of a name into `r` (logical pixels). The painter comes with
  // antialiasing on and its state is restored afterwards.
  using Painter = std::function<void(QPainter& p, const QRectF& r, int index)>;

  // The one registry of the program (built-in pictures and the Editor's panel registered).
  static Artwork& instance();

  void registerPainter(const std::string& name, Painter fn);
  bool has(const std::string& name) const { return painters_.count(name) != 0; }

  // Draws the picture into `target` on any painter; an unknown name draws the placeholder panel.
  void draw(QPainter& p, const QRectF& target, const ui::PictureRef& ref) const;
  // The picture as a pixmap of `size` logical pixels at device pixel ratio `dpr` (cached).
  QPixmap pixmap(const ui::PictureRef& ref, QSize size, qreal dpr) const;

  // The texts the painters print (ui::PictureStore::setTexts): taken from the window's store
  // before its artwork is drawn; a change drops the cached pixmaps. `text` is null for a key the
  // store did not give.
  void takeTexts(const ui::PictureStore& store);
  const std::vector<std::string>* text(const std::string& picture, const std::string& key) const;

  // The program icon (the same design as packaging/zephyra.svg).
  static QIcon appIcon();
  static void drawAppIcon(QPainter& p, const QRectF& r);

  // ---- shared look, for painters of panels -------------------------------------------------
  static QColor panel();       // the panel's dark face
  static QColor panelEdge();   // lines and slots on the panel
  static QColor legend();      // light legends
  static QColor accent();      // the highlight of a selected element
  // A placeholder: the dark panel with a thin edge.
  static void drawPlaceholder(QPainter& p, const QRectF& r);
  // Element pictures, for panels that want to show them in their own drawings.
  static void drawLever(QPainter& p, const QRectF& r, bool pointerRight, bool highlighted);
  static void drawSliderCap(QPainter& p, const QRectF& r, bool highlighted);
  static void drawKnob(QPainter& p, const QRectF& r);
  static void drawLamp(QPainter& p, const QRectF& r, const QColor& lit, bool on);

 private:
  Artwork();
  std::map<std::string, Painter> painters_;
  std::map<std::string, ui::PictureStore::Texts> texts_;
  mutable std::map<QString, QPixmap> cache_;
};

}  // namespace zephyra::platform
