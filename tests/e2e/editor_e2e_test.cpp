// The real program's Editor: Qt's widgets on the offscreen platform, the output on a JACK port.
// A real mouse drag on the VCF resonance slider and PgUp on the DCO-1 range lever reach a JACK
// client as the exact SysEx bytes, and the name display shows the value for a second.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "editor/editor.h"
#include "sequencer/seq_engine.h"
#include "sequencer/sequencer_window.h"
#include "jack_support.h"
#include "program_on_peer.h"
#include "qt_support.h"
#include "hosts/qt/qt_host.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;
using e2e::JackPeer;

using e2e::pump;
using e2e::pumpUntil;
using e2e::qtApp;

Bytes param(int index, int value) {
  return {0xF0, 0x41, 0x36, 0x00, 0x21, 0x20, 0x01, static_cast<std::uint8_t>(index),
          static_cast<std::uint8_t>(value), 0xF7};
}

class EditorE2E : public e2e::ProgramOnJackPeer {
 protected:
  EditorE2E() : ProgramOnJackPeer("editor-e2e", "zephyra-jx8p-panel") {}
  void SetUp() override {
    ProgramOnJackPeer::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(program->midi.MidiEnabled, 1);
    pump(50ms);
  }

  Editor& ed() { return *program->editor; }
  QWidget* widget(ui::Control& c) {
    QWidget* w = host->qtUi().widget(c);
    EXPECT_NE(w, nullptr) << c.name;
    return w;
  }
  // The Editor's panel widget, whose coordinates are the panel's pixels.
  QWidget* panel() { return host->qtUi().client(ed()) ? host->qtUi().client(ed()) : host->qtUi().window(ed()); }

