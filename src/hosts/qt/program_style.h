#pragma once
// The program's widget style: Fusion, with one palette object for each set of colours. Fusion keeps
// what it draws in the pixmap cache under keys that include the palette's identity, and those keys
// outlive the widgets; every control has a palette of its own (its back and fore colours), so
// without this every window opened added keys for good. Here each drawing call sees the one
// shared palette whose colours equal the widget's, so equal controls share their cache entries.
#include <QProxyStyle>

namespace zephyra::platform {

class ProgramStyle : public QProxyStyle {
 public:
  ProgramStyle();
  void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
  void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
  void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                          const QWidget* w) const override;
  // How many distinct palettes the style has seen (for the memory benchmark and its test).
  static int sharedPalettes();
};

// Makes the program's style the application's (after QApplication exists).
void InstallProgramStyle();

}  // namespace zephyra::platform
