// The profile (INI) reader and writer. The file is kept as its lines: a write changes or adds one
// line and leaves every other byte as it was.
#include "platform/profile.h"

#include <string_view>
#include <vector>

#include "platform/fs.h"

namespace zephyra::platform {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct Line {
  std::string text;  // without its line break
  std::string eol;   // "\n", "\r\n" or "" (the last line without a break)
};

enum class Kind { Other, Blank, Comment, Section, Key };

struct Parsed {
  Kind kind = Kind::Other;
  std::string name;             // section or key name, trimmed
  std::string value;            // key value, trimmed
  std::size_t valueStart = 0;   // offset in the line where the value's text begins
};

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::vector<Line> splitLines(const std::string& contents) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < contents.size()) {
    auto nl = contents.find('\n', pos);
    if (nl == std::string::npos) {
      lines.push_back({contents.substr(pos), ""});
      break;
    }
    Line l{contents.substr(pos, nl - pos), "\n"};
    if (!l.text.empty() && l.text.back() == '\r') {
      l.text.pop_back();
      l.eol = "\r\n";
    }
    lines.push_back(std::move(l));
    pos = nl + 1;
  }
  return lines;
}

Parsed parse(const std::string& text, bool first) {
  std::string_view v = text;
  std::size_t skip = 0;
  if (first && v.substr(0, kBom.size()) == kBom) skip = kBom.size();  // a byte-order mark from an editor
  v.remove_prefix(skip);
  Parsed p;
  std::string t = trim(v);
  if (t.empty()) {
    p.kind = Kind::Blank;
  } else if (t[0] == ';') {
    p.kind = Kind::Comment;
  } else if (t[0] == '[') {
    p.kind = Kind::Section;
    auto close = t.find(']');
    p.name = trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
  } else if (auto eq = v.find('='); eq != std::string_view::npos) {
    p.kind = Kind::Key;
    p.name = trim(v.substr(0, eq));
    std::size_t vs = eq + 1;
    while (vs < v.size() && (v[vs] == ' ' || v[vs] == '\t')) ++vs;
    p.valueStart = skip + vs;
    p.value = trim(v.substr(eq + 1));
    if (p.name.empty()) p.kind = Kind::Other;
  }
  return p;
}

bool hasAny(std::string_view s, std::string_view chars) { return s.find_first_of(chars) != std::string_view::npos; }

constexpr std::string_view kBreaks{"\r\n\0", 3};

// Names and values that would not read back as written (or would split the line) are refused.
bool validSection(const std::string& s) { return !s.empty() && !hasAny(s, kBreaks) && s.find(']') == std::string::npos; }
bool validKey(const std::string& k) {
  return !k.empty() && !hasAny(k, kBreaks) && k.find('=') == std::string::npos && k[0] != '[' && k[0] != ';';
}
bool validValue(const std::string& v) { return !hasAny(v, kBreaks); }

// Where the key is, or where it would go.
struct Place {
  std::ptrdiff_t keyLine = -1;      // the line holding the key
  std::ptrdiff_t sectionLine = -1;  // the first line of the first matching section
  std::ptrdiff_t lastContent = -1;  // that section's last line that is not blank
  Parsed key;
};

Place locate(const std::vector<Line>& lines, const std::string& section, const std::string& key) {
  Place pl;
  bool inSection = false, inFirstSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Parsed p = parse(lines[i].text, i == 0);
    if (p.kind == Kind::Section) {
      inSection = sameName(p.name, section);
      inFirstSection = inSection && pl.sectionLine < 0;
      if (inFirstSection) {
        pl.sectionLine = static_cast<std::ptrdiff_t>(i);
        pl.lastContent = pl.sectionLine;
      }
      continue;
    }
    if (inFirstSection && p.kind != Kind::Blank) pl.lastContent = static_cast<std::ptrdiff_t>(i);
    if (inSection && p.kind == Kind::Key && sameName(p.name, key)) {
      pl.keyLine = static_cast<std::ptrdiff_t>(i);
      pl.key = std::move(p);
      return pl;
    }
  }
  return pl;
}

std::string join(const std::vector<Line>& lines) {
  std::string out;
  for (auto& l : lines) {
    out += l.text;
    out += l.eol;
  }
  return out;
}

}  // namespace

std::string Profile::readFrom(const std::string& contents, const std::string& section, const std::string& key,
                              const std::string& defaultValue) {
  std::string sec = trim(section), k = trim(key);
  if (sec.empty() || k.empty()) return defaultValue;
  Place pl = locate(splitLines(contents), sec, k);
  return pl.keyLine >= 0 ? pl.key.value : defaultValue;
}

std::string Profile::writeInto(const std::string& contents, const std::string& section, const std::string& key,
                               const std::string& rawValue) {
  std::string sec = trim(section), k = trim(key);
  if (!validSection(sec) || !validKey(k) || !validValue(rawValue)) return contents;
  // Blanks around the value would not read back; leaving them out keeps a repeated write a no-op.
  const std::string value = trim(rawValue);

  std::vector<Line> lines = splitLines(contents);
  std::string style = "\n";  // new lines follow the file's own line breaks
  for (auto& l : lines)
    if (!l.eol.empty()) {
      style = l.eol;
      break;
    }

  Place pl = locate(lines, sec, k);
  if (pl.keyLine >= 0) {
    Line& l = lines[static_cast<std::size_t>(pl.keyLine)];
    l.text = l.text.substr(0, pl.key.valueStart) + value;
  } else if (pl.sectionLine >= 0) {
    auto at = static_cast<std::size_t>(pl.lastContent);
    if (lines[at].eol.empty()) lines[at].eol = style;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, Line{k + "=" + value, style});
  } else {
    if (!lines.empty()) {
      if (lines.back().eol.empty()) lines.back().eol = style;
      if (parse(lines.back().text, lines.size() == 1).kind != Kind::Blank) lines.push_back({"", style});
    }
    lines.push_back({"[" + sec + "]", style});
    lines.push_back({k + "=" + value, style});
  }
  return join(lines);
}

std::string Profile::read(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& defaultValue) {
  ReadResult r = fs_.readFile(file);
  if (r.error) return defaultValue;
  return readFrom(std::string(r.data.begin(), r.data.end()), section, key, defaultValue);
}

bool Profile::write(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
  lastError_ = {};
  if (!validSection(trim(section)) || !validKey(trim(key)) || !validValue(value)) return false;

  ReadResult r = fs_.readFile(file);
  bool existed = !r.error;
  if (r.error.number == fserr::PathNotFound) {
    // The settings folder of a first run: create it, as far up as it is missing.
    std::vector<std::string> missing;
    std::string dir = file.substr(0, file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/'));
    while (!dir.empty() && !fs_.dirExists(dir)) {
      missing.push_back(dir);
      auto slash = dir.find_last_of('/');
      dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
      if (FsError e = fs_.makeDir(*it)) {
        lastError_ = e;
        return false;
      }
  } else if (r.error && r.error.number != fserr::FileNotFound) {
    lastError_ = r.error;
    return false;  // a file that is there but cannot be read must not be overwritten
  }

  std::string old(r.data.begin(), r.data.end());
  std::string updated = writeInto(old, section, key, value);
  if (existed && updated == old) return true;
  Bytes bytes(updated.begin(), updated.end());
  lastError_ = fs_.writeFileAtomic(file, bytes);
  return !lastError_;
}

}  // namespace zephyra::platform
