#include "dialogs/settings_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/fs.h"
#include "platform/host.h"
#include "platform/profile.h"
#include "dialogs/zoom.h"

namespace zephyra {

namespace {

constexpr const char* kMain = "Main Window";
constexpr const char* kWindows = "Windows";
constexpr const char* kMidi = "MIDI";
constexpr const char* kRecent = "Recent Files";
constexpr const char* kNotUsed = "[Not used]";
constexpr const char* kAudio = "Audio";
constexpr const char* kGenerate = "Generate";

std::string trimBlanks(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

bool hasControlCharacter(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string num(int v) { return std::to_string(v); }

int defaultWidth() { return WindowsVersion() < 3.95 ? 536 : 541; }
int defaultHeight() { return WindowsVersion() < 3.95 ? 502 : 508; }

}  // namespace

// A fraction of a pixel is kept (it is a whole number of twips).
void ReadPositionSetting(SettingsContext& p, const char* key, int& twips, bool horizontal) {
  const SettingRange* r = FindSettingRange(kWindows, key);
  double px = SettingNumber(ReadSetting(p, kWindows, key, "0"));
  if (r) px = std::clamp(px, static_cast<double>(r->min), static_cast<double>(r->max));
  const double factor = horizontal ? p.host.twipsPerPixelX() : p.host.twipsPerPixelY();
  twips = static_cast<int>(std::nearbyint(px * factor));
}

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

const std::string& kMissing = MissingSetting;

}  // namespace

std::string ReadStartDirSetting(SettingsContext& p, const char* key) {
  const std::string current = p.fs().currentDir();
  std::string dir = ReadSetting(p, kRecent, key, current);
  platform::ListResult files = p.fs().listFiles(AddBackslash(dir), "*");
  if (dir.empty() || files.error || files.names.empty()) dir = current;
  return dir;
}

void AddRecentFile(platform::FileSystem& fs, std::array<std::string, 4>& list, ui::MenuItem* separator,
                   std::array<ui::MenuItem, 4>* entries, const std::string& rawPath) {
  std::string path = trimBlanks(rawPath);
  // A path with control characters could not be written back as one plain settings line (or
  // shown in the menu), and a relative one names another file from another folder: neither is
  // kept.
  if (hasControlCharacter(path) || (!path.empty() && path.front() != platform::FileSystem::separator())) path.clear();

  for (auto& e : list)
    if (!FileExists(fs, e)) e.clear();

  if (!path.empty()) {
    if (path == list[2]) {
      list[2] = list[1];
      list[1] = list[0];
      list[0] = path;
    } else if (path == list[1]) {
      list[1] = list[0];
      list[0] = path;
    } else if (path == list[0]) {
      // already the newest
    } else {
      list[3] = list[2];
      list[2] = list[1];
      list[1] = list[0];
      list[0] = path;
    }
  }

  if (!separator || !entries) return;
  bool any = false;
  for (auto& e : list) any = any || !e.empty();
  if (!any) {
    separator->visible = false;
    for (auto& m : *entries) m.visible = false;
    return;
  }
  separator->visible = true;
  for (std::size_t k = 0; k < 4; ++k) {
    ui::MenuItem& m = (*entries)[k];
    if (list[k].empty()) {
      m.visible = false;
    } else {
      m.caption = "&" + std::to_string(k + 1) + " " + list[k];
      m.visible = true;
    }
  }
}

// ---- the file and its keys ------------------------------------------------------------------

std::string SettingsPath(SettingsContext& p) {
  const std::string path = p.host.settingsPath();
  if (path != p.settingsFile.path) p.settingsFile.text.reset();
  p.settingsFile.path = path;
  return p.settingsFile.path;
}

SettingsReadScope::SettingsReadScope(SettingsContext& p) : p_(p) { ++p_.settingsFile.readScopes; }

SettingsReadScope::~SettingsReadScope() {
  if (--p_.settingsFile.readScopes == 0) p_.settingsFile.text.reset();
}

static const std::string& settingsFile(SettingsContext& p) {
  if (p.settingsFile.path.empty()) SettingsPath(p);
  return p.settingsFile.path;
}

std::string CutAtNul(const std::string& text) {
  auto nul = text.find('\0');
  return trimBlanks(nul == std::string::npos ? text : text.substr(0, nul));
}

std::string ReadSetting(SettingsContext& p, const std::string& section, const std::string& key,
                        const std::string& defaultValue) {
  const std::string& path = settingsFile(p);
  std::string v;
  if (p.settingsFile.readScopes > 0) {
    // Read once for the scope: the start-up reads some hundred keys, and a large file read for
    // each of them made the start slow.
    if (!p.settingsFile.text) {
      const platform::ReadResult r = p.fs().readFile(path);
      p.settingsFile.text = r.error ? std::string() : std::string(r.data.begin(), r.data.end());
    }
    v = CutAtNul(platform::Profile::readFrom(*p.settingsFile.text, section, key, defaultValue));
  } else {
    platform::Profile profile(p.fs());
    v = CutAtNul(profile.read(path, section, key, defaultValue));
  }
  if (v.size() > MaxSettingLength) v.resize(MaxSettingLength);
  return v;
}

std::string SettingsWriteFailureText(const std::string& path, const platform::FsError& e) {
  return "The settings cannot be saved to " + path + ":\rError " + std::to_string(e.number) + ": " + e.text +
         "\r\rChanges to the settings are lost when Zephyra ends.";
}

bool WriteSetting(SettingsContext& p, const std::string& section, const std::string& key, const std::string& value) {
  std::string v = trimBlanks(value);
  if (hasLineBreak(v)) return false;
  platform::Profile profile(p.fs());
  const std::string& path = settingsFile(p);
  p.settingsFile.text.reset();  // read again at the next read: the file changes now
  if (profile.write(path, section, key, v)) return true;
  // The first write that the file system refuses is reported, once a session: every later
  // one would fail for the same reason.
  const platform::FsError& e = profile.lastError();
  if (e && !p.settingsFile.writeFailed) {
    p.settingsFile.writeFailed = true;
    const std::string text = SettingsWriteFailureText(path, e);
    // A program that ends on the desktop's request shows no box: the message goes to the log.
    if (p.host.terminating()) std::fprintf(stderr, "zephyra: %s\n", text.c_str());
    p.host.messageBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
  }
  return false;
}

double SettingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
      i = j;
    }
  }
  std::string part = text.substr(start, i - start);
  double v = std::strtod(part.c_str(), nullptr);
  return std::isfinite(v) ? v : 0.0;
}

