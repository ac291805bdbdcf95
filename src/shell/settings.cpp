#include "shell/settings.h"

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
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/zoom.h"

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

// Reads a remembered position (pixels in the file) into twips.
// A fraction of a pixel is kept (it is a whole number of twips); the number is clamped to the
// key's range of the table.
void readPosition(Program& p, const char* key, int& twips, bool horizontal) {
  const SettingRange* r = FindSettingRange(kWindows, key);
  double px = SettingNumber(ReadSetting(p, kWindows, key, "0"));
  if (r) px = std::clamp(px, static_cast<double>(r->min), static_cast<double>(r->max));
  const double factor = horizontal ? p.host.twipsPerPixelX() : p.host.twipsPerPixelY();
  twips = static_cast<int>(std::nearbyint(px * factor));
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// A missing key reads as this text: a stored value never holds a line break.
const std::string kMissing = "\n";

// The directory a file dialog starts in: the stored one when it still holds a file, otherwise
// the current directory.
std::string readStartDir(Program& p, const char* key) {
  const std::string current = p.fs().currentDir();
  std::string dir = ReadSetting(p, kRecent, key, current);
  platform::ListResult files = p.fs().listFiles(AddBackslash(dir), "*");
  if (dir.empty() || files.error || files.names.empty()) dir = current;
  return dir;
}

void addRecent(Program& p, std::array<std::string, 4>& list, ui::MenuItem* separator,
               std::array<ui::MenuItem, 4>* entries, const std::string& rawPath) {
  std::string path = trimBlanks(rawPath);
  // A path with control characters could not be written back as one plain settings line (or
  // shown in the menu), and a relative one names another file from another folder: neither is
  // kept.
  if (hasControlCharacter(path) || (!path.empty() && path.front() != platform::FileSystem::separator())) path.clear();

  for (auto& e : list)
    if (!FileExists(p.fs(), e)) e.clear();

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

}  // namespace

// ---- the file and its keys ------------------------------------------------------------------

std::string SettingsPath(Program& p) {
  const std::string path = p.host.settingsPath();
  if (path != p.shell.SettingsPath) p.shell.SettingsText.reset();
  p.shell.SettingsPath = path;
  return p.shell.SettingsPath;
}

SettingsReadScope::SettingsReadScope(Program& p) : p_(p) { ++p_.shell.SettingsReadScopes; }

SettingsReadScope::~SettingsReadScope() {
  if (--p_.shell.SettingsReadScopes == 0) p_.shell.SettingsText.reset();
}

static const std::string& settingsFile(Program& p) {
  if (p.shell.SettingsPath.empty()) SettingsPath(p);
  return p.shell.SettingsPath;
}

std::string CutAtNul(const std::string& text) {
  auto nul = text.find('\0');
  return trimBlanks(nul == std::string::npos ? text : text.substr(0, nul));
}

std::string ReadSetting(Program& p, const std::string& section, const std::string& key,
                        const std::string& defaultValue) {
  const std::string& path = settingsFile(p);
  std::string v;
  if (p.shell.SettingsReadScopes > 0) {
    // Read once for the scope: the start-up reads some hundred keys, and a large file read for
    // each of them made the start slow.
    if (!p.shell.SettingsText) {
      const platform::ReadResult r = p.fs().readFile(path);
      p.shell.SettingsText = r.error ? std::string() : std::string(r.data.begin(), r.data.end());
    }
    v = CutAtNul(platform::Profile::readFrom(*p.shell.SettingsText, section, key, defaultValue));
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

bool WriteSetting(Program& p, const std::string& section, const std::string& key, const std::string& value) {
  std::string v = trimBlanks(value);
  if (hasLineBreak(v)) return false;
  platform::Profile profile(p.fs());
  const std::string& path = settingsFile(p);
  p.shell.SettingsText.reset();  // read again at the next read: the file changes now
  if (profile.write(path, section, key, v)) return true;
  // The first write that the file system refuses is reported, once a session: every later
  // one would fail for the same reason.
  const platform::FsError& e = profile.lastError();
  if (e && !p.shell.SettingsWriteFailed) {
    p.shell.SettingsWriteFailed = true;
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

int SettingInRange(Program& p, const SettingRange& r, const std::string* text) {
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

int ReadSettingInt(Program& p, std::string_view section, std::string_view key) {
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

// ---- start-up and shut-down -------------------------------------------------------------------

void LoadSettings(Program& p) {
  // 1. The main window (its form keeps pixels; the stored values are pixels).
  if (p.main) {
    MainWindow& w = *p.main;
    w.left = ReadSettingInt(p, kMain, "Left");
    w.top = ReadSettingInt(p, kMain, "Top");
    // The zoom (on the screen the window is on), and the size that fits the panel at it.
    const std::string zoom = ReadSetting(p, kMain, "Zoom", "");
    w.ZoomChoice = ZoomChoiceFromSetting(zoom.empty() ? "100" : zoom);
    const auto [fitWidth, fitHeight] = MainWindowSize(ApplyZoom(p));
    // The stored size within the screen; a missing one, or one that leaves nothing to see or to
    // grab, gives the size that fits the panel.
    SettingRange widthRange = *FindSettingRange(kMain, "Width");
    SettingRange heightRange = *FindSettingRange(kMain, "Height");
    widthRange.fallback = fitWidth;
    heightRange.fallback = fitHeight;
    const std::string width = ReadSetting(p, kMain, "Width", kMissing);
    const std::string height = ReadSetting(p, kMain, "Height", kMissing);
    w.width = SettingInRange(p, widthRange, width == kMissing ? nullptr : &width);
    w.height = SettingInRange(p, heightRange, height == kMissing ? nullptr : &height);
    // A file written before the zoom existed may hold the old default size, a grey band wider and
    // taller than the panel: such a window fits the panel instead (a size set by hand is kept).
    const bool oldDefault = (width == kMissing || width == "541" || width == "536") &&
                            (height == kMissing || height == "508" || height == "502");
    if (zoom.empty() && oldDefault) {
      w.width = std::min(fitWidth, SettingInRange(p, widthRange, nullptr));
      w.height = std::min(fitHeight, SettingInRange(p, heightRange, nullptr));
    }
    w.windowState = ReadSettingInt(p, kMain, "State");
  }

  // 2., 3. Save Positions and the remembered positions.
  const bool savePos = ReadSetting(p, kWindows, "Save Positions", "0") == "1";
  if (p.main) p.main->Menu_Windows_SavePos.checked = savePos;
  if (savePos) {
    readPosition(p, "File Dialog Left", p.shell.FileDialogLeft, true);
    readPosition(p, "File Dialog Top", p.shell.FileDialogTop, false);
    readPosition(p, "Patch Left", p.PatchLeft, true);
    readPosition(p, "Patch Top", p.PatchTop, false);
    readPosition(p, "Sequencer Left", p.seq.SequencerLeft, true);
    readPosition(p, "Sequencer Top", p.seq.SequencerTop, false);
  }

  // 4. Automatic playing and sending.
  p.midi.AutoPlay = ReadSetting(p, kMidi, "Autoplay", "1") == "1" ? 1 : 0;
  p.midi.AutoSend = ReadSetting(p, kMidi, "Autosend", "1") == "1" ? 1 : 0;

  // 5. Preload Sequence.
  const bool preload = ReadSetting(p, kMidi, "Sequence Preload", "0") == "1";
  if (p.main) p.main->Menu_MIDI_Seq_Load.checked = preload;

  // 6. The preview options of the file dialogs.
  p.shell.Soundcheck = ReadSetting(p, kMidi, "Soundcheck", "0") == "0" ? 0 : 1;
  p.shell.SoundcheckNote = ReadSettingInt(p, kMidi, "Soundcheck Note");
  p.shell.SoundcheckVelocity = ReadSettingInt(p, kMidi, "Soundcheck Velocity");

  // 7. The recent files, as stored (their case is needed to open them).
  for (int k = 0; k < 4; ++k) {
    p.shell.RecentTones[k] = ReadSetting(p, kRecent, "Tone" + std::to_string(k + 1), "");
    p.shell.RecentSequences[k] = ReadSetting(p, kRecent, "Sequence" + std::to_string(k + 1), "");
  }

  // 8. The folders the file dialogs start in.
  p.shell.ToneDir = readStartDir(p, "Tones");
  p.shell.SequenceDir = readStartDir(p, "Sequences");

  // 9. Drop entries whose files are gone and build the menu entries.
  AddRecentTone(p, "");
  AddRecentSequence(p, "");

  // 10. The built-in JX-8P's audio output.
  ReadAudioSettings(p);
  ReadGenerateSettings(p);
}

void ReadAudioSettings(Program& p) {
  std::string system = ReadSetting(p, kAudio, "System", AudioSystemAuto);
  for (char& c : system) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (system != "jack" && system != "pulse" && system != "alsa") system.clear();  // automatic
  std::string device = ReadSetting(p, kAudio, "Device", AudioDeviceDefault);
  // A device belongs to its audio system: the automatic choice takes each system's default.
  if (system.empty() || device == AudioDeviceDefault) device.clear();
  p.shell.AudioSystem = system;
  p.shell.AudioDevice = device;
}

void WriteAudioSettings(Program& p) {
  WriteSetting(p, kAudio, "System", p.shell.AudioSystem.empty() ? AudioSystemAuto : p.shell.AudioSystem);
  WriteSetting(p, kAudio, "Device", p.shell.AudioDevice.empty() ? AudioDeviceDefault : p.shell.AudioDevice);
}

void WriteMidiSettings(Program& p) {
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

void SaveSettings(Program& p) {
  // 1. The main window, in pixels; its size only from the normal state.
  if (p.main) {
    MainWindow& w = *p.main;
    WriteSetting(p, kMain, "Left", num(w.left));
    WriteSetting(p, kMain, "Top", num(w.top));
    if (w.windowState == 0) {
      WriteSetting(p, kMain, "Width", num(w.width));
      WriteSetting(p, kMain, "Height", num(w.height));
    }
    WriteSetting(p, kMain, "State", num(w.windowState));
    WriteSetting(p, kMain, "Zoom", ZoomSettingText(w.ZoomChoice));
  }

  // 2. Automatic playing and sending, preload, preview options.
  WriteSetting(p, kMidi, "Autoplay", num(p.midi.AutoPlay));
  WriteSetting(p, kMidi, "Autosend", num(p.midi.AutoSend));
  WriteSetting(p, kMidi, "Sequence Preload", p.main && p.main->Menu_MIDI_Seq_Load.checked ? "1" : "0");
  WriteSetting(p, kMidi, "Soundcheck", num(p.shell.Soundcheck));
  WriteSetting(p, kMidi, "Soundcheck Note", num(p.shell.SoundcheckNote));
  WriteSetting(p, kMidi, "Soundcheck Velocity", num(p.shell.SoundcheckVelocity));

  // 3. The MIDI configuration.
  WriteMidiSettings(p);

  // 4. The remembered positions (written whether or not they are to be restored).
  WriteSetting(p, kWindows, "File Dialog Left", num(TwipsToPixelsX(p.host, p.shell.FileDialogLeft)));
  WriteSetting(p, kWindows, "File Dialog Top", num(TwipsToPixelsY(p.host, p.shell.FileDialogTop)));
  WriteSetting(p, kWindows, "Patch Left", num(TwipsToPixelsX(p.host, p.PatchLeft)));
  WriteSetting(p, kWindows, "Patch Top", num(TwipsToPixelsY(p.host, p.PatchTop)));
  WriteSetting(p, kWindows, "Save Positions", p.main && p.main->Menu_Windows_SavePos.checked ? "1" : "0");
  WriteSetting(p, kWindows, "Sequencer Left", num(TwipsToPixelsX(p.host, p.seq.SequencerLeft)));
  WriteSetting(p, kWindows, "Sequencer Top", num(TwipsToPixelsY(p.host, p.seq.SequencerTop)));

  // 5. Start folders and recent files.
  const std::string current = p.fs().currentDir();
  WriteSetting(p, kRecent, "Tones", AddBackslash(p.shell.ToneDir.empty() ? current : p.shell.ToneDir));
  WriteSetting(p, kRecent, "Sequences", AddBackslash(p.shell.SequenceDir.empty() ? current : p.shell.SequenceDir));
  for (int k = 0; k < 4; ++k) WriteSetting(p, kRecent, "Tone" + std::to_string(k + 1), p.shell.RecentTones[k]);
  for (int k = 0; k < 4; ++k)
    WriteSetting(p, kRecent, "Sequence" + std::to_string(k + 1), p.shell.RecentSequences[k]);

  // 6. The built-in JX-8P's audio output.
  WriteAudioSettings(p);
  // 7. Mutate's amount and locks, Breed's whole sections.
  WriteGenerateSettings(p);
}

// ---- the Generate window's choices ------------------------------------------------------------

namespace {

// "vcf,env2": the sections' short names, in panel order.
std::string sectionList(const SectionSet& set) {
  std::string out;
  for (ToneSection s : AllToneSections)
    if (Contains(set, s)) out += (out.empty() ? "" : ",") + std::string(SectionKey(s));
  return out;
}

// The sections of such a list, in any case and with blanks; unknown names are passed over.
SectionSet sectionsFrom(const std::string& text) {
  SectionSet set{};
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    std::string key = trimBlanks(text.substr(from, comma - from));
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (const auto s = SectionFromKey(key)) set[static_cast<std::size_t>(*s)] = true;
    from = comma + 1;
  }
  return set;
}

}  // namespace

void ReadGenerateSettings(Program& p) {
  p.generateSettings.amountPercent = ReadSettingInt(p, kGenerate, "Amount");
  p.generateSettings.locked = sectionsFrom(ReadSetting(p, kGenerate, "Lock", ""));
  p.generateSettings.whole = sectionsFrom(ReadSetting(p, kGenerate, "Whole", ""));
}

void WriteGenerateSettings(Program& p) {
  WriteSetting(p, kGenerate, "Amount", num(p.generateSettings.amountPercent));
  WriteSetting(p, kGenerate, "Lock", sectionList(p.generateSettings.locked));
  WriteSetting(p, kGenerate, "Whole", sectionList(p.generateSettings.whole));
}

// ---- recent files -----------------------------------------------------------------------------

void AddRecentTone(Program& p, const std::string& path) {
  addRecent(p, p.shell.RecentTones, p.main ? &p.main->Menu_File_Trenn_1 : nullptr,
            p.main ? &p.main->Menu_File_Recent : nullptr, path);
}

void AddRecentSequence(Program& p, const std::string& path) {
  addRecent(p, p.shell.RecentSequences, p.main ? &p.main->Menu_File_Seq_Trenn_1 : nullptr,
            p.main ? &p.main->Menu_File_Seq_Recent : nullptr, path);
}

// ---- path helpers -----------------------------------------------------------------------------

double WindowsVersion() { return 3.95; }

// ---- the "&Windows" menu ----------------------------------------------------------------------

void Menu_Windows_SavePos_Click(Program& p) {
  if (!p.main) return;
  p.main->Menu_Windows_SavePos.checked = !p.main->Menu_Windows_SavePos.checked;
}

void Menu_Windows_Reset_Click(Program& p) {
  using platform::MsgAnswer;
  if (p.host.messageBox("Do you really want to RESET the window settings?", platform::MsgButtons::YesNo,
                        platform::MsgIcon::Question) != MsgAnswer::Yes)
    return;
  if (p.main) {
    // 100 %, and the window fits the panel (at less on a screen too small for it).
    MainWindow& w = *p.main;
    w.windowState = 0;
    w.ZoomChoice = ZoomPercents.front();
    const auto [width, height] = MainWindowSize(ApplyZoom(p));
    w.width = width;
    w.height = height;
  }
  p.shell.FileDialogLeft = p.shell.FileDialogTop = 0;
  p.PatchLeft = p.PatchTop = 0;
  p.seq.SequencerLeft = p.seq.SequencerTop = 0;
}

}  // namespace zephyra
