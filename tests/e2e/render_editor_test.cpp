// The Editor drawn by the Qt renderer to PNG files under the build tree (for people to look
// at): a new tone, and the factory tone BRIGHT loaded from its file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "panel/panel_controls.h"
#include "hosts/qt/artwork.h"
#include "hosts/qt/qt_host.h"
#include "hosts/qt/qt_ui_canvas.h"
#include "qt_support.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "dialogs/tone_files.h"
#include "tone/sysex.h"
#include "tone/tone_file.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using e2e::qtApp;

// The panel's pixel at x, y (panel coordinates) in a picture rendered at device pixel ratio 2.
QColor at(const QImage& img, int x, int y) { return img.pixelColor(2 * x + 1, 2 * y + 1); }

TEST(RenderEditor, NewToneAndBright) {
  qtApp();
  platform::QtHost host;
  Program p(host);
  p.midi.MidiEnabled = 0;  // nothing to send to
  p.main = std::make_unique<MainWindow>(p);
  Editor& ed = LoadEditor(p);
  SetupHeaders(p);
  NewTone(p);
  std::filesystem::create_directories(ZEPHYRA_RENDER_DIR);

  const std::string fresh = std::string(ZEPHYRA_RENDER_DIR) + "/editor_new_tone.png";
  std::filesystem::remove(fresh);
  ASSERT_TRUE(host.ui().renderToPng(ed, fresh));
  QImage a(QString::fromStdString(fresh));
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(a.width(), 2 * 528);
  EXPECT_EQ(a.height(), 2 * 456);
  // The panel artwork is drawn (its orange stripe between the rows), the name display is black.
  const QColor stripe = at(a, 60, 331);
  EXPECT_GT(stripe.red(), 180);
  EXPECT_LT(stripe.blue(), 90);
  EXPECT_EQ(at(a, 107, 293), QColor(0, 0, 0));
  // A slider handle at the bottom of its slot (value 0): VCF_Res at 438, 112.
  EXPECT_NE(at(a, 446, 120), at(a, 446, 60));

  // BRIGHT from a copy of its file.
  const auto dir = std::filesystem::temp_directory_path() / ("zephyra-render-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto copy = dir / "bright.syx";
  std::filesystem::copy_file(std::string(ZEPHYRA_FIXTURES) + "/tones/bright.syx", copy,
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(LoadToneFile(p, copy.string(), "Open"));
  EXPECT_EQ(p.tone.ToneName, "BRIGHT");
  EXPECT_EQ(ed.Tone_Name.text, "BRIGHT");
  const std::string bright = std::string(ZEPHYRA_RENDER_DIR) + "/editor_bright.png";
  std::filesystem::remove(bright);
  ASSERT_TRUE(host.ui().renderToPng(ed, bright));
  QImage b(QString::fromStdString(bright));
  ASSERT_FALSE(b.isNull());
  EXPECT_NE(a, b);
  // The cutoff slider stands where its value puts it.
  const int top = ed.VCF_CutoffF.top;
  EXPECT_EQ(top, 112 - std::min<int>(p.tone.ToneData[34], 127) * 80 / 127);

  // The Editor in the main window's workspace, which it fills.
  p.main->width = 528;
  p.main->height = 456;
  host.ui().show(*p.main);
  host.ui().show(ed);
  const std::string framed = std::string(ZEPHYRA_RENDER_DIR) + "/editor_in_main_window.png";
  std::filesystem::remove(framed);
  EXPECT_TRUE(host.ui().renderToPng(*p.main, framed));

  host.ui().unload(ed);
  host.ui().unload(*p.main);
  std::filesystem::remove_all(dir);
}


// Every paint event of the widgets of a window, with its rectangle in the given widget's
// coordinates.
struct PaintLog : QObject {
  struct Paint {
    QPointer<QWidget> w;
    QRect rect;
  };
  QWidget* frame;
  std::vector<Paint> paints;
  explicit PaintLog(QWidget* top, QWidget* frameOf) : frame(frameOf) {
    top->installEventFilter(this);
    for (QWidget* w : top->findChildren<QWidget*>()) w->installEventFilter(this);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      auto* w = static_cast<QWidget*>(o);
      const QRect r = static_cast<QPaintEvent*>(e)->rect();
      paints.push_back({w, QRect(frame->mapFromGlobal(w->mapToGlobal(r.topLeft())), r.size())});
    }
    return false;
  }
};

// The window as it is in its backing store (device pixels).
QImage storeImage(QWidget* top) {
  QPaintDevice* d = top->backingStore() ? top->backingStore()->paintDevice() : nullptr;
  return d && d->devType() == QInternal::Image ? static_cast<QImage*>(d)->copy() : QImage();
}

// The idle Editor: a tick of the selection blink repaints no widget and draws no artwork again;
// it copies the element's cached picture into the window, and what it shows there is, pixel for
// pixel, what a repaint of the element shows. Every kind of element that blinks (lever, slider
// cap, knob pointer, lamp), at zooms 100, 125 and 200 %; nothing outside the element changes,
// and a widget lying over part of the element keeps its pixels.
TEST(RenderEditor, TheBlinkShowsWhatARepaintShowsWithoutRepainting) {
  using namespace std::chrono_literals;
  qtApp();
  platform::QtHost host;
  Program p(host);
  p.midi.MidiEnabled = 0;
  p.main = std::make_unique<MainWindow>(p);
  Editor& ed = LoadEditor(p);
  SetupHeaders(p);
  NewTone(p);
  host.ui().show(*p.main);
  host.ui().show(ed);
  e2e::pump(300ms);
  auto* client = dynamic_cast<platform::FormClient*>(host.qtUi().client(ed));
  ASSERT_TRUE(client);
  QWidget* top = host.qtUi().window(*p.main);
  ASSERT_FALSE(storeImage(top).isNull());
  ASSERT_EQ(storeImage(top).devicePixelRatio(), 1.0);  // box below in window pixels
  std::map<std::string, ui::Control*> byLook;
  for (ui::Control* c : ed.controls())
    if (c->visible && !panel::BlinkPicture(c->tag, 0).empty() && (!byLook.count(c->tag) || c->container))
      byLook[c->tag] = c;  // a knob blinks its pointer, the element inside it
  ASSERT_GE(byLook.size(), 4u);

  auto tick = [&](ui::Control* c) {
    host.qtUi().dispatch([&] {
      p.panel.SelectedControl = c;
      panel::BlinkTick(p);
    });
    e2e::pump(10ms);
  };
  for (const double zoom : {1.0, 1.25, 2.0}) {
    host.ui().setZoom(zoom);
    // The main window as large as the zoomed Editor, which fills its workspace.
    p.main->width = static_cast<int>(std::ceil(EditorWidth * zoom));
    p.main->height = static_cast<int>(std::ceil(EditorHeight * zoom)) + 40;
    host.ui().refresh();
    e2e::pump(100ms);
    const int backdrops = client->backdropDraws();
    for (const auto& [tag, c] : byLook) {
      auto* element = dynamic_cast<platform::Canvas*>(host.qtUi().widget(*c));
      ASSERT_TRUE(element) << tag;
      const QRect box(element->mapTo(top, QPoint(0, 0)), element->size());
      // Its two pictures are drawn at its first two ticks, then only copied.
      tick(c);
      tick(c);
      const int looks = element->lookDraws();
      QImage shown[2];
      PaintLog log(top, top);
      for (int t = 0; t < 4; ++t) {
        const QImage before = storeImage(top);
        log.paints.clear();
        tick(c);
        EXPECT_TRUE(log.paints.empty()) << tag << " at " << zoom << ": a widget was repainted";
        const QImage blinked = storeImage(top);
        element->repaint();
        const QImage repainted = storeImage(top);
        EXPECT_EQ(blinked.copy(box), repainted.copy(box)) << tag << " at " << zoom << ", phase " << p.panel.BlinkPhase;
        // Outside the element nothing changed.
        QImage outside = blinked, was = before;
        for (QImage* img : {&outside, &was}) {
          QPainter pt(img);
          pt.fillRect(box, Qt::black);
        }
        EXPECT_EQ(outside, was) << tag << " at " << zoom;
        shown[p.panel.BlinkPhase] = blinked.copy(box);
      }
      ASSERT_TRUE(QRect(QPoint(0, 0), storeImage(top).size()).contains(box)) << tag << " at " << zoom;
      EXPECT_NE(shown[0], shown[1]) << tag << " at " << zoom << ": the blink shows no change";
      EXPECT_EQ(element->lookDraws(), looks) << tag << " at " << zoom;
      panel::Deselect(p, *c);
      p.panel.SelectedControl = nullptr;
      host.ui().refresh();
      e2e::pump(10ms);
    }
    EXPECT_EQ(client->backdropDraws(), backdrops) << "at " << zoom;
  }

  // A widget over the left half of an element: the blink leaves its pixels alone.
  host.ui().setZoom(1.0);
  host.ui().refresh();
  e2e::pump(100ms);
  ui::Control* c = byLook.begin()->second;
  QWidget* element = host.qtUi().widget(*c);
  QWidget cover(element->parentWidget());
  cover.setAutoFillBackground(true);
  QPalette pal = cover.palette();
  pal.setColor(QPalette::Window, QColor(1, 200, 3));
  cover.setPalette(pal);
  cover.setGeometry(element->x(), element->y(), element->width() / 2, element->height());
  cover.show();
  cover.raise();
  e2e::pump(50ms);
  const QPoint covered = element->mapTo(top, QPoint(1, element->height() / 2));
  for (int t = 0; t < 2; ++t) {
    tick(c);
    EXPECT_EQ(storeImage(top).pixelColor(covered), QColor(1, 200, 3));
  }
  host.ui().unload(ed);
  host.ui().unload(*p.main);
}

// A paint device that keeps the texts drawn on it (with their centres) and ignores the rest.
class TextRecorder : public QPaintDevice {
 public:
  struct Item {
    QString text;
    QPointF centre;  // of the baseline, in device pixels
  };
  std::vector<Item> items;
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return 528;
      case PdmHeight: return 456;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  struct Engine : QPaintEngine {
    explicit Engine(TextRecorder* r) : QPaintEngine(AllFeatures), rec(r) {}
    TextRecorder* rec;
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& ti) override {
      const QTransform t = painter()->transform();
      rec->items.push_back({ti.text(), t.map(QPointF(p.x() + ti.width() / 2, p.y()))});
    }
    Type type() const override { return User; }
  };
  mutable Engine engine_{this};
};