  // A mouse event at a point of the panel, delivered to the control's widget as Qt would
  // deliver it while that widget holds the mouse (positions relative to where it is now).
  void mouse(QEvent::Type type, ui::Control& c, QPoint panelPoint, Qt::MouseButton button, Qt::MouseButtons held) {
    QWidget* w = widget(c);
    QWidget* pw = panel();
    ASSERT_TRUE(w && pw);
    const QPointF global = pw->mapToGlobal(QPointF(panelPoint));
    const QPointF local = w->mapFromGlobal(global);
    QMouseEvent e(type, local, local, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    pump(5ms);
  }
  void key(ui::Control& c, int qtKey) {
    QWidget* w = widget(c);
    ASSERT_TRUE(w);
    QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
    pump(5ms);
  }
  // The message bytes the peer received.
  std::vector<Bytes> received() {
    std::vector<Bytes> out;
    for (const auto& e : peer->events()) out.push_back(e.bytes);
    return out;
  }
  std::string shownName() {
    if (auto* le = qobject_cast<QLineEdit*>(host->qtUi().widget(ed().Tone_Name))) return le->text().toStdString();
    return ed().Tone_Name.text;
  }
};

TEST_F(EditorE2E, DraggingTheResonanceSliderSendsEachValue) {
  StoreToneName(*program, "E2E TONE");
  ShowTone(*program);
  ASSERT_EQ(ed().VCF_Res.top, 112);
  peer->clear();

  // Press 8 pixels into the handle, then drag up 32 and 40 pixels, as a hand would: the point
  // of the handle that was grabbed follows the pointer.
  mouse(QEvent::MouseButtonPress, ed().VCF_Res, {446, 120}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, ed().VCF_Res, {446, 120 - 32}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(program->tone.ToneData[35], 32);
  EXPECT_EQ(ed().VCF_Res.top, 112 - 32 * 80 / 127);
  mouse(QEvent::MouseMove, ed().VCF_Res, {446, 120 - 32 - 40}, Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, ed().VCF_Res, {446, 120 - 32 - 40}, Qt::LeftButton, Qt::NoButton);
  // The pointer at 48, 52 pixels above the grabbed point, which then stood at 92 + 8: 32 + 52.
  EXPECT_EQ(program->tone.ToneData[35], 84);
  EXPECT_EQ(ed().VCF_Res.top, 112 - 84 * 80 / 127);
  EXPECT_EQ(host->qtUi().widget(ed().VCF_Res)->y(), ed().VCF_Res.top);

  ASSERT_TRUE(peer->waitForEvents(3, 3s)) << "received " << peer->events().size() << " messages";
  EXPECT_EQ(received(), (std::vector<Bytes>{param(35, 0), param(35, 32), param(35, 84)}));

  // The value shows for a second, then the name comes back.
  EXPECT_EQ(shownName(), "65");  // 84 * 99 \ 127
  pump(700ms);
  EXPECT_EQ(shownName(), "65");
  EXPECT_TRUE(pumpUntil([&] { return shownName() == "E2E TONE"; }, 1500ms)) << shownName();
}

TEST_F(EditorE2E, PageUpOnTheRangeLeverSendsTheNextPosition) {
  ed().DCO1_Range.setFocus();
  pump(20ms);
  peer->clear();
  key(ed().DCO1_Range, Qt::Key_PageUp);
  ASSERT_TRUE(peer->waitForEvents(1, 3s));
  EXPECT_EQ(received(), (std::vector<Bytes>{param(11, 32)}));
  EXPECT_EQ(program->tone.ToneData[11], 32);
  EXPECT_EQ(ed().DCO1_Range.top, 52);
  EXPECT_EQ(host->qtUi().widget(ed().DCO1_Range)->y(), 52);
}

// The transport buttons' icons cover most of their 22 x 22 faces and take no mouse input: a
// click in the middle of the icon, delivered to whatever widget Qt finds under the pointer, is a
// click on the face. The Editor's stop button then sends All Notes Off, the Sequencer's start
// button plays the first step.
TEST_F(EditorE2E, AClickOnATransportIconWorksTheButtonBeneath) {
  // Delivers a press and a release at a point of the form's window as Qt delivers a real click:
  // to the widget under the pointer.
  auto clickAt = [&](QWidget* top, QPoint p) {
    QWidget* target = top->childAt(p);
    if (!target) target = top;
    const QPointF global = top->mapToGlobal(QPointF(p));
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent down(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
    pump(10ms);
    return target;
  };
  auto iconCentre = [&](QWidget* top, ui::Control& icon) {
    QWidget* w = widget(icon);
    return w ? w->mapTo(top, w->rect().center()) : QPoint();
  };

  peer->clear();
  QWidget* pw = panel();
  ASSERT_TRUE(pw);
  QWidget* hit = clickAt(pw, iconCentre(pw, ed().ED_Seq_Stop_Pic));
  EXPECT_EQ(hit, widget(ed().ED_Seq_Stop));
  // The click is handled from the event loop: keep it running while waiting.
  ASSERT_TRUE(pumpUntil([&] { return !peer->events().empty(); }, 5s))
      << "no All Notes Off (connections to the synthesizer: " << peer->inConnections() << ")";
  EXPECT_EQ(received().front(), (Bytes{0xB0, 0x7B, 0x00}));

  ShowSequencer(*program);
  pump(50ms);
  ASSERT_TRUE(program->sequencer);
  Sequencer& seq = *program->sequencer;
  program->seq.SeqCells[0] = 127;  // step 1, top row
  QWidget* sw = host->qtUi().window(seq);
  ASSERT_TRUE(sw);
  peer->clear();
  hit = clickAt(host->qtUi().client(seq), iconCentre(host->qtUi().client(seq), seq.Seq_Start_Pic));
  EXPECT_EQ(hit, widget(seq.Seq_Start));
  EXPECT_TRUE(program->seq.SequencerRunning || pumpUntil([&] { return program->seq.SequencerRunning; }, 1s));
  EXPECT_TRUE(pumpUntil(
      [&] {
        for (const Bytes& b : received())
          if (b.size() == 3 && b[0] == 0x90 && b[2] == 127) return true;
        return false;
      },
      3s))
      << "the first step's note did not arrive (" << received().size() << " messages)";
  SeqStop(*program);
  pump(20ms);
}


// The shut-down question answered Cancel: the program goes on with the main window active and
// the Editor focused, so the Windows menu still marks "1 Editor".
TEST_F(EditorE2E, CancellingTheShutDownKeepsTheEditorMarkedInTheWindowsMenu) {
  Program& p = *program;
  QWidget* mainWindow = host->qtUi().window(*p.main);
  ASSERT_TRUE(mainWindow);
  mainWindow->activateWindow();
  pump(50ms);
  auto editorMarked = [&]() -> std::optional<bool> {
    for (QMenu* m : mainWindow->findChildren<QMenu*>()) {
      if (m->title() != QStringLiteral("&Windows")) continue;
      Q_EMIT m->aboutToShow();
      for (QAction* a : m->actions())
        if (a->text() == QStringLiteral("&1 Editor")) return a->isChecked();
    }
    return std::nullopt;
  };
  ASSERT_EQ(editorMarked(), std::optional<bool>(true));
  std::vector<std::string> asked;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    asked.push_back(box->text().toStdString());
    box->button(QMessageBox::Cancel)->click();
  });
  answerer.start(20);
  p.tone.ToneSaved = false;
  EXPECT_FALSE(RequestClose(p));
  pump(100ms);
  answerer.stop();
  EXPECT_EQ(asked, (std::vector<std::string>{"Save actual TONE first?"}));
  EXPECT_EQ(editorMarked(), std::optional<bool>(true));
}

}  // namespace
}  // namespace zephyra