// ---- numeric keys -----------------------------------------------------------------------------

const std::vector<SettingRange>& SettingRanges() {
  using O = SettingRange::Outside;
  using L = SettingRange::Limit;
  // Positions are pixels; the renderer moves a window whose place is on no screen any more.
  constexpr int Far = 32767;
  static const std::vector<SettingRange> table{
      {kMain, "Left", -Far, Far, 0},
      {kMain, "Top", -Far, Far, 0},
      // A size that leaves nothing to see or to grab (0, negative, a damaged file) gives the
      // default; a size larger than the screen is the screen's.
      {kMain, "Width", MinMainWidth, Far, defaultWidth(), O::Fallback, O::Clamp, L::ScreenWidth},
      {kMain, "Height", MinMainHeight, Far, defaultHeight(), O::Fallback, O::Clamp, L::ScreenHeight},
      {kMain, "State", 0, 2, 0, O::Fallback, O::Fallback},  // normal, minimized, maximized
      {kWindows, "File Dialog Left", -Far, Far, 0},
      {kWindows, "File Dialog Top", -Far, Far, 0},
      {kWindows, "Patch Left", -Far, Far, 0},
      {kWindows, "Patch Top", -Far, Far, 0},
      {kWindows, "Sequencer Left", -Far, Far, 0},
      {kWindows, "Sequencer Top", -Far, Far, 0},
      // The check note is one of the dialog's C0..C4 (MIDI notes 24..72).
      {kMidi, "Soundcheck Note", 24, 72, 24, O::Clamp, O::Clamp, L::None, 12},
      {kMidi, "Soundcheck Velocity", 0, 127, 80},
      // A channel outside 1..16 names no channel: the first one.
      {kMidi, "Channel", 1, 16, 1, O::Fallback, O::Fallback},
      {kMidi, "Control Channel", 1, 16, 1, O::Fallback, O::Fallback},
      {kMidi, "Channel_A", 1, 16, 1, O::Fallback, O::Fallback},
      {kMidi, "Channel_B", 1, 16, 1, O::Fallback, O::Fallback},
      // Mutate's amount in per cent.
      {kGenerate, "Amount", 0, 100, 20},
  };
  return table;
}