// The panel prints the JX-8P's own legends in full: a legend is printed on one line, or word by
// word in a column (each word centred under the one before it).
TEST(RenderEditor, PanelPrintsTheFullLegends) {
  qtApp();
  ui::PictureStore editors;  // the captions and legends the Editor gives its panel
  RegisterEditorPictures(editors);
  platform::Artwork::instance().takeTexts(editors);
  TextRecorder rec;
  {
    QPainter p(&rec);
    platform::Artwork::instance().draw(p, QRectF(0, 0, 528, 456), {"Editor_Panel", -1});
  }
  ASSERT_FALSE(rec.items.empty());
  auto count = [&](const QString& legend) {
    const QStringList words = legend.split(QLatin1Char(' '));
    int n = 0;
    for (const auto& first : rec.items) {
      if (first.text == legend) {
        ++n;
        continue;
      }
      if (words.size() < 2 || first.text != words[0]) continue;
      QPointF at = first.centre;
      int found = 1;
      for (; found < words.size(); ++found) {
        bool next = false;
        for (const auto& it : rec.items)
          if (it.text == words[found] && std::abs(it.centre.x() - at.x()) < 3 && it.centre.y() > at.y() &&
              it.centre.y() - at.y() < 12) {
            at = it.centre;
            next = true;
            break;
          }
        if (!next) break;
      }
      if (found == words.size()) ++n;
    }
    return n;
  };
  // The elements' legends and how often the panel has them (DCO-1, DCO-2, MIXER, VCF, VCA, LFO,
  // ENV-1, ENV-2).
  const std::map<QString, int> legends = {
      {"RANGE", 2},    {"WAVEFORM", 3}, {"TUNE", 2},       {"FINE TUNE", 1},   {"CROSS MOD", 1}, {"LFO", 3},
      {"ENV", 4},      {"DYNAMICS", 4}, {"ENV MODE", 4},   {"DCO-1", 1},       {"DCO-2", 1},     {"HPF", 1},
      {"CUTOFF FREQ", 1}, {"RES", 1},   {"KEY FOLLOW", 3}, {"LEVEL", 1},       {"DELAY TIME", 1}, {"RATE", 1},
      {"ATTACK", 2},   {"DECAY", 2},    {"SUSTAIN", 2},    {"RELEASE", 2}};
  for (const auto& [legend, times] : legends) EXPECT_GE(count(legend), times) << legend.toStdString();
  for (const char* shortened : {"KEY FLW", "WAVE", "DELAY"})
    EXPECT_EQ(count(QString::fromLatin1(shortened)), 0) << shortened;
}

