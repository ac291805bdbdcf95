#pragma once
// What the files of the Library window share (library_window*.cpp): the timing of the previews
// and the texts of slot numbers and tone counts. Not for use outside the window.
#include <cstddef>
#include <cstdio>
#include <string>

namespace zephyra::library_detail {

// The wait before a check note and the time it sounds when no release ends it: one period of
// the display timer, as in the tone file dialog.
inline constexpr int PreviewPeriodMs = 1000;

// A slot number as the list shows it: "005".
inline std::string three(std::size_t n) {
  char b[8];
  std::snprintf(b, sizeof b, "%03zu", n % 1000);
  return b;
}

inline std::string tonesText(std::size_t n) { return std::to_string(n) + (n == 1 ? " tone" : " tones"); }

inline std::string padRight(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

}  // namespace zephyra::library_detail
