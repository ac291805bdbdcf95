/*
 * Examines the program's arguments without changing them: one function finds a request for help or
 * version, the other the first option that neither the program nor Qt's lists know. Both skip
 * element 0, the program name, and stop at "--".
 */
#include "platform/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zephyra::platform {

namespace {

// Qt's own options (QGuiApplication, QApplication and the X11 platform), without their dash.
constexpr std::array<std::string_view, 16> QtWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
    "qwindowtitle", "title", "qwindowicon", "icon", "session", "display", "name", "style", "stylesheet",
    "qmljsdebugger"};
constexpr std::array<std::string_view, 6> QtFlags = {"reverse", "widgetcount", "testability", "nograb", "dograb", "sync"};

bool isOneOf(std::string_view name, auto const& table) {
  return std::find(table.begin(), table.end(), name) != table.end();
}

}  // namespace

InfoOption FindInfoOption(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a == "--help" || a == "-h") return InfoOption::Help;
    if (a == "--version") return InfoOption::Version;
  }
  return InfoOption::None;
}

std::optional<std::string> UnknownOption(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") return std::nullopt;  // files from here on
    if (a.size() < 2 || a[0] != '-') continue;  // a file (or "-")
    if (a == "--help" || a == "-h" || a == "--version") continue;
    std::string_view name(a);
    // Qt's names are listed without dashes, so "-style" and "--style=x" both become "style" once
    // the "=" part is cut off below.
    name.remove_prefix(name.rfind("--", 0) == 0 ? 2 : 1);
    const std::size_t eq = name.find('=');
    const bool inlineValue = eq != std::string_view::npos;
    if (inlineValue) name = name.substr(0, eq);
    if (isOneOf(name, QtWithValue)) {
      if (!inlineValue) ++i;  // its value
      continue;
    }
    // A flag takes no value, so "--sync" passes but "--sync=1" is reported, with its dashes and
    // value as typed.
    if (!inlineValue && isOneOf(name, QtFlags)) continue;
    return a;
  }
  return std::nullopt;
}

}  // namespace zephyra::platform
