/*
 * Reads category rules from text and picks a category for a tone name by them. Rule words and
 * names pass through the same upper-casing and the same splitting at anything but ASCII letters
 * and digits, so matching needs only plain equality or a substring search. No state is kept
 * between calls: a caller parses the text once and hands the resulting rules to each lookup.
 */
#include "collection/categories.h"

#include <sstream>

namespace zephyra::collection {

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

std::vector<std::string> wordsOf(const std::string& s) {
  std::vector<std::string> out;
  std::string w;
  for (char c : s) {
    if (alnum(c)) {
      w.push_back(c);
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

std::string trim(const std::string& s) {
  // '\r' counts as blank, so text with CRLF line ends parses like text with LF.
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

const std::string& DefaultCategoryRulesText() {
  static const std::string text =
      "# CATEGORY: words of tone names that suggest it (the first rule that matches wins)\n"
      "BASS: BASS BAS BS SUB BOTTOM\n"
      "BRASS: BRASS BRS HORN HORNS TRUMPET TRP TRB TROMBONE TUBA SAX BRA\n"
      "STRINGS: STRING STRINGS STR STRG VIOLIN VIOLA CELLO ORCH ENSEMBLE ENS\n"
      "ORGAN: ORGAN ORG HAMMOND ORGN\n"
      "KEYS: PIANO PNO EP RHODES CLAV CLAVI HARPSI HARP KEYS KEY BELL BELLS MARIMBA VIBE VIBES CELESTA\n"
      "PAD: PAD WARM SWEEP CHOIR VOX VOICE VOICES AIR GLASS ATMOS\n"
      "LEAD: LEAD LD SOLO MONO SYNC SQUARE\n"
      "PLUCK: PLUCK PLK GUITAR GTR KOTO PIZZ\n"
      "PERC: PERC DRUM TOM SNARE KICK HIT CLAP\n"
      "FX: FX SFX EFFECT NOISE WIND ZAP LASER SPACE WAVES\n";
  return text;
}

std::vector<CategoryRule> ParseCategoryRules(const std::string& text, std::vector<int>* bad) {
  std::vector<CategoryRule> rules;
  std::istringstream in(text);
  std::string line;
  // n counts blank and comment lines too, so the numbers in bad are those an editor shows.
  for (int n = 1; std::getline(in, line); ++n) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    const auto colon = t.find(':');
    const std::string cat = colon == std::string::npos ? std::string{} : upper(trim(t.substr(0, colon)));
    if (cat.empty()) {
      if (bad) bad->push_back(n);
      continue;
    }
    CategoryRule r;
    r.category = cat;
    // "BASS, BS" and "BASS BS" give the same words. A rule with nothing after its colon is kept,
    // but matches no name.
    for (std::string& w : wordsOf(t.substr(colon + 1))) r.words.push_back(upper(w));
    rules.push_back(std::move(r));
  }
  return rules;
}

std::string CategoryOfName(const std::vector<CategoryRule>& rules, const std::string& name) {
  const std::string u = upper(name);
  const std::vector<std::string> words = wordsOf(u);
  // Rule order decides between several matches: with the default rules "WARM STRINGS" becomes
  // STRINGS, since that rule stands before PAD, which holds WARM.
  for (const CategoryRule& r : rules) {
    for (const std::string& w : r.words) {
      if (w.size() >= 4) {
        if (u.find(w) != std::string::npos) return r.category;
      } else {
        for (const std::string& nw : words)
          if (nw == w) return r.category;
      }
    }
  }
  return {};
}

}  // namespace zephyra::collection
