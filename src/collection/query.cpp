/*
 * Turns a line of search text into a WHERE clause and the values to bind to it, without touching
 * the database. ParseQuery cuts the text into tokens and walks them once; bare words wait in a
 * list, because only a following operator shows whether they name a parameter or belong to a
 * tone's name. FindToneParameter settles which parameter is meant, trying full words before
 * shortened ones. SQL pieces and bound values grow side by side in the same order, which the
 * positional '?'s depend on.
 */
#include "collection/query.h"

#include <cstdlib>

#include "tone/tone_params.h"

namespace zephyra::collection {

namespace {

// Folds ASCII letters only, whatever the locale; the bytes of a UTF-8 letter pass through
// unchanged. The same holds for lower().
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Repeated separators and those at the ends give no empty words: "ENV1_ATTACK" and " env1 attack "
// both become ENV1, ATTACK.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::string w;
  for (char c : s) {
    if (c == ' ' || c == '_' || c == '-') {
      if (!w.empty()) out.push_back(upper(w));
      w.clear();
    } else {
      w.push_back(c);
    }
  }
  if (!w.empty()) out.push_back(upper(w));
  return out;
}

bool isOp(const std::string& t) { return t == "<" || t == "<=" || t == ">" || t == ">=" || t == "=" || t == "!=" || t == "=="; }

// "==" falls through to the last return together with "=". Any other text would too, so isOp has
// to be checked first.
const char* sqlOp(const std::string& t) {
  if (t == "<") return " < ";
  if (t == "<=") return " <= ";
  if (t == ">") return " > ";
  if (t == ">=") return " >= ";
  if (t == "!=") return " <> ";
  return " = ";
}

struct Token {
  std::string text;
  bool quoted = false;
};

// Operators end a word even without blanks: "RES>=100" gives RES, >= and 100. A quote ends it as
// well, so tag:"two words" gives the word tag: and then a quoted token. An unclosed quote takes
// the rest of the text.
std::vector<Token> tokenize(const std::string& s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '"') {
      const auto e = s.find('"', i + 1);
      out.push_back({s.substr(i + 1, e == std::string::npos ? std::string::npos : e - i - 1), true});
      i = e == std::string::npos ? s.size() : e + 1;
    } else if (c == '<' || c == '>' || c == '=' || c == '!') {
      std::string op(1, c);
      if (i + 1 < s.size() && s[i + 1] == '=') op.push_back('=');
      out.push_back({op, false});
      i += op.size();
    } else {
      std::size_t e = i;
      while (e < s.size() && s[e] != ' ' && s[e] != '\t' && s[e] != '<' && s[e] != '>' && s[e] != '=' &&
             s[e] != '!' && s[e] != '"')
        ++e;
      out.push_back({s.substr(i, e - i), false});
      i = e;
    }
  }
  return out;
}

// The whole token has to be used up: "10" passes, "10x" is refused.
bool number(const std::string& t, double& v) {
  if (t.empty()) return false;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return end && *end == '\0';
}

// Sound features and their number in the descr() SQL function.
int soundField(const std::string& w) {
  const std::string u = upper(w);
  if (u == "BRIGHT" || u == "BRIGHTNESS") return 0;
  if (u == "ATTACK") return 1;
  if (u == "DECAY") return 2;
  if (u == "RELEASE") return 3;
  if (u == "LEVEL") return 4;
  return -1;
}

// Each word of `want` begins the word of `have` at its place (same number of words).
bool wordsBegin(const std::vector<std::string>& want, const std::vector<std::string>& have, bool exact) {
  if (want.size() != have.size() || want.empty()) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    // When the name's word is shorter than the wanted one, compare reports a difference, so a
    // wanted word can be shortened but not lengthened.
    if (exact ? have[i] != want[i] : have[i].compare(0, want[i].size(), want[i]) != 0) return false;
  }
  return true;
}

}  // namespace

