#include "shell/settings.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "dialogs/dialog_api.h"
#include "dialogs/zoom.h"
#include "generate/generate_links.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "shell/main_window.h"
#include "shell/program.h"

namespace zephyra {

namespace {

constexpr const char* kMain = "Main Window";
constexpr const char* kWindows = "Windows";
constexpr const char* kMidi = "MIDI";
constexpr const char* kRecent = "Recent Files";
constexpr const char* kGenerate = "Generate";
const std::string& kMissing = MissingSetting;

std::string trimBlanks(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

std::string num(int v) { return std::to_string(v); }

}  // namespace

// ---- start-up and shut-down -------------------------------------------------------------------

void LoadSettings(Program& p) {
  // 1. The main window (its form keeps pixels; the stored values are pixels).
  if (p.main) {
    MainFrame& w = *p.main;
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
    ReadPositionSetting(p, "File Dialog Left", p.shell.FileDialogLeft, true);
    ReadPositionSetting(p, "File Dialog Top", p.shell.FileDialogTop, false);
    ReadPositionSetting(p, "Patch Left", p.PatchLeft, true);
    ReadPositionSetting(p, "Patch Top", p.PatchTop, false);
    ReadPositionSetting(p, "Sequencer Left", p.seq.SequencerLeft, true);
    ReadPositionSetting(p, "Sequencer Top", p.seq.SequencerTop, false);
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
  p.shell.ToneDir = ReadStartDirSetting(p, "Tones");
  p.shell.SequenceDir = ReadStartDirSetting(p, "Sequences");

  // 9. Drop entries whose files are gone and build the menu entries.
  AddRecentTone(p, "");
  AddRecentSequence(p, "");

  // 10. The built-in JX-8P's audio output.
  ReadAudioSettings(p, p.shell.AudioSystem, p.shell.AudioDevice);
  ReadGenerateSettings(p, p.generateSettings);
}

void SaveSettings(Program& p) {
  // 1. The main window, in pixels; its size only from the normal state.
  if (p.main) {
    MainFrame& w = *p.main;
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
  WriteAudioSettings(p, p.shell.AudioSystem, p.shell.AudioDevice);
  // 7. Mutate's amount and locks, Breed's whole sections.
  WriteGenerateSettings(p, p.generateSettings);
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

void ReadGenerateSettings(SettingsContext& p, GenerateSettings& settings) {
  settings.amountPercent = ReadSettingInt(p, kGenerate, "Amount");
  settings.locked = sectionsFrom(ReadSetting(p, kGenerate, "Lock", ""));
  settings.whole = sectionsFrom(ReadSetting(p, kGenerate, "Whole", ""));
}

void WriteGenerateSettings(SettingsContext& p, const GenerateSettings& settings) {
  WriteSetting(p, kGenerate, "Amount", num(settings.amountPercent));
  WriteSetting(p, kGenerate, "Lock", sectionList(settings.locked));
  WriteSetting(p, kGenerate, "Whole", sectionList(settings.whole));
}

// ---- the "&Windows" menu ----------------------------------------------------------------------

void Menu_Windows_Reset_Click(Program& p) {
  using platform::MsgAnswer;
  if (p.host.messageBox("Do you really want to RESET the window settings?", platform::MsgButtons::YesNo,
                        platform::MsgIcon::Question) != MsgAnswer::Yes)
    return;
  if (p.main) {
    // 100 %, and the window fits the panel (at less on a screen too small for it).
    MainFrame& w = *p.main;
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
