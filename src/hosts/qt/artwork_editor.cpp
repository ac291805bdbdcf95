#include "hosts/qt/artwork_editor.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "hosts/qt/artwork.h"
#include "hosts/qt/artwork_panel_style.h"

// The panel is drawn in its own 528 x 456 pixel grid (the Editor's coordinates), scaled into the
// target, so that every slot and mark lines up with the elements the Editor places on it.
namespace zephyra::platform {

namespace {

constexpr double W = 528, H = 456;

using namespace panel_style;

// ---- panel parts -------------------------------------------------------------------------------------

void screw(QPainter& p, double x, double y) { panel_style::screw(p, x, y, 3.2, 0.9, QPointF(2, 1.2)); }

// The title of a section in an inverted tab on its frame's top edge.
void sectionTitle(QPainter& p, QPointF topLeft, const QString& title, double maxWidth) {
  p.save();
  // A narrow section gets a condensed, smaller title that fits its frame.
  QFont f = legendFont(p, 8.5, true, false);
  if (QFontMetricsF(f).horizontalAdvance(title) + 10 > maxWidth - 8) f = legendFont(p, 7.6, true, true);
  const double tw = QFontMetricsF(f).horizontalAdvance(title) + 10;
  const double inset = std::min(6.0, std::max(1.5, (maxWidth - tw) / 2));
  const QRectF tab(topLeft.x() + inset, topLeft.y() - 5.5, tw, 11);
  titleTab(p, tab, f, title);
  p.restore();
}

// A section: a framed area with its title.
void section(QPainter& p, const QRectF& r, const QString& title) {
  p.save();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Line, 0.8));
  p.drawRoundedRect(r, 3, 3);
  p.restore();
  sectionTitle(p, r.topLeft(), title, r.width());
}

// A section of another outline (open paths leave room for the logo plate).
void section(QPainter& p, const QPainterPath& outline, const QString& title) {
  p.save();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Line, 0.8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPath(outline);
  p.restore();
  sectionTitle(p, outline.boundingRect().topLeft(), title, outline.boundingRect().width());
}

// The slot of a slider whose handle (16 x 16) has its top edge at `base` for value 0 and at
// base - 80 for value 127; with a scale of eleven marks on both sides.
void sliderSlot(QPainter& p, double left, double base) {
  const double cx = left + 8;
  const double y0 = base + 8, y1 = base - 80 + 8;  // handle centres at 0 and 127
  p.save();
  // Scale marks 0..10.
  for (int i = 0; i <= 10; ++i) {
    const double y = y0 - (y0 - y1) * i / 10.0;
    const bool major = i == 0 || i == 5 || i == 10;
    const double len = major ? 4.2 : 2.6;
    p.setPen(QPen(major ? Legend : LegendDim, major ? 0.9 : 0.7));
    p.drawLine(QPointF(cx - 7.5, y), QPointF(cx - 7.5 - len, y));
    p.drawLine(QPointF(cx + 7.5, y), QPointF(cx + 7.5 + len, y));
  }
  // The slot.
  QRectF slot(cx - 2.2, y1 - 6, 4.4, (y0 - y1) + 12);
  p.setPen(QPen(QColor(84, 86, 92), 0.7));
  p.setBrush(Slot);
  p.drawRoundedRect(slot, 2.2, 2.2);
  p.restore();
}


// The position legends of the lever with that control name, from the lowest position upwards:
// ui data the Editor gives its panel picture (from the tone parameter table); none when it gave
// none.
QStringList leverNames(const char* control) {
  QStringList names;
  if (const std::vector<std::string>* texts = Artwork::instance().text("Editor_Panel", control))
    for (const std::string& t : *texts) names << QString::fromStdString(t);
  return names;
}

// An element's caption as the Editor gives it (ui data, from the tone parameter table): on one
// line, or a word on each of the lines given (the last takes what remains).
struct CaptionLine {
  double x, y, px;
};
void caption(QPainter& p, const char* control, std::initializer_list<CaptionLine> lines) {
  const std::vector<std::string>* words = Artwork::instance().text("Editor_Panel", std::string("caption:") + control);
  if (!words || words->empty()) return;
  std::size_t next = 0;
  std::size_t line = 0;
  for (const CaptionLine& l : lines) {
    if (next >= words->size()) break;
    QString s = QString::fromStdString((*words)[next++]);
    if (++line == lines.size())
      while (next < words->size()) s += QLatin1Char(' ') + QString::fromStdString((*words)[next++]);
    text(p, l.x, l.y, s, l.px);
  }
}

