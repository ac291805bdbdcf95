#include "hosts/qt/artwork_patch.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <initializer_list>

#include "platform/pictures.h"
#include "hosts/qt/artwork.h"
#include "hosts/qt/artwork_panel_style.h"

// The two patch panels, each drawn in its own pixel grid (the window's coordinates) and scaled
// into the target, so that slots, scales and legends line up with the elements the windows
// place on them. The look follows the Editor's panel: a dark face, light legends, an orange-red
// stripe.
namespace zephyra::platform {

namespace {

using namespace panel_style;

// A framed section with its title in an inverted tab on the top edge.
void section(QPainter& p, const QRectF& r, const QString& title) {
  p.save();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Line, 0.8));
  p.drawRoundedRect(r, 3, 3);
  if (!title.isEmpty()) {
    const QFont f = legendFont(p, 6.6, true, true);
    const double tw = QFontMetricsF(f).horizontalAdvance(title) + 9;
    const QRectF tab(r.left() + 5, r.top() - 5, tw, 10);
    titleTab(p, tab, f, title);
  }
  p.restore();
}

// The slot of a slider whose 16 x 16 handle has its top edge at `base` for the lowest value and
// `travel` pixels higher for the highest; scale marks on both sides.
void sliderSlot(QPainter& p, double left, double base, double travel = 80, int marks = 10) {
  const double cx = left + 8;
  const double y0 = base + 8, y1 = base - travel + 8;
  p.save();
  for (int i = 0; i <= marks; ++i) {
    const double y = y0 - (y0 - y1) * i / marks;
    const bool major = i == 0 || i == marks || (marks % 2 == 0 && i == marks / 2);
    const double len = major ? 4.0 : 2.4;
    p.setPen(QPen(major ? Legend : LegendDim, major ? 0.9 : 0.7));
    p.drawLine(QPointF(cx - 7.5, y), QPointF(cx - 7.5 - len, y));
    p.drawLine(QPointF(cx + 7.5, y), QPointF(cx + 7.5 + len, y));
  }
  p.setPen(QPen(QColor(84, 86, 92), 0.7));
  p.setBrush(Slot);
  p.drawRoundedRect(QRectF(cx - 2.2, y1 - 6, 4.4, (y0 - y1) + 12), 2.2, 2.2);
  p.restore();
}


// Legends of lever positions, lowest first, right of the lever.
void leverLegends(QPainter& p, double left, std::initializer_list<double> tops, std::initializer_list<const char*> names,
                  double px = 5.6) {
  auto n = names.begin();
  for (double t : tops) {
    if (n == names.end()) break;
    text(p, left + 20.5, t + 8, QString::fromUtf8(*n), px, Legend, 1);
    ++n;
  }
}