const SettingRange* FindSettingRange(std::string_view section, std::string_view key) {
  for (const SettingRange& r : SettingRanges())
    if (sameName(r.section, section) && sameName(r.key, key)) return &r;
  return nullptr;
}

int SettingInRange(SettingsContext& p, const SettingRange& r, const std::string* text) {
  int max = r.max;
  if (r.limit == SettingRange::Limit::ScreenWidth) max = std::min(max, p.host.screenWidth());
  if (r.limit == SettingRange::Limit::ScreenHeight) max = std::min(max, p.host.screenHeight());
  max = std::max(max, r.min);
  const int fallback = std::clamp(r.fallback, r.min, max);
  if (!text) return fallback;
  // Finite; a text without a number reads as 0. Rounded halves to even, like the classic
  // conversion, before the range is looked at.
  const double v = std::nearbyint(SettingNumber(*text));
  if (v < r.min) return r.below == SettingRange::Outside::Clamp ? r.min : fallback;
  if (v > max) return r.above == SettingRange::Outside::Clamp ? max : fallback;
  int n = static_cast<int>(v);
  if (r.step > 0) n = r.min + static_cast<int>(std::nearbyint((n - r.min) / static_cast<double>(r.step))) * r.step;
  return std::clamp(n, r.min, max);
}

int ReadSettingInt(SettingsContext& p, std::string_view section, std::string_view key) {
  const SettingRange* r = FindSettingRange(section, key);
  const std::string text = ReadSetting(p, std::string(section), std::string(key), kMissing);
  if (!r) return text == kMissing ? 0 : static_cast<int>(std::clamp(SettingNumber(text), -32768.0, 32767.0));
  return SettingInRange(p, *r, text == kMissing ? nullptr : &text);
}


// ---- the zoom ---------------------------------------------------------------------------------

int ZoomChoiceFromSetting(const std::string& text) {
  std::string t = trimBlanks(text);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t == "fit") return ZoomFitToScreen;
  const double v = SettingNumber(t);
  if (!(v > 0)) return ZoomPercents.front();
  int best = ZoomPercents.front();
  for (int z : ZoomPercents)
    if (std::abs(v - z) < std::abs(v - best)) best = z;
  return best;
}

std::string ZoomSettingText(int choice) { return choice == ZoomFitToScreen ? "Fit" : num(choice); }

// ---- the MIDI and audio keys ------------------------------------------------------------------

void ReadAudioSettings(SettingsContext& p, std::string& systemOut, std::string& deviceOut) {
  std::string system = ReadSetting(p, kAudio, "System", AudioSystemAuto);
  for (char& c : system) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (system != "jack" && system != "pulse" && system != "alsa") system.clear();  // automatic
  std::string device = ReadSetting(p, kAudio, "Device", AudioDeviceDefault);
  // A device belongs to its audio system: the automatic choice takes each system's default.
  if (system.empty() || device == AudioDeviceDefault) device.clear();
  systemOut = system;
  deviceOut = device;
}

void WriteAudioSettings(SettingsContext& p, const std::string& system, const std::string& device) {
  WriteSetting(p, kAudio, "System", system.empty() ? AudioSystemAuto : system);
  WriteSetting(p, kAudio, "Device", device.empty() ? AudioDeviceDefault : device);
}

void WriteMidiSettings(SettingsContext& p) {
  const std::string synth = trimBlanks(p.midi.SynthType);
  WriteSetting(p, kMidi, "Synthesizer", synth);
  if (synth == "Roland JX-8P") {
    WriteSetting(p, kMidi, "Channel", num(p.midi.MidiChannel));
    WriteSetting(p, kMidi, "Control Channel", kNotUsed);
    WriteSetting(p, kMidi, "Channel_A", kNotUsed);
    WriteSetting(p, kMidi, "Channel_B", kNotUsed);
  } else if (synth == "Roland MKS-70") {
    WriteSetting(p, kMidi, "Channel", kNotUsed);
    WriteSetting(p, kMidi, "Control Channel", num(p.midi.MidiChannel));
    WriteSetting(p, kMidi, "Channel_A", num(p.midi.ChannelA));
    WriteSetting(p, kMidi, "Channel_B", num(p.midi.ChannelB));
  }
}

// ---- path helpers -----------------------------------------------------------------------------

double WindowsVersion() { return 3.95; }


}  // namespace zephyra