// Legends of lever positions, from the lowest position (first) upwards; on the pointer's side.
void leverLegends(QPainter& p, double left, std::initializer_list<double> tops, const QStringList& names,
                  bool right, double px = 6.4) {
  const double cx = left + 8;
  int i = 0;
  for (double t : tops) {
    if (i >= names.size()) break;
    const double y = t + 8;
    if (right) {
      text(p, cx + 12.5, y, names[i], px, Legend, 1);
    } else {
      text(p, cx - 12.5, y, names[i], px, Legend, -1);
    }
    ++i;
  }
}

// ---- small glyphs for the lever positions --------------------------------------------------------

using Glyph = void (*)(QPainter&, const QRectF&);

void glyphSaw(QPainter& p, const QRectF& r) {
  QPainterPath path;
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.center().x(), r.top());
  path.lineTo(r.center().x(), r.bottom());
  path.lineTo(r.right(), r.top());
  path.lineTo(r.right(), r.bottom());
  p.drawPath(path);
}
void glyphPulse(QPainter& p, const QRectF& r) {
  QPainterPath path;
  const double a = r.left() + r.width() * 0.22, b = r.left() + r.width() * 0.6, c = r.left() + r.width() * 0.82;
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top());
  path.lineTo(a, r.top());
  path.lineTo(a, r.bottom());
  path.lineTo(b, r.bottom());
  path.lineTo(b, r.top());
  path.lineTo(c, r.top());
  path.lineTo(c, r.bottom());
  path.lineTo(r.right(), r.bottom());
  p.drawPath(path);
}
void glyphSquare(QPainter& p, const QRectF& r) {
  QPainterPath path;
  const double m = r.center().x();
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top());
  path.lineTo(m, r.top());
  path.lineTo(m, r.bottom());
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.right(), r.top());
  p.drawPath(path);
}
void glyphNoise(QPainter& p, const QRectF& r) {
  static const double ys[] = {0.5, 0.1, 0.8, 0.3, 0.95, 0.0, 0.6, 0.2, 0.9, 0.45, 0.7};
  QPainterPath path;
  const int n = static_cast<int>(std::size(ys));
  for (int i = 0; i < n; ++i) {
    const QPointF pt(r.left() + r.width() * i / (n - 1), r.top() + r.height() * ys[i]);
    if (i == 0) path.moveTo(pt);
    else path.lineTo(pt);
  }
  p.drawPath(path);
}
void glyphTriangle(QPainter& p, const QRectF& r) {
  QPainterPath path;
  path.moveTo(r.left(), r.center().y());
  path.lineTo(r.left() + r.width() * 0.25, r.top());
  path.lineTo(r.left() + r.width() * 0.75, r.bottom());
  path.lineTo(r.right(), r.center().y());
  p.drawPath(path);
}
void glyphRandom(QPainter& p, const QRectF& r) {
  static const double ys[] = {0.6, 0.1, 0.85, 0.35, 0.0};
  QPainterPath path;
  const int n = static_cast<int>(std::size(ys));
  const double step = r.width() / n;
  path.moveTo(r.left(), r.bottom());
  for (int i = 0; i < n; ++i) {
    const double y = r.top() + r.height() * ys[i];
    path.lineTo(r.left() + i * step, y);
    path.lineTo(r.left() + (i + 1) * step, y);
  }
  p.drawPath(path);
}
// An envelope (attack, decay, sustain, release), upside down when inverted, with its number.
void envGlyph(QPainter& p, const QRectF& r, bool inverted, const QString& number) {
  const QRectF g(r.left(), r.top(), r.width() - 4.5, r.height());
  auto y = [&](double f) { return inverted ? g.top() + g.height() * f : g.bottom() - g.height() * f; };
  QPainterPath path;
  path.moveTo(g.left(), y(0));
  path.lineTo(g.left() + g.width() * 0.2, y(1));
  path.lineTo(g.left() + g.width() * 0.45, y(0.55));
  path.lineTo(g.left() + g.width() * 0.75, y(0.55));
  path.lineTo(g.right(), y(0));
  p.drawPath(path);
  p.save();
  text(p, r.right() - 1.6, r.center().y(), number, 5.8, Legend, 0);
  p.restore();
}

