// The end-to-end tests' main: one QApplication for the whole run, created before the first test
// and destroyed before the program's static objects, as in the real program.
#include <gtest/gtest.h>

#include <QApplication>

#include "hosts/qt/program_style.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  zephyra::platform::InstallProgramStyle();  // the program's style, as main() installs it
  return RUN_ALL_TESTS();
}