// The fine knob's scale: marks every 30 degrees over +-150 around the knob's centre, the end
// values low beside the knob, the centre value above it when asked for.
void knobScale(QPainter& p, double left, double top, const QString& lowText, const QString& highText,
               bool centreLabel = false) {
  const QPointF c(left + 12, top + 12);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(FaceDark);
  p.drawEllipse(c, 13.6, 13.6);
  for (int k = -5; k <= 5; ++k) {
    const double a = (90.0 + 30.0 * k) * Pi / 180.0;
    const QPointF d(-std::cos(a), -std::sin(a));
    const bool major = k % 5 == 0;
    p.setPen(QPen(major ? Legend : LegendDim, major ? 1.0 : 0.7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + d * 14.4, c + d * (major ? 18.4 : 16.4));
  }
  text(p, c.x() - 14.5, c.y() + 15.5, lowText, 5.2, Legend, -1);
  text(p, c.x() + 14.5, c.y() + 15.5, highText, 5.2, Legend, 1);
  if (centreLabel) text(p, c.x(), c.y() - 22.0, QStringLiteral("0"), 5.2);
  p.restore();
}

// A lamp's legend right of a 14 x 14 lamp at (left, top).
void lampLegend(QPainter& p, double left, double top, const QString& s, double px = 5.8) {
  text(p, left + 18, top + 7, s, px, Legend, 1);
}

// A recessed lamp seat, so that an unlit lamp still reads as a lamp.
void lampSeat(QPainter& p, double left, double top) {
  p.save();
  p.setPen(QPen(QColor(14, 14, 16), 0.8));
  p.setBrush(FaceDark);
  p.drawEllipse(QPointF(left + 7, top + 7), 7.6, 7.6);
  p.restore();
}

void wordmark(QPainter& p, double cx, double y, const QString& big, const QString& small, double bigPx) {
  p.save();
  QFont f = legendFont(p, bigPx, true, false);
  f.setItalic(true);
  QPainterPath word;
  word.addText(0, 0, f, big);
  const QRectF b = word.boundingRect();
  word.translate(cx - b.width() / 2 - b.left(), y);
  fillLettering(p, word, y - bigPx, y);
  p.setPen(QPen(Accent, 1.1));
  p.drawLine(QPointF(cx - b.width() / 2, y + 3.5), QPointF(cx + b.width() / 2, y + 3.5));
  p.restore();
  text(p, cx, y + 10, small, 5.6, LegendDim);
}

void screw(QPainter& p, double x, double y) { panel_style::screw(p, x, y, 2.6, 0.8, QPointF(1.6, 1)); }

void toGrid(QPainter& p, const QRectF& target, double w, double h) {
  p.translate(target.topLeft());
  p.scale(target.width() / w, target.height() / h);
  p.setClipRect(QRectF(0, 0, w, h));
}

// ---- the JX-8P patch panel (288 x 164) ------------------------------------------------------------

void drawJxPatch(QPainter& p, const QRectF& target) {
  constexpr double W = 288, H = 164;
  p.save();
  toGrid(p, target, W, H);
  drawFace(p, W, H);

  section(p, QRectF(3.5, 8.5, 58, 152), QStringLiteral("PORTAMENTO"));
  section(p, QRectF(65.5, 8.5, 80, 152), QStringLiteral("BEND"));
  section(p, QRectF(149.5, 8.5, 65, 100), QStringLiteral("KEY MODE"));
  section(p, QRectF(218.5, 8.5, 66, 100), QStringLiteral("AFTER TOUCH"));
  // The UD tune and the name plate share the lower right without a frame.
  p.save();
  p.setPen(QPen(QColor(14, 14, 16), 0.9));
  p.setBrush(QColor(24, 25, 28));
  p.drawRoundedRect(QRectF(207.5, 118.5, 77, 42), 3, 3);
  p.restore();

  const double px = 6.2;
  // Portamento: time slider, on/off switch.
  text(p, 28, 20, QStringLiteral("TIME"), px);
  sliderSlot(p, 20, 108);
  leverSlot(p, 20, {143.0, 133.0});
  leverLegends(p, 20, {143.0, 133.0}, {"OFF", "ON"});
  // Bend: LFO depth slider, range lever.
  text(p, 94, 20, QStringLiteral("LFO"), px);
  sliderSlot(p, 86, 108);
  text(p, 131, 20, QStringLiteral("RANGE"), px);
  leverSlot(p, 117, {58.0, 48.0, 38.0, 28.0});
  leverLegends(p, 117, {58.0, 48.0, 38.0, 28.0}, {"2", "3", "4", "7"}, 6.0);
  text(p, 125, 86, QStringLiteral("SEMI-"), 5.0, LegendDim);
  text(p, 125, 92, QStringLiteral("TONES"), 5.0, LegendDim);
  // Key mode: lamp 0 at the top.
  const char* modes[] = {"POLY 1", "UNISON 1", "SOLO 1", "POLY 2", "UNISON 2", "SOLO 2"};
  for (int i = 0; i < 6; ++i) {
    lampSeat(p, 152, 17 + 15 * i);
    lampLegend(p, 152, 17 + 15 * i, QString::fromLatin1(modes[i]));
  }
  // After touch: lamp 3 at the top.
  const char* touch[] = {"OFF", "VIBRATO", "BRILLIANCE", "VOLUME"};
  for (int i = 0; i < 4; ++i) {
    lampSeat(p, 222, 17 + 15 * (3 - i));
    lampLegend(p, 222, 17 + 15 * (3 - i), QString::fromLatin1(touch[i]));
  }
  // UD tune knob and the name plate.
  knobScale(p, 163, 132, QStringLiteral("-50"), QStringLiteral("+50"));
  text(p, 175, 120, QStringLiteral("UD TUNE"), 6.0);
  wordmark(p, 246, 138, QStringLiteral("JX-8P"), QStringLiteral("PATCH"), 15.0);

  screw(p, 5.5, 4.5);
  screw(p, W - 5.5, 4.5);
  p.restore();
}

// ---- the MKS-70 patch panel (332 x 421) -----------------------------------------------------------

// The panel's inactive sliders sit at their lowest position; their slots are shorter.
constexpr double MksTravel = 30;

void drawMksPatch(QPainter& p, const QRectF& target) {
  constexpr double W = 332, H = 421;
  p.save();
  toGrid(p, target, W, H);
  drawFace(p, W, H);
  const double px = 5.8;

  // ---- upper row ------------------------------------------------------------------------------------
  section(p, QRectF(3.5, 10.5, 67, 112), QStringLiteral("KEY MODE"));
  const std::pair<int, const char*> keyModes[] = {{345, "DUAL"},   {570, "SPLIT"},   {795, "T-VOICE"},
                                                  {1020, "X-FADE"}, {1245, "WHOLE A"}, {1470, "WHOLE B"}};
  for (auto [top, name] : keyModes) {
    lampSeat(p, 8, top / 15.0);
    lampLegend(p, 8, top / 15.0, QString::fromLatin1(name), 5.6);
  }
  section(p, QRectF(72.5, 10.5, 60, 112), QString());
  text(p, 90, 17, QStringLiteral("BALANCE"), px);
  knobScale(p, 78, 30, QStringLiteral("L"), QStringLiteral("U"));
  text(p, 90, 78, QStringLiteral("DUAL DETUNE"), px);
  knobScale(p, 78, 92, QStringLiteral("-"), QStringLiteral("+"));

  section(p, QRectF(136.5, 10.5, 115, 112), QStringLiteral("AFTER TOUCH"));
  text(p, 151, 62, QStringLiteral("VIBRATO"), px);
  leverSlot(p, 143, {103.0, 93.0});
  text(p, 190, 62, QStringLiteral("BRILL."), px);
  sliderSlot(p, 182, 103, MksTravel, 4);
  text(p, 229, 62, QStringLiteral("VOLUME"), px);
  sliderSlot(p, 221, 103, MksTravel, 4);

  // The name plate.
  wordmark(p, 292, 52, QStringLiteral("MKS-70"), QStringLiteral("PATCH"), 14.0);
  text(p, 292, 80, QStringLiteral("SUPER JX"), 5.6, LegendDim);

  // ---- middle row -----------------------------------------------------------------------------------
  section(p, QRectF(3.5, 140.5, 129, 126), QStringLiteral("CHASE PLAY"));
  text(p, 108, 152, QStringLiteral("MODE"), px, LegendDim);
  const std::pair<int, const char*> chase[] = {{2835, "L-U"}, {2610, "L-U-U"}, {2385, "L-U-L"}};
  for (auto [top, name] : chase) {
    lampSeat(p, 86, top / 15.0);
    lampLegend(p, 86, top / 15.0, QString::fromLatin1(name), 5.4);
  }
  text(p, 16, 259, QStringLiteral("LEVEL"), px);
  sliderSlot(p, 8, 235, MksTravel, 4);
  text(p, 55, 259, QStringLiteral("TIME"), px);
  leverSlot(p, 47, {235.0, 225.0}, false);
  text(p, 93, 259, QStringLiteral("PLAY"), px);
  sliderSlot(p, 85, 235, MksTravel, 4);

  section(p, QRectF(136.5, 140.5, 62, 126), QStringLiteral("PORTA"));
  text(p, 173, 197, QStringLiteral("TIME"), px);
  sliderSlot(p, 165, 236, MksTravel, 4);
  section(p, QRectF(202.5, 140.5, 49, 126), QStringLiteral("BEND"));
  text(p, 229, 157, QStringLiteral("RANGE"), px);
  sliderSlot(p, 221, 196, MksTravel, 4);
  section(p, QRectF(255.5, 140.5, 73, 126), QStringLiteral("VOLUME"));
  text(p, 284, 197, QStringLiteral("TOTAL"), px);
  sliderSlot(p, 276, 236, MksTravel, 4);

  // ---- the tone selection and the name display -------------------------------------------------------
  p.fillRect(QRectF(2, 268.5, W - 4, 1.8), Accent);
  text(p, 32, 306, QStringLiteral("TONE"), px, LegendDim);
  p.save();
  p.setPen(QPen(QColor(14, 14, 16), 1.0));
  p.setBrush(QColor(18, 18, 20));
  p.drawRoundedRect(QRectF(111.5, 272.5, 220, 29), 3, 3);
  p.restore();
  text(p, 221, 308, QStringLiteral("PATCH NAME"), 5.4, LegendDim);

  // ---- lower row ------------------------------------------------------------------------------------
  section(p, QRectF(3.5, 318.5, 101, 99), QStringLiteral("TONE"));
  text(p, 16, 326, QStringLiteral("NUMBER"), 5.4, LegendDim, 1);
  text(p, 16, 378, QStringLiteral("SPLIT POINT"), 5.4, LegendDim, 1);
  text(p, 92, 378, QStringLiteral("PORTA"), 5.4, Legend);
  leverSlot(p, 84, {393.0, 383.0}, false);

  section(p, QRectF(108.5, 318.5, 95, 99), QStringLiteral("PITCH"));
  text(p, 125, 326.5, QStringLiteral("SHIFT"), 5.4);
  knobScale(p, 113, 336, QStringLiteral("-"), QStringLiteral("+"));
  text(p, 179, 326.5, QStringLiteral("UD TUNE"), 5.4);
  knobScale(p, 167, 336, QStringLiteral("-50"), QStringLiteral("+50"));
  text(p, 136, 378, QStringLiteral("BENDER"), 5.4);
  leverSlot(p, 128, {393.0, 383.0}, false);
  text(p, 177, 378, QStringLiteral("HOLD"), 5.4);
  leverSlot(p, 169, {393.0, 383.0}, false);

  section(p, QRectF(206.5, 318.5, 40, 99), QStringLiteral("LFO"));
  text(p, 219, 361, QStringLiteral("MOD"), 5.4);
  sliderSlot(p, 211, 397, MksTravel, 4);

  section(p, QRectF(250.5, 318.5, 78, 99), QStringLiteral("ASSIGN"));
  const std::pair<int, const char*> assign[] = {{4830, "POLY 1"},   {5055, "POLY 2"}, {5280, "UNISON 1"},
                                                {5505, "UNISON 2"}, {5730, "MONO 1"}, {5955, "MONO 2"}};
  for (auto [top, name] : assign) {
    lampSeat(p, 255, top / 15.0);
    lampLegend(p, 255, top / 15.0, QString::fromLatin1(name), 5.4);
  }

  screw(p, 5.5, 4.5);
  screw(p, W - 5.5, 4.5);
  screw(p, 5.5, H - 2.5);
  screw(p, W - 5.5, H - 2.5);
  p.restore();
}

// The letter on a tone button.
void drawToneIcon(QPainter& p, const QRectF& r, int index) {
  const bool toneB = static_cast<pictures::MksToneIcon>(index) == pictures::MksToneIcon::B;
  p.save();
  toGrid(p, r, 14, 14);
  QFont f = legendFont(p, 11.5, true, false);
  p.setFont(f);
  p.setPen(toneB ? QColor(120, 200, 255) : QColor(255, 190, 90));
  p.drawText(QRectF(0, 0, 14, 14), Qt::AlignCenter, toneB ? QStringLiteral("B") : QStringLiteral("A"));
  p.restore();
}

}  // namespace

void RegisterPatchArtwork(Artwork& art) {
  art.registerPainter("Patch_Panel", [](QPainter& p, const QRectF& r, int) { drawJxPatch(p, r); });
  art.registerPainter("MksPatch_Panel", [](QPainter& p, const QRectF& r, int) { drawMksPatch(p, r); });
  art.registerPainter(pictures::MksTone, [](QPainter& p, const QRectF& r, int i) { drawToneIcon(p, r, i); });
}

}  // namespace zephyra::platform