void glyphLegends(QPainter& p, double left, std::initializer_list<double> tops, std::initializer_list<Glyph> glyphs,
                  bool right) {
  p.save();
  p.setPen(QPen(Legend, 0.85, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double cx = left + 8;
  auto g = glyphs.begin();
  for (double t : tops) {
    if (g == glyphs.end()) break;
    const double y = t + 8;
    const QRectF box = right ? QRectF(cx + 12.5, y - 2.6, 8.5, 5.2) : QRectF(cx - 21, y - 2.6, 8.5, 5.2);
    (*g)(p, box);
    ++g;
  }
  p.restore();
}

void envModeLegends(QPainter& p, double left, std::initializer_list<double> tops) {
  p.save();
  p.setPen(QPen(Legend, 0.85, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double cx = left + 8;
  // Lowest first: ENV-2 inverted, ENV-2, ENV-1 inverted, ENV-1.
  const bool inv[4] = {true, false, true, false};
  const char* num[4] = {"2", "2", "1", "1"};
  int i = 0;
  for (double t : tops) {
    const double y = t + 8;
    envGlyph(p, QRectF(cx - 25, y - 2.7, 13, 5.4), inv[i], QString::fromLatin1(num[i]));
    if (++i == 4) break;
  }
  p.restore();
}

// A knob's scale: marks at 90 + step * k degrees (k = -n..n) around the knob's centre, the
// pointer's direction for angle a being (-cos a, -sin a) on the screen.
void knobScale(QPainter& p, double left, double top, double stepDeg, int n, int majorEvery,
               const QString& lowText, const QString& highText) {
  const QPointF c(left + 12, top + 12);
  p.save();
  // A dark ring under the knob.
  p.setPen(Qt::NoPen);
  p.setBrush(FaceDark);
  p.drawEllipse(c, 13.6, 13.6);
  for (int k = -n; k <= n; ++k) {
    const double a = (90.0 + stepDeg * k) * Pi / 180.0;
    const QPointF d(-std::cos(a), -std::sin(a));
    const bool major = k % majorEvery == 0;
    const double r0 = 14.4, r1 = major ? 18.6 : 16.4;
    p.setPen(QPen(major ? Legend : LegendDim, major ? 1.0 : 0.7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + d * r0, c + d * r1);
  }
  // The end and centre numbers.
  const double aLow = (90.0 - stepDeg * n) * Pi / 180.0, aHigh = (90.0 + stepDeg * n) * Pi / 180.0;
  const QPointF dl(-std::cos(aLow), -std::sin(aLow)), dh(-std::cos(aHigh), -std::sin(aHigh));
  text(p, c.x() + dl.x() * 21.5 - 2.5, c.y() + dl.y() * 21.5 + 2.0, lowText, 5.8);
  text(p, c.x() + dh.x() * 21.5 + 2.5, c.y() + dh.y() * 21.5 + 2.0, highText, 5.8);
  text(p, c.x(), c.y() - 22.5, QStringLiteral("0"), 5.8);
  p.restore();
}

// The recessed black plate that carries the logo, the keyboard and the transport buttons.
void logoPlate(QPainter& p) {
  const QRectF r(179.5, 149.5, 113.5, 99);
  p.save();
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(14, 14, 16));
  g.setColorAt(1, QColor(26, 27, 30));
  p.setPen(QPen(QColor(96, 100, 108), 0.8));
  p.setBrush(g);
  p.drawRoundedRect(r, 3, 3);
  p.setPen(QPen(QColor(0, 0, 0), 0.8));
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 2.5, 2.5);
  // A fine line under the logo lines and the transport labels.
  p.setPen(QPen(Accent, 0.9));
  p.drawLine(QPointF(186, 189.5), QPointF(288, 189.5));
  p.restore();
}

// The frame of the name display.
void displayBezel(QPainter& p) {
  p.save();
  p.setPen(QPen(QColor(14, 14, 16), 1.0));
  p.setBrush(QColor(18, 18, 20));
  p.drawRoundedRect(QRectF(100.5, 284.5, 138, 31), 3, 3);
  text(p, 169, 278, QStringLiteral("TONE NAME"), 6.0, LegendDim);
  p.restore();
}

void drawPanel(QPainter& p, const QRectF& target) {
  p.save();
  p.translate(target.topLeft());
  p.scale(target.width() / W, target.height() / H);
  p.setClipRect(QRectF(0, 0, W, H));

  drawFace(p, W, H);
  // The stripe between the upper and the lower row.
  p.fillRect(QRectF(2, 330.5, W - 4, 2.2), Accent);

  // ---- sections --------------------------------------------------------------------------------
  section(p, QRectF(3.5, 8.5, 95, 318), QStringLiteral("DCO-1"));
  {
    // DCO-2: wide above for its levers and knobs, narrow below for its sliders.
    QPainterPath o;
    o.moveTo(101.5, 8.5);
    o.lineTo(241.5, 8.5);
    o.lineTo(241.5, 146.5);
    o.lineTo(176.5, 146.5);
    o.lineTo(176.5, 258.5);
    o.lineTo(101.5, 258.5);
    o.closeSubpath();
    section(p, o, QStringLiteral("DCO-2"));
    // The MIXER's frame opens where the logo plate sits.
    QPainterPath m;
    m.moveTo(244.5, 146.5);
    m.lineTo(244.5, 8.5);
    m.lineTo(336.5, 8.5);
    m.lineTo(336.5, 326.5);
    m.lineTo(244.5, 326.5);
    m.lineTo(244.5, 252.5);
    section(p, m, QStringLiteral("MIXER"));
  }
  section(p, QRectF(339.5, 8.5, 128, 318), QStringLiteral("VCF"));
  section(p, QRectF(470.5, 8.5, 54, 318), QStringLiteral("VCA"));
  section(p, QRectF(3.5, 341.5, 113, 111), QStringLiteral("LFO"));
  section(p, QRectF(119.5, 341.5, 181, 111), QStringLiteral("ENV-1"));
  section(p, QRectF(303.5, 341.5, 174, 111), QStringLiteral("ENV-2"));
  section(p, QRectF(480.5, 341.5, 44, 111), QStringLiteral("CHORUS"));
  // The DCO's common switches under DCO-1.
  p.save();
  p.setPen(QPen(Line, 0.6, Qt::DotLine));
  p.drawLine(QPointF(8, 256.5), QPointF(94, 256.5));
  p.restore();

  screw(p, 7, 4.8);
  screw(p, W - 7, 4.8);
  screw(p, 7, H - 4.8);
  screw(p, W - 7, H - 4.8);

  const double px = 6.6;  // element captions

  // ---- DCO-1 --------------------------------------------------------------------------------------
  const auto up4 = {62.0, 52.0, 42.0, 32.0};
  const auto lo4 = {308.0, 298.0, 288.0, 278.0};
  caption(p, "DCO1_Range", {{27, 22, px}});
  leverSlot(p, 19, up4, false);
  leverLegends(p, 19, up4, leverNames("DCO1_Range"), false, 5.8);
  caption(p, "DCO1_Waveform", {{67, 22, px}});
  leverSlot(p, 59, up4, false);
  glyphLegends(p, 59, up4, {glyphNoise, glyphSquare, glyphPulse, glyphSaw}, false);
  caption(p, "DCO1_Tune", {{46, 87, px}});
  knobScale(p, 34, 102, 12, 12, 6, QStringLiteral("-12"), QStringLiteral("+12"));
  caption(p, "DCO1_LFO", {{27, 145, px}});
  sliderSlot(p, 19, 232);
  caption(p, "DCO1_ENV", {{66, 145, px}});
  sliderSlot(p, 58, 232);
  text(p, 13, 262, QStringLiteral("DCO"), 6.0, LegendDim, 1);
  caption(p, "DCO_Dynamics", {{27, 271, px}});
  leverSlot(p, 19, lo4, false);
  leverLegends(p, 19, lo4, leverNames("DCO_Dynamics"), false, 5.4);
  caption(p, "DCO_Mode", {{70, 271, px}});
  leverSlot(p, 59, lo4, false);
  envModeLegends(p, 59, lo4);

  // ---- DCO-2 --------------------------------------------------------------------------------------
  caption(p, "DCO2_Range", {{127, 22, px}});
  leverSlot(p, 119, up4, false);
  leverLegends(p, 119, up4, leverNames("DCO2_Range"), false, 5.8);
  caption(p, "DCO2_Waveform", {{163, 22, px}});
  leverSlot(p, 159, up4, false);
  glyphLegends(p, 159, up4, {glyphNoise, glyphSquare, glyphPulse, glyphSaw}, false);
  caption(p, "DCO2_Crossmod", {{213, 22, px}});
  leverSlot(p, 189, up4, true);
  leverLegends(p, 189, up4, leverNames("DCO2_Crossmod"), true, 5.4);
  caption(p, "DCO2_Tune", {{136, 87, px}});
  knobScale(p, 124, 102, 12, 12, 6, QStringLiteral("-12"), QStringLiteral("+12"));
  caption(p, "DCO2_FTune", {{196, 87, px}});
  knobScale(p, 184, 102, 30, 5, 5, QStringLiteral("-50"), QStringLiteral("+50"));
  caption(p, "DCO2_LFO", {{127, 145, px}});
  sliderSlot(p, 119, 232);
  caption(p, "DCO2_ENV", {{166, 145, px}});
  sliderSlot(p, 158, 232);

  // ---- MIXER --------------------------------------------------------------------------------------
  caption(p, "Mixer_DCO1", {{267, 22, px}});
  sliderSlot(p, 259, 112);
  caption(p, "Mixer_DCO2", {{306, 22, px}});
  sliderSlot(p, 298, 112);
  caption(p, "Mixer_ENV", {{307, 145, px}});
  sliderSlot(p, 299, 232);
  caption(p, "Mixer_Dynamics", {{267, 271, px}});
  leverSlot(p, 259, lo4, false);
  leverLegends(p, 259, lo4, leverNames("Mixer_Dynamics"), false, 5.4);
  caption(p, "Mixer_Mode", {{310, 271, px}});
  leverSlot(p, 299, lo4, false);
  envModeLegends(p, 299, lo4);

  // ---- VCF ----------------------------------------------------------------------------------------
  caption(p, "VCF_HPF", {{367, 22, px}});
  leverSlot(p, 359, up4, false);
  leverLegends(p, 359, up4, leverNames("VCF_HPF"), false, 5.8);
  caption(p, "VCF_CutoffF", {{407, 19.5, px}, {407, 27, 5.6}});
  sliderSlot(p, 399, 112);
  caption(p, "VCF_Res", {{446, 22, px}});
  sliderSlot(p, 438, 112);
  caption(p, "VCF_LFO", {{368, 145, px}});
  sliderSlot(p, 360, 232);
  caption(p, "VCF_ENV", {{407, 145, px}});
  sliderSlot(p, 399, 232);
  caption(p, "VCF_Keyfollow", {{446, 138.5, px}, {446, 146, 5.6}});
  sliderSlot(p, 438, 232);
  caption(p, "VCF_Dynamics", {{367, 271, px}});
  leverSlot(p, 359, lo4, false);
  leverLegends(p, 359, lo4, leverNames("VCF_Dynamics"), false, 5.4);
  caption(p, "VCF_Mode", {{410, 271, px}});
  leverSlot(p, 399, lo4, false);
  envModeLegends(p, 399, lo4);

  // ---- VCA ----------------------------------------------------------------------------------------
  caption(p, "VCA_Level", {{497, 22, px}});
  sliderSlot(p, 489, 112);
  caption(p, "VCA_Mode", {{497, 140, px}});
  leverSlot(p, 489, {162.0, 152.0}, true);
  leverLegends(p, 489, {162.0, 152.0}, leverNames("VCA_Mode"), true, 5.2);
  caption(p, "VCA_Dynamics", {{497, 271, px}});
  leverSlot(p, 489, lo4, false);
  leverLegends(p, 489, lo4, leverNames("VCA_Dynamics"), false, 5.4);

  // ---- LFO ----------------------------------------------------------------------------------------
  const auto lfo3 = {397.0, 387.0, 377.0};
  caption(p, "LFO_Waveform", {{22, 362, px}});
  leverSlot(p, 18, lfo3, false);
  glyphLegends(p, 18, lfo3, {glyphRandom, glyphSquare, glyphTriangle}, false);
  caption(p, "LFO_DelayT", {{53, 354, 5.6}});
  sliderSlot(p, 45, 437);
  caption(p, "LFO_Rate", {{92, 354, px}});
  sliderSlot(p, 84, 437);

  // ---- ENV-1, ENV-2 ---------------------------------------------------------------------------------
  const auto kf4 = {418.0, 408.0, 398.0, 388.0};
  const char* adsr[2][4] = {{"ENV1_Attack", "ENV1_Decay", "ENV1_Sustain", "ENV1_Release"},
                            {"ENV2_Attack", "ENV2_Decay", "ENV2_Sustain", "ENV2_Release"}};
  for (int e = 0; e < 2; ++e) {
    const double x0 = e == 0 ? 135 : 315;
    for (int i = 0; i < 4; ++i) {
      const double x = x0 + 30 * i;
      caption(p, adsr[e][i], {{x + 8, 354, 5.6}});
      sliderSlot(p, x, 437);
    }
    const double kx = e == 0 ? 265 : 445;
    caption(p, e == 0 ? "ENV1_Keyfollow" : "ENV2_Keyfollow", {{kx + 15, 370, 5.6}, {kx + 15, 377.5, 5.6}});
    leverSlot(p, kx, kf4, true);
    leverLegends(p, kx, kf4, leverNames(e == 0 ? "ENV1_Keyfollow" : "ENV2_Keyfollow"), true, 5.4);
  }

  // ---- CHORUS -------------------------------------------------------------------------------------
  const auto ch3 = {418.0, 408.0, 398.0};
  leverSlot(p, 488, ch3, true);
  leverLegends(p, 488, ch3, leverNames("Chorus_Mode"), true, 5.4);

  // ---- the middle: logo plate, name display -------------------------------------------------------
  logoPlate(p);
  displayBezel(p);

  p.restore();
}

// The logo: the program's name as a wordmark with a small waveform.
void drawLogo(QPainter& p, const QRectF& r) {
  p.save();
  p.translate(r.topLeft());
  p.scale(r.width() / 107.0, r.height() / 34.0);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setBold(true);
  f.setItalic(true);
  const double dpi = p.device() ? p.device()->logicalDpiY() : 96.0;
  f.setPointSizeF(21.0 * 72.0 / (dpi > 0 ? dpi : 96.0));
  f.setLetterSpacing(QFont::PercentageSpacing, 96);
  QPainterPath word;
  word.addText(0, 0, f, QStringLiteral("Zephyra"));
  const QRectF b = word.boundingRect();
  word.translate((107 - b.width()) / 2 - b.left(), 25 - 0.0);
  fillLettering(p, word, 6, 27);
  // A sweep under the name.
  QPainterPath wave;
  wave.moveTo(8, 30);
  for (int i = 0; i <= 90; ++i) {
    const double x = 8 + i;
    wave.lineTo(x, 30 - 2.2 * std::sin(i / 90.0 * 3 * 2 * Pi) * (1 - i / 110.0));
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Accent, 1.1, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(wave);
  p.restore();
}

void drawSmallLine(QPainter& p, const QRectF& r, const QString& s, const QColor& c) {
  p.save();
  p.translate(r.topLeft());
  p.scale(r.width() / 107.0, r.height() / 14.0);
  text(p, 53.5, 7, s, 7.2, c, 0, true);
  p.restore();
}

}  // namespace

void RegisterEditorArtwork(Artwork& art) {
  art.registerPainter("Editor_Panel", [](QPainter& p, const QRectF& r, int) { drawPanel(p, r); });
  art.registerPainter("Editor_Logo", [](QPainter& p, const QRectF& r, int) { drawLogo(p, r); });
  art.registerPainter("Editor_Version", [](QPainter& p, const QRectF& r, int) {
    drawSmallLine(p, r, QStringLiteral("VERSION " ZEPHYRA_VERSION), LegendDim);
  });
  art.registerPainter("Editor_Author", [](QPainter& p, const QRectF& r, int) {
    drawSmallLine(p, r, QStringLiteral("JX-8P \u00b7 MKS-70 PROGRAMMER"), Legend);
  });
}

}  // namespace zephyra::platform
