#include "tone/tone_name.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zephyra {

namespace {

// One code point from the front of `s` (advanced past it), or nullopt for a byte that starts no
// valid UTF-8 sequence (which is passed over alone).
std::optional<char32_t> nextCodePoint(std::string_view& s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    s.remove_prefix(1);
    return b0;
  }
  if (b0 >= 0xC2 && b0 <= 0xDF) n = 1, c = b0 & 0x1F;
  else if (b0 >= 0xE0 && b0 <= 0xEF) n = 2, c = b0 & 0x0F;
  else if (b0 >= 0xF0 && b0 <= 0xF4) n = 3, c = b0 & 0x07;
  if (n == 0 || s.size() <= n) {
    s.remove_prefix(1);
    return std::nullopt;
  }
  for (std::size_t i = 1; i <= n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) {
      s.remove_prefix(1);
      return std::nullopt;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms and surrogates are no characters.
  if ((n == 2 && c < 0x800) || (n == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) {
    s.remove_prefix(1);
    return std::nullopt;
  }
  s.remove_prefix(n + 1);
  return c;
}

// Latin-1's letters U+00C0..U+00FF by their plain forms ("" for × and ÷).
constexpr std::array<const char*, 64> kLatin1{
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",   // C0..CF
    "D", "N", "O", "O", "O", "O", "O", "",  "O", "U", "U", "U", "U", "Y", "TH", "SS",  // D0..DF
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",   // E0..EF
    "D", "N", "O", "O", "O", "O", "O", "",  "O", "U", "U", "U", "U", "Y", "TH", "Y",   // F0..FF
};

// Latin Extended-A (U+0100..U+017F): the base letter of each, in pairs of capital and small.
constexpr std::string_view kExtendedA =
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIIIJJJJKKKLLLLLLLLLLNNNNNNNNNOOOOOOOORRRRRRSSSSSSSSTTTTTTUUUUUUUUUU"
    "UUWWYYYZZZZZZS";

std::string plainForm(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  if (c == '\t') return " ";
  if (c == 0xA0) return " ";
  if (c >= 0xC0 && c <= 0xFF) return kLatin1[c - 0xC0];
  if (c == 0x132 || c == 0x133) return "IJ";
  if (c == 0x152 || c == 0x153) return "OE";
  if (c == 0x138) return "K";
  if (c == 0x149) return "N";
  if (c == 0x17F) return "S";
  if (c >= 0x100 && c <= 0x17F) {
    const std::size_t i = c - 0x100;
    if (i < kExtendedA.size()) return std::string(1, kExtendedA[i]);
  }
  switch (c) {
    case 0x2018: case 0x2019: case 0x201A: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x2033: return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0xD7: return "X";
    default: return {};
  }
}

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string Jx8pNameText(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    const std::optional<char32_t> c = nextCodePoint(utf8);
    std::string plain = c ? plainForm(*c) : std::string();
    if (plain.empty()) plain = std::string(1, Jx8pNamePlaceholder);
    for (char ch : plain) out.push_back(upperAscii(ch));
  }
  return out;
}

}  // namespace zephyra
