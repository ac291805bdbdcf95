/*
 * Paints lamps, buttons, knobs, levers and the program icon as vector shapes, and keeps the table
 * that maps a picture name to the function painting it. The constructor fills the table with the
 * built-in painters, and instance() lets the other artwork modules add theirs before it hands the
 * object out. draw() looks up a name and runs its painter between a save and a restore; pixmap()
 * does the same on a transparent pixmap and keeps the result. Registering a painter or taking
 * changed texts empties that cache, so the next request paints afresh.
 */
#include "hosts/qt/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "hosts/qt/artwork_editor.h"
#include "hosts/qt/artwork_help.h"
#include "hosts/qt/artwork_sequencer.h"
#include "hosts/qt/artwork_file_dialogs.h"
#include "hosts/qt/artwork_patch.h"
#include "platform/pictures.h"

namespace zephyra::platform {

namespace {

using pictures::Button;
using pictures::LedColor;
using pictures::SeqKey;

QColor lampColor(int index) {
  switch (static_cast<LedColor>(index)) {
    case LedColor::Red: return QColor(255, 48, 40);
    case LedColor::Blue: return QColor(40, 140, 255);
    case LedColor::Green: return QColor(40, 235, 80);
    case LedColor::Yellow: return QColor(255, 214, 30);
    default: return QColor(70, 70, 70);  // off
  }
}

// A small square picture is drawn in a 14 x 14 (or w x h) design grid scaled into r.
void toGrid(QPainter& p, const QRectF& r, double w, double h) {
  // Moves first and scales second, so the offset is not scaled too. For r of 28 x 28 at (100, 50)
  // and a 14 x 14 grid, grid point (7, 7) lands on (114, 64). Pen widths are in grid units as
  // well, and the change stays on the painter until a caller restores it.
  p.translate(r.topLeft());
  p.scale(r.width() / w, r.height() / h);
}

// Like the other drawing helpers in this namespace, does not save the painter; draw() restores the
// transform, pen and brush after it. The highlight sits up and left of the disc's centre at (7,
// 7).
void drawRecord(QPainter& p, const QRectF& r) {
  toGrid(p, r, 14, 14);
  QRadialGradient g(QPointF(5.5, 5.5), 6.0);
  g.setColorAt(0, QColor(255, 120, 110));
  g.setColorAt(0.6, QColor(230, 20, 20));
  g.setColorAt(1, QColor(150, 0, 0));
  p.setPen(QPen(QColor(90, 0, 0), 0.8));
  p.setBrush(g);
  p.drawEllipse(QPointF(7, 7), 5.2, 5.2);
}

void drawStart(QPainter& p, const QRectF& r, bool enabled) {
  toGrid(p, r, 14, 14);
  QPainterPath tri;
  tri.moveTo(3.2, 2.2);
  tri.lineTo(12.2, 7.0);
  tri.lineTo(3.2, 11.8);
  tri.closeSubpath();
  if (enabled) {
    QLinearGradient g(0, 2, 0, 12);
    g.setColorAt(0, QColor(120, 255, 140));
    g.setColorAt(1, QColor(20, 190, 60));
    p.setBrush(g);
    p.setPen(QPen(QColor(0, 90, 25), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  } else {
    p.setBrush(QColor(30, 88, 44));
    p.setPen(QPen(QColor(16, 50, 24), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  p.drawPath(tri);
}

void drawStop(QPainter& p, const QRectF& r, bool enabled) {
  toGrid(p, r, 14, 14);
  const QRectF sq(3.0, 3.0, 8.0, 8.0);
  if (enabled) {
    QLinearGradient g(0, 3, 0, 11);
    g.setColorAt(0, QColor(255, 110, 100));
    g.setColorAt(1, QColor(205, 20, 20));
    p.setBrush(g);
    p.setPen(QPen(QColor(100, 0, 0), 0.9));
  } else {
    p.setBrush(QColor(100, 30, 28));
    p.setPen(QPen(QColor(60, 16, 14), 0.9));
  }
  p.drawRoundedRect(sq, 1.0, 1.0);
}

// A raised (or pressed) button face with a two-step bevel.
void drawButton3D(QPainter& p, const QRectF& r, bool pressed) {
  toGrid(p, r, 20, 20);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor face = pressed ? QColor(74, 77, 82) : QColor(92, 96, 102);
  const QColor outerLight(190, 194, 200), innerLight(134, 138, 146);
  const QColor outerDark(12, 12, 14), innerDark(50, 52, 56);
  p.fillRect(QRectF(0, 0, 20, 20), face);
  // Draws a ring one unit wide: inset 1 gives strips from 1 to 19. The br strips come last and so
  // take the top-right and bottom-left corners.
  auto frame = [&](double inset, const QColor& tl, const QColor& br) {
    const double a = inset, b = 20 - inset;
    p.fillRect(QRectF(a, a, b - a, 1), tl);
    p.fillRect(QRectF(a, a, 1, b - a), tl);
    p.fillRect(QRectF(a, b - 1, b - a, 1), br);
    p.fillRect(QRectF(b - 1, a, 1, b - a), br);
  };
  if (pressed) {
    frame(0, outerDark, outerLight);
    frame(1, innerDark, face.lighter(110));
  } else {
    frame(0, outerLight, outerDark);
    frame(1, innerLight, innerDark);
  }
}

// A small keyboard, 7 white keys; `pressed` shows one key held down.
void drawKeyboard(QPainter& p, const QRectF& r, bool pressed) {
  toGrid(p, r, 41, 20);
  p.fillRect(QRectF(0, 0, 41, 20), QColor(16, 16, 18));
  // 41 units less a border of 1 on each side leave 39 for seven keys, about 5.57 each; the 0.35
  // cut from both sides of a key lets a dark gap of 0.7 show between neighbours.
  const double kw = 39.0 / 7.0;
  for (int i = 0; i < 7; ++i) {
    QRectF key(1 + i * kw + 0.35, 1, kw - 0.7, 18);
    QColor c = (pressed && i == 2) ? Artwork::accent() : QColor(244, 241, 232);
    QLinearGradient g(0, 1, 0, 19);
    g.setColorAt(0, c.darker(108));
    g.setColorAt(1, c);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(key, 0.8, 0.8);
  }
  // Skipping 2 and 6 gives the groups of two and three black keys. They are drawn after the white
  // keys, to lie on top of them.
  for (int i : {0, 1, 3, 4, 5}) {
    // The seam to the right of white key i, less half the black key's width of 3.6. For i = 0 that
    // is 1 + 5.57 - 1.8 = 4.77.
    const double x = 1 + (i + 1) * kw - 1.8;
    QRectF key(x, 1, 3.6, 11);
    p.setBrush(QColor(12, 12, 12));
    p.setPen(QPen(QColor(60, 60, 64), 0.5));
    p.drawRoundedRect(key, 0.6, 0.6);
  }
}

// The sequencer's keys, drawn lying (38 x 12).
void drawSeqKey(QPainter& p, const QRectF& r, int index) {
  toGrid(p, r, 38, 12);
  const auto key = static_cast<SeqKey>(index);
  const bool black = key == SeqKey::Black || key == SeqKey::BlackPressed;
  // Relies on the order of SeqKey: the pressed kinds must start at WhitePressed, with no unpressed
  // kind after it.
  const bool pressed = index >= static_cast<int>(SeqKey::WhitePressed);
  QColor c = black ? QColor(20, 20, 22) : QColor(246, 243, 234);
  if (pressed) c = black ? QColor(150, 80, 10) : QColor(255, 196, 110);
  QLinearGradient g(0, 0, 38, 0);
  g.setColorAt(0, c.darker(black ? 100 : 112));
  g.setColorAt(1, black ? c.lighter(170) : c);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(QRectF(0, 0, 38, 12), g);
  p.fillRect(QRectF(0, 11, 38, 1), QColor(90, 90, 92));
  p.fillRect(QRectF(37, 0, 1, 12), QColor(90, 90, 92));
  if (!black) p.fillRect(QRectF(0, 0, 38, 1), QColor(255, 255, 255));
}

void registerBuiltIns(Artwork& a) {
  a.registerPainter(pictures::Led, [](QPainter& p, const QRectF& r, int i) {
    const auto c = static_cast<LedColor>(i);
    // Relies on the order of LedColor: an index outside Red to Yellow draws an unlit lamp.
    Artwork::drawLamp(p, r, lampColor(i), c >= LedColor::Red && c <= LedColor::Yellow);
  });
  a.registerPainter("Record", [](QPainter& p, const QRectF& r, int) { drawRecord(p, r); });
  a.registerPainter("Start_Enabled", [](QPainter& p, const QRectF& r, int) { drawStart(p, r, true); });
  a.registerPainter("Start_Disabled", [](QPainter& p, const QRectF& r, int) { drawStart(p, r, false); });
  a.registerPainter("Stop_Enabled", [](QPainter& p, const QRectF& r, int) { drawStop(p, r, true); });
  a.registerPainter("Stop_Disabled", [](QPainter& p, const QRectF& r, int) { drawStop(p, r, false); });
  a.registerPainter("Button_Up3D", [](QPainter& p, const QRectF& r, int) { drawButton3D(p, r, false); });
  a.registerPainter("Button_Dn3D", [](QPainter& p, const QRectF& r, int) { drawButton3D(p, r, true); });
  a.registerPainter(pictures::Buttons, [](QPainter& p, const QRectF& r, int i) {
    const auto b = static_cast<Button>(i);
    switch (b) {
      case Button::LeverLeft: case Button::LeverLeftLit:
        Artwork::drawLever(p, r, false, b == Button::LeverLeftLit);
        break;
      case Button::LeverRight: case Button::LeverRightLit:
        Artwork::drawLever(p, r, true, b == Button::LeverRightLit);
        break;
      case Button::Pointer: case Button::PointerLit: {
        // The knob pointer: a bright dot that reads on the black knob.
        p.setPen(Qt::NoPen);
        p.setBrush(b == Button::PointerLit ? Artwork::accent() : QColor(250, 250, 246));
        p.drawEllipse(r.adjusted(0.1, 0.1, -0.1, -0.1));
        break;
      }
      case Button::SliderCap: case Button::SliderCapLit:
        Artwork::drawSliderCap(p, r, b == Button::SliderCapLit);
        break;
      case Button::Knob: Artwork::drawKnob(p, r); break;
      case Button::Keys: case Button::KeysPressed:
        drawKeyboard(p, r, b == Button::KeysPressed);
        break;
      default: Artwork::drawPlaceholder(p, r); break;
    }
  });
  a.registerPainter(pictures::SeqKeys, [](QPainter& p, const QRectF& r, int i) { drawSeqKey(p, r, i); });
}

}  // namespace

Artwork::Artwork() { registerBuiltIns(*this); }

Artwork& Artwork::instance() {
  // Allocated once and not deleted, so the cached QPixmaps are not destroyed at program exit, when
  // the QGuiApplication may be gone. The Register functions get the object passed in; calling
  // instance() from one of them would re-enter this initialisation. Where two register the same
  // name, the later call wins.
  static Artwork* art = [] {
    auto* a = new Artwork();
    RegisterEditorArtwork(*a);
    RegisterSequencerArtwork(*a);
    RegisterHelpArtwork(*a);
    RegisterFileDialogArtwork(*a);
    RegisterPatchArtwork(*a);
    RegisterOscillatorArtwork(*a);
    return a;
  }();
  return *art;
}

void Artwork::registerPainter(const std::string& name, Painter fn) {
  painters_[name] = std::move(fn);
  cache_.clear();
}

void Artwork::takeTexts(const ui::PictureStore& store) {
  // Equal texts leave the cache alone, so this can be called before every drawing without painting
  // the pictures anew.
  if (store.allTexts() == texts_) return;
  texts_ = store.allTexts();
  cache_.clear();
}

// Points into texts_, so the result must not be kept past a takeTexts that brings changed texts.
const std::vector<std::string>* Artwork::text(const std::string& picture, const std::string& key) const {
  const auto p = texts_.find(picture);
  if (p == texts_.end()) return nullptr;
  const auto k = p->second.find(key);
  return k == p->second.end() ? nullptr : &k->second;
}

void Artwork::draw(QPainter& p, const QRectF& target, const ui::PictureRef& ref) const {
  // Also keeps zero or negative sizes from reaching toGrid's scale.
  if (ref.empty() || target.isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  auto it = painters_.find(ref.name);
  // An empty std::function may have been registered, and calling one throws, so it gets the
  // placeholder too.
  if (it != painters_.end() && it->second) {
    it->second(p, target, ref.index);
  } else {
    drawPlaceholder(p, target);
  }
  p.restore();
}

QPixmap Artwork::pixmap(const ui::PictureRef& ref, QSize size, qreal dpr) const {
  if (ref.empty() || size.isEmpty()) return {};
  // Name, index, size and ratio make the key; texts and painters are left out because their
  // changes clear the cache. "Record", index 0, at 14 x 14 and a ratio of 2 gives
  // "Record#0@14x14*2".
  const QString key = QString::fromStdString(ref.name) + QLatin1Char('#') + QString::number(ref.index) +
                      QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                      QString::number(size.height()) + QLatin1Char('*') + QString::number(dpr);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  // Rounded up so that a fractional size loses no edge: 15 at a ratio of 1.5 is 22.5 and gets 23
  // device pixels.
  QPixmap pm(QSize(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr))));
  // Must be set before painting: it lets the painter work in logical units, which the target
  // passed to draw() is in.
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  {
    QPainter p(&pm);
    draw(p, QRectF(0, 0, size.width(), size.height()), ref);
  }
  // Drops everything at once, without tracking use. Tested before the insertion, so the cache
  // holds 513 entries at most. Pixmaps already handed out stay valid, being values that share
  // their data.
  if (cache_.size() > 512) cache_.clear();
  cache_.emplace(key, pm);
  return pm;
}

// ---- shared look ------------------------------------------------------------------------------

QColor Artwork::panel() { return QColor(38, 40, 44); }
QColor Artwork::panelEdge() { return QColor(78, 82, 90); }
QColor Artwork::legend() { return QColor(232, 228, 214); }
QColor Artwork::accent() { return QColor(255, 150, 30); }

void Artwork::drawPlaceholder(QPainter& p, const QRectF& r) {
  // Saves for itself, as do the other public drawing functions, because panels may call them in
  // the middle of their own drawing.
  p.save();
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, panel().lighter(112));
  g.setColorAt(1, panel());
  p.fillRect(r, g);
  p.setPen(QPen(panelEdge(), 1.0));
  p.setBrush(Qt::NoBrush);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Without antialiasing, a one-pixel outline covers one pixel more than the rectangle's width;
  // taking 1 off keeps the right and bottom lines inside r. At scale 1 a width of 20 gives columns
  // 0 and 19.
  p.drawRect(r.adjusted(0, 0, -1, -1));
  p.restore();
}

void Artwork::drawLever(QPainter& p, const QRectF& r, bool pointerRight, bool highlighted) {
  p.save();
  toGrid(p, r, 16, 16);
  // The cap: an ivory (or, selected, amber) tab with a pointer toward its legends.
  const QColor cap = highlighted ? accent() : QColor(226, 222, 208);
  QLinearGradient g(0, 0, 0, 16);
  g.setColorAt(0, cap.lighter(112));
  g.setColorAt(0.55, cap);
  g.setColorAt(1, cap.darker(135));
  p.setPen(QPen(QColor(10, 10, 12), 0.9));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(1.0, 2.0, 14.0, 12.0), 2.2, 2.2);
  // Grip lines across the cap.
  p.setPen(QPen(cap.darker(165), 0.8));
  for (double y : {5.5, 10.5}) p.drawLine(QPointF(3.5, y), QPointF(12.5, y));
  // The index mark and pointer.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 20, 22));
  QPainterPath arrow;
  // The two shapes mirror each other about x = 8: the tip at 15.6 becomes 0.4, and the mark from 3
  // to 12 becomes 4 to 13.
  if (pointerRight) {
    arrow.moveTo(15.6, 8.0);
    arrow.lineTo(11.0, 5.6);
    arrow.lineTo(11.0, 10.4);
    p.fillRect(QRectF(3.0, 7.4, 9.0, 1.2), QColor(20, 20, 22));
  } else {
    arrow.moveTo(0.4, 8.0);
    arrow.lineTo(5.0, 5.6);
    arrow.lineTo(5.0, 10.4);
    p.fillRect(QRectF(4.0, 7.4, 9.0, 1.2), QColor(20, 20, 22));
  }
  arrow.closeSubpath();
  p.drawPath(arrow);
  p.restore();
}

void Artwork::drawSliderCap(QPainter& p, const QRectF& r, bool highlighted) {
  p.save();
  toGrid(p, r, 16, 16);
  // A black fader cap with a bright line across: the line is what the eye reads.
  QLinearGradient g(0, 0, 0, 16);
  g.setColorAt(0, QColor(86, 90, 96));
  g.setColorAt(0.45, QColor(30, 31, 34));
  g.setColorAt(0.55, QColor(22, 23, 25));
  g.setColorAt(1, QColor(56, 58, 62));
  p.setPen(QPen(highlighted ? accent() : QColor(8, 8, 9), highlighted ? 1.4 : 0.9));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(1.0, 1.0, 14.0, 14.0), 2.0, 2.0);
  p.setPen(Qt::NoPen);
  p.setBrush(highlighted ? accent() : QColor(248, 248, 244));
  p.drawRect(QRectF(2.0, 7.0, 12.0, 2.0));
  p.restore();
}

// Shows no setting: the pointer is a picture of its own, to be laid over the knob.
void Artwork::drawKnob(QPainter& p, const QRectF& r) {
  p.save();
  toGrid(p, r, 24, 24);
  // Skirt.
  QRadialGradient skirt(QPointF(12, 12), 12);
  skirt.setColorAt(0.0, QColor(40, 42, 46));
  skirt.setColorAt(0.85, QColor(18, 18, 20));
  skirt.setColorAt(1.0, QColor(6, 6, 7));
  p.setPen(QPen(QColor(0, 0, 0), 0.8));
  p.setBrush(skirt);
  p.drawEllipse(QPointF(12, 12), 11.4, 11.4);
  // Knurled edge.
  p.setPen(QPen(QColor(70, 72, 78), 0.6));
  for (int i = 0; i < 24; ++i) {
    // Steps of pi / 12, or 15 degrees, so 24 ticks close the circle. They run from radius 9.4 to
    // 10.8, between the cap's 8.6 and the skirt's 11.4.
    const double a = i * 3.14159265358979 / 12.0;
    p.drawLine(QPointF(12 + 9.4 * std::cos(a), 12 + 9.4 * std::sin(a)),
               QPointF(12 + 10.8 * std::cos(a), 12 + 10.8 * std::sin(a)));
  }
  // Cap.
  QRadialGradient cap(QPointF(9.5, 8.5), 10);
  cap.setColorAt(0.0, QColor(96, 100, 108));
  cap.setColorAt(0.6, QColor(42, 44, 48));
  cap.setColorAt(1.0, QColor(20, 20, 22));
  p.setPen(QPen(QColor(8, 8, 9), 0.7));
  p.setBrush(cap);
  p.drawEllipse(QPointF(12, 12), 8.6, 8.6);
  p.restore();
}

void Artwork::drawLamp(QPainter& p, const QRectF& r, const QColor& lit, bool on) {
  p.save();
  toGrid(p, r, 14, 14);
  // Bezel.
  QLinearGradient bezel(0, 0, 0, 14);
  bezel.setColorAt(0, QColor(120, 124, 130));
  bezel.setColorAt(1, QColor(16, 16, 18));
  p.setPen(QPen(QColor(0, 0, 0), 0.7));
  p.setBrush(bezel);
  p.drawEllipse(QPointF(7, 7), 6.5, 6.5);
  // Lens.
  QRadialGradient lens(QPointF(6.0, 5.6), 5.4);
  if (on) {
    lens.setColorAt(0.0, lit.lighter(175));
    lens.setColorAt(0.45, lit);
    lens.setColorAt(1.0, lit.darker(210));
  } else {
    lens.setColorAt(0.0, QColor(78, 78, 80));
    lens.setColorAt(1.0, QColor(22, 22, 24));
  }
  p.setPen(QPen(QColor(0, 0, 0, 180), 0.6));
  p.setBrush(lens);
  p.drawEllipse(QPointF(7, 7), 4.9, 4.9);
  // Reflection.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, on ? 170 : 70));
  p.drawEllipse(QPointF(5.6, 5.2), 1.5, 1.1);
  p.restore();
}

// ---- program icon -----------------------------------------------------------------------------

void Artwork::drawAppIcon(QPainter& p, const QRectF& r) {
  p.save();
  // Needed here because appIcon() calls this directly and not through draw(), which would set it.
  p.setRenderHint(QPainter::Antialiasing, true);
  toGrid(p, r, 128, 128);
  QLinearGradient bg(0, 8, 0, 120);
  bg.setColorAt(0, QColor(64, 68, 75));
  bg.setColorAt(1, QColor(24, 25, 28));
  p.setPen(QPen(QColor(10, 10, 11), 2));
  p.setBrush(bg);
  p.drawRoundedRect(QRectF(8, 8, 112, 112), 18, 18);
  p.setPen(Qt::NoPen);
  p.setBrush(accent());
  p.drawRect(QRectF(20, 24, 88, 4));
  // Centres of four faders, 22 apart, and the heights of their caps. With a half height of 7 the
  // caps cover y 45 to 95, inside the slots' 40 to 106.
  const double xs[4] = {32, 54, 76, 98};
  const double caps[4] = {78, 52, 88, 62};
  for (int i = 0; i < 4; ++i) {
    p.setBrush(QColor(8, 8, 9));
    p.drawRoundedRect(QRectF(xs[i] - 3, 40, 6, 66), 3, 3);
  }
  for (int i = 0; i < 4; ++i) {
    const bool hi = i == 1;
    p.setBrush(hi ? accent() : QColor(226, 222, 208));
    p.setPen(QPen(QColor(10, 10, 11), 1.5));
    p.drawRoundedRect(QRectF(xs[i] - 10, caps[i] - 7, 20, 14), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 22));
    p.drawRect(QRectF(xs[i] - 8, caps[i] - 1.2, 16, 2.4));
  }
  p.restore();
}

QIcon Artwork::appIcon() {
  QIcon icon;
  for (int s : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawAppIcon(p, QRectF(0, 0, s, s));
    // Ends painting while p is still in scope, so that pm is no longer being painted on when the
    // icon takes it.
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace zephyra::platform
