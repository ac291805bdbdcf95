#include "shell/settings.h"

#include <array>
#include <cctype>
#include <cmath>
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

std::string trimBlanks(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// A number that must fit the program's signed 16-bit variables; nullopt stands for the
// overflow error that makes a loading step skip.
std::optional<int> toInt16(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  double r = std::nearbyint(v);  // rounds half to even, like the classic integer conversion
  if (r < -32768.0 || r > 32767.0) return std::nullopt;
  return static_cast<int>(r);
}

std::string num(int v) { return std::to_string(v); }

// Reads a remembered position (pixels in the file) into twips; a value that does not fit keeps
// the old one.
void readPosition(Program& p, const char* key, int& twips, bool horizontal) {
  double px = SettingNumber(ReadSetting(p, kWindows, key, "0"));
  double factor = horizontal ? p.host.twipsPerPixelX() : p.host.twipsPerPixelY();
  if (auto v = toInt16(px * factor)) twips = *v;
}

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
  if (hasLineBreak(path)) path.clear();  // it could not be written back as one settings line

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
  p.shell.SettingsPath = p.host.settingsPath();
  return p.shell.SettingsPath;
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
  platform::Profile profile(p.fs());
  std::string v = CutAtNul(profile.read(settingsFile(p), section, key, defaultValue));
  if (v.size() > MaxSettingLength) v.resize(MaxSettingLength);
  return v;
}

bool WriteSetting(Program& p, const std::string& section, const std::string& key, const std::string& value) {
  std::string v = trimBlanks(value);
  if (hasLineBreak(v)) return false;
  platform::Profile profile(p.fs());
  return profile.write(settingsFile(p), section, key, v);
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

// ---- conversions ------------------------------------------------------------------------------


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
    if (auto v = toInt16(SettingNumber(ReadSetting(p, kMain, "Left", "0")))) w.left = *v;
    if (auto v = toInt16(SettingNumber(ReadSetting(p, kMain, "Top", "0")))) w.top = *v;
    // The zoom (on the screen the window is on), and the size that fits the panel at it.
    const std::string zoom = ReadSetting(p, kMain, "Zoom", "");
    w.ZoomChoice = ZoomChoiceFromSetting(zoom.empty() ? "100" : zoom);
    const auto [fitWidth, fitHeight] = MainWindowSize(ApplyZoom(p));
    if (auto v = toInt16(SettingNumber(ReadSetting(p, kMain, "Width", num(fitWidth))))) w.width = *v;
    if (auto v = toInt16(SettingNumber(ReadSetting(p, kMain, "Height", num(fitHeight))))) w.height = *v;
    // A file written before the zoom existed holds the old default size, a grey band wider and
    // taller than the panel: the window fits the panel instead.
    if (zoom.empty()) {
      w.width = fitWidth;
      w.height = fitHeight;
    }
    if (auto v = toInt16(SettingNumber(ReadSetting(p, kMain, "State", "0"))); v && *v >= 0 && *v <= 2)
      w.windowState = *v;
    // A stored size that leaves nothing to see or to grab (0, negative, a damaged file) would
    // start the program without a visible window: such a size gives way to the default.
    if (w.width < MinMainWidth) w.width = fitWidth;
    if (w.height < MinMainHeight) w.height = fitHeight;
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
  if (auto v = toInt16(SettingNumber(ReadSetting(p, kMidi, "Soundcheck Note", "24")))) p.shell.SoundcheckNote = *v;
  if (auto v = toInt16(SettingNumber(ReadSetting(p, kMidi, "Soundcheck Velocity", "80"))))
    p.shell.SoundcheckVelocity = *v;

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
