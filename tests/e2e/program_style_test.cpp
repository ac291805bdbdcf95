// The program's style draws every widget with one palette object per set of colours: widgets
// whose palettes are their own but equal share it (and so the style's cached pixmaps), however
// many windows come and go.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QWidget>

#include <memory>

#include "hosts/qt/program_style.h"

namespace {

using zephyra::platform::ProgramStyle;

// A window of boxes in the colours a form gives them: each widget gets a palette of its own.
void showAWindow(const QColor& back, const QColor& fore) {
  auto window = std::make_unique<QWidget>();
  for (int i = 0; i < 6; ++i) {
    QWidget* boxes[] = {new QComboBox(window.get()), new QLineEdit(window.get()), new QListWidget(window.get())};
    for (QWidget* w : boxes) {
      QPalette pal = w->palette();
      pal.setColor(QPalette::Base, back);
      pal.setColor(QPalette::Text, fore);
      w->setPalette(pal);
    }
    static_cast<QComboBox*>(boxes[0])->addItems({"Roland JX-8P", "Roland MKS-70"});
  }
  window->resize(400, 300);
  (void)window->grab();  // paints every box
}

TEST(ProgramStyle, EqualPalettesAreSharedHoweverManyWindowsAreShown) {
  ASSERT_NE(dynamic_cast<ProgramStyle*>(QApplication::style()), nullptr) << "the program's style is not installed";
  showAWindow(Qt::white, Qt::black);
  showAWindow(Qt::black, Qt::green);
  const int afterFirst = ProgramStyle::sharedPalettes();
  for (int i = 0; i < 40; ++i) {
    showAWindow(Qt::white, Qt::black);
    showAWindow(Qt::black, Qt::green);
  }
  EXPECT_EQ(ProgramStyle::sharedPalettes(), afterFirst);
  // Another set of colours is one more palette, not one per widget.
  showAWindow(Qt::darkGray, Qt::white);
  EXPECT_LE(ProgramStyle::sharedPalettes(), afterFirst + 2);
}

}  // namespace