// The elements' captions and the levers' position legends are the tone parameter table's, as the
// Editor gives them to its panel picture (ui data): the artwork prints none of its own.
TEST(RenderEditor, TheLegendsComeFromTheToneTable) {
  qtApp();
  auto record = [](const ui::PictureStore& store) {
    platform::Artwork::instance().takeTexts(store);
    TextRecorder rec;
    {
      QPainter p(&rec);
      platform::Artwork::instance().draw(p, QRectF(0, 0, 528, 456), {"Editor_Panel", -1});
    }
    std::map<QString, int> n;
    for (const auto& it : rec.items) ++n[it.text];
    return n;
  };
  ui::PictureStore editors;
  RegisterEditorPictures(editors);
  std::map<QString, int> with = record(editors);
  std::map<QString, int> without = record(ui::PictureStore{});
  platform::Artwork::instance().takeTexts(editors);  // as the program has them
  // Two ranges; DCO-2's cross mod; four dynamics, two key follows, the cross mod and the chorus
  // start at OFF; the steps of those six and the HPF; the VCA's envelope mode; the chorus.
  const std::map<QString, int> legends = {
      {"16'", 2}, {"8'", 2}, {"4'", 2}, {"2'", 2}, {"SYNC 1", 1}, {"SYNC 2", 1}, {"X-MOD", 1}, {"OFF", 8},
      {"0", 1},   {"1", 7},  {"2", 7},  {"3", 7},  {"GATE", 1},   {"ENV2", 1},   {"I", 1},     {"II", 1}};
  for (const auto& [legend, times] : legends) EXPECT_EQ(with[legend] - without[legend], times) << legend.toStdString();
  // The captions (a caption set word by word in a column counts each word; the section titles,
  // the artwork's own, are in both).
  const std::map<QString, int> captions = {
      {"RANGE", 2}, {"WAVEFORM", 3}, {"TUNE", 2}, {"FINE TUNE", 1}, {"CROSS MOD", 1}, {"LFO", 3}, {"ENV", 4},
      {"DYNAMICS", 4}, {"ENV MODE", 4}, {"DCO-1", 1}, {"DCO-2", 1}, {"HPF", 1}, {"CUTOFF", 1}, {"FREQ", 1},
      {"RES", 1}, {"KEY", 3}, {"FOLLOW", 3}, {"LEVEL", 1}, {"DELAY TIME", 1}, {"RATE", 1}, {"ATTACK", 2},
      {"DECAY", 2}, {"SUSTAIN", 2}, {"RELEASE", 2}};
  for (const auto& [text, times] : captions) EXPECT_EQ(with[text] - without[text], times) << text.toStdString();
}

}  // namespace
}  // namespace zephyra
