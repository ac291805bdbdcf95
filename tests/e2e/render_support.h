#pragma once
// What the render tests share: where their pictures go, and access keys pressed in a real window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "hosts/qt/qt_host.h"
#include "platform/ui.h"
#include "qt_support.h"

namespace zephyra::e2e {

// The path of a render under build/.../renders (the folder made, an old picture of that name gone).
inline std::string renderPath(const std::string& file) {
  std::filesystem::create_directories(ZEPHYRA_RENDER_DIR);
  const std::string path = std::string(ZEPHYRA_RENDER_DIR) + "/" + file;
  std::filesystem::remove(path);
  return path;
}

// Alt with the letter, and the control that has the focus after it.
struct AccessKey {
  int qtKey;
  const char* text;  // the letter as typed
  ui::Control* to;
};

// The form's window made active, then each access key pressed as the desktop delivers it: the
// focus moves to its control, in the program's Ui and in Qt. Call it with ASSERT_NO_FATAL_FAILURE.
inline void pressAccessKeys(platform::QtHost& host, ui::Form& form, std::initializer_list<AccessKey> keys) {
  QWidget* window = host.qtUi().window(form);
  ASSERT_TRUE(window);
  window->activateWindow();
  ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == window; }, std::chrono::seconds(2)));
  for (const AccessKey& k : keys) {
    SCOPED_TRACE(std::string("Alt+") + k.text);
    deskKey(window, k.qtKey, Qt::AltModifier, QString::fromLatin1(k.text));
    ASSERT_TRUE(host.ui().focused());
    EXPECT_EQ(host.ui().focused()->name, k.to->name);
    EXPECT_TRUE(host.qtUi().widget(*k.to)->hasFocus());
  }
}

}  // namespace zephyra::e2e
