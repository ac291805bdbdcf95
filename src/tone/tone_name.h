#pragma once
// Tone names as the JX-8P holds them: ten 7-bit characters. A name typed or given in the
// program (the Tone Name dialog, the Library's Rename) is text in UTF-8; the synthesizer knows
// nothing of that. Every name that enters a tone goes through Jx8pNameText first.
#include <string>
#include <string_view>

namespace zephyra {

// The name's characters as the JX-8P's 7-bit ones, in upper case: printable ASCII stays; a
// letter with a plain form is written with it (Ü -> U, ß -> SS, Æ -> AE, Ł -> L; typographic
// quotes and dashes as ' " -); any other character (and a byte that is no UTF-8) becomes
// Jx8pNamePlaceholder, one per character. Nothing is cut here: callers count the result.
std::string Jx8pNameText(std::string_view utf8);

inline constexpr char Jx8pNamePlaceholder = '?';

}  // namespace zephyra