int FindToneParameter(const std::string& name) {
  const std::vector<std::string> want = words(name);
  // The exact pass comes first so that a name which is also the beginning of another one is not
  // reported as ambiguous.
  for (bool exact : {true, false}) {
    int found = -1;
    for (const ToneParam& p : ToneParams) {
      if (p.kind == ParamKind::NameChar || p.kind == ParamKind::NotEdited) continue;
      const bool hit = wordsBegin(want, words(std::string(p.control)), exact) ||
                       (!p.label.empty() && wordsBegin(want, words(std::string(p.label)), exact));
      if (!hit) continue;
      // Two different parameters that fit in the same pass end the search; the same index met
      // again is no conflict.
      if (found >= 0 && found != p.index) return -2;
      found = p.index;
    }
    if (found >= 0) return found;
  }
  return -1;
}

ParsedQuery ParseQuery(const std::string& text) {
  ParsedQuery q;
  std::vector<Token> toks = tokenize(text);
  std::vector<std::string> parts;
  std::vector<std::string> pendingWords;  // bare words not yet known to be a name or a field
  // instr is case-sensitive, so the word is folded to upper case and p.name is expected in upper
  // case, the form ToneName gives.
  auto nameTerm = [&](const std::string& w) {
    parts.push_back("EXISTS (SELECT 1 FROM places p WHERE p.tone_id = t.id AND instr(p.name, ?) > 0)");
    q.values.emplace_back(upper(w));
  };
  // Every other kind of term calls this before adding its own piece: the words in front of it
  // become name terms and cannot join later words into a parameter name.
  auto flushWords = [&] {
    for (const std::string& w : pendingWords) nameTerm(w);
    pendingWords.clear();
  };
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    if (t.quoted) {
      flushWords();
      if (!t.text.empty()) nameTerm(t.text);
      continue;
    }
    if (isOp(t.text)) {
      if (i + 1 >= toks.size() || toks[i + 1].quoted) {
        q.error = "A number must follow " + t.text + ".";
        // The clause is assembled only at the end, so an error return leaves where at "1" while
        // values may already hold entries. The error has to be looked at first.
        return q;
      }
      double v = 0;
      if (!number(toks[i + 1].text, v)) {
        q.error = "\"" + toks[i + 1].text + "\" is not a number.";
        return q;
      }
      if (pendingWords.empty()) {
        q.error = "Name a parameter before " + t.text + ".";
        return q;
      }
      const char* op = sqlOp(t.text);
      // The longest run of the last words that names a parameter ("ENV1 ATTACK" before "attack").
      int param = -1;
      std::size_t used = 0;
      // A run that fits nothing loses its first word and is tried again: for "warm VCF RES > 100",
      // all three words, then VCF RES. An ambiguous run stops the parse instead of being
      // shortened.
      for (std::size_t n = std::min<std::size_t>(4, pendingWords.size()); n >= 1 && param < 0; --n) {
        std::string name;
        for (std::size_t k = pendingWords.size() - n; k < pendingWords.size(); ++k) name += pendingWords[k] + " ";
        const std::string last = lower(pendingWords.back());
        // A lone "attack" or "rating" means the sound feature or the rating, not a parameter.
        // Longer runs were tried before this, so "ENV1 ATTACK" can still name one.
        if (n == 1 && (last == "rating" || soundField(last) >= 0)) break;
        const int found = FindToneParameter(name);
        if (found == -2) {
          q.error = "\"" + name.substr(0, name.size() - 1) + "\" fits more than one parameter.";
          return q;
        }
        if (found >= 0) {
          param = found;
          used = n;
        }
      }
      const std::string last = lower(pendingWords.back());
      if (param >= 0) {
        // Only the words of the parameter's name are taken off. Those in front are flushed first,
        // so "warm VCF RES > 100" binds WARM, then the parameter's index, then 100.
        pendingWords.resize(pendingWords.size() - used);
        flushWords();
        parts.push_back(std::string("param(t.fingerprint, ?)") + op + "?");
        q.values.emplace_back(std::int64_t{param});
        q.values.emplace_back(v);
      } else if (last == "rating") {
        pendingWords.pop_back();
        flushWords();
        parts.push_back(std::string("t.rating") + op + "?");
        q.values.emplace_back(v);
      } else if (soundField(last) >= 0) {
        pendingWords.pop_back();
        flushWords();
        parts.push_back(std::string("descr(d.features, ?)") + op + "?");
        // The feature's number is bound before the limit: "bright > 2000" binds 0 and 2000.
        q.values.emplace_back(std::int64_t{soundField(last)});
        q.values.emplace_back(v);
      } else {
        q.error = "No parameter is called \"" + pendingWords.back() + "\".";
        return q;
      }
      // Steps over the number, which would otherwise be read next as a bare word.
      ++i;
      continue;
    }
    const auto colon = t.text.find(':');
    const std::string key = colon == std::string::npos ? lower(t.text) : lower(t.text.substr(0, colon));
    std::string arg = colon == std::string::npos ? std::string{} : t.text.substr(colon + 1);
    // The quoted token becomes the argument of the key before it; advancing i keeps it from being
    // searched for as a name too.
    if (colon != std::string::npos && arg.empty() && i + 1 < toks.size() && toks[i + 1].quoted) arg = toks[++i].text;
    if (colon == std::string::npos && (key == "fav" || key == "favourite" || key == "favorite")) {
      flushWords();
      parts.push_back("t.favourite = 1");
    } else if (colon == std::string::npos && key == "dup") {
      flushWords();
      parts.push_back("(SELECT count(*) FROM places p WHERE p.tone_id = t.id) > 1");
    } else if (colon != std::string::npos && key == "is") {
      flushWords();
      const std::string a = lower(arg);
      if (a == "fav" || a == "favourite" || a == "favorite") {
        parts.push_back("t.favourite = 1");
      } else if (a == "dup") {
        parts.push_back("(SELECT count(*) FROM places p WHERE p.tone_id = t.id) > 1");
      } else {
        q.error = "\"is:\" takes fav or dup.";
        return q;
      }
    } else if (colon != std::string::npos && (key == "tag" || key == "cat" || key == "category" || key == "name" ||
                                              key == "file" || key == "note" || key == "notes")) {
      flushWords();
      if (arg.empty()) {
        q.error = "\"" + key + ":\" needs a word after it.";
        return q;
      }
      if (key == "tag") {
        parts.push_back("EXISTS (SELECT 1 FROM tags g WHERE g.tone_id = t.id AND g.tag = ? COLLATE NOCASE)");
        q.values.emplace_back(arg);
      } else if (key == "cat" || key == "category") {
        parts.push_back(std::string("upper(") + CategorySql + ") = ?");
        q.values.emplace_back(upper(arg));
      } else if (key == "name") {
        nameTerm(arg);
      } else if (key == "file") {
        parts.push_back(
            "EXISTS (SELECT 1 FROM places p JOIN files f ON f.id = p.file_id WHERE p.tone_id = t.id AND "
            "instr(lower(f.path), ?) > 0)");
        q.values.emplace_back(lower(arg));
      } else {
        parts.push_back("instr(lower(t.notes), ?) > 0");
        q.values.emplace_back(lower(arg));
      }
    } else if (!t.text.empty()) {
      // A word with an unknown key, such as foo:bar, also lands here and is kept whole as a bare
      // word.
      pendingWords.push_back(t.text);
    }
  }
  // Words left at the end had no operator after them, so they are name terms.
  flushWords();
  // With no terms at all where keeps its default "1", and an empty search matches everything.
  if (!parts.empty()) {
    q.where.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) q.where += (i ? " AND " : "") + parts[i];
  }
  return q;
}

}  // namespace zephyra::collection
