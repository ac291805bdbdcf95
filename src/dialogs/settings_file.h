#pragma once
// The settings file ZEPHYRA.INI: where it lives, reading and writing single keys, the numeric
// keys' ranges, the MIDI and audio keys, the recent-file lists and the path helpers. What works
// on the file takes the SettingsContext (the host and the file's state); the shell's start-up
// load and shut-down save of every window's keys are shell/settings.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "midi/midi_context.h"
#include "panel/window_links.h"  // PixelsToTwipsX and the other conversions
#include "platform/fs.h"          // FileExists, AddBackslash
#include "platform/ui.h"

namespace zephyra {

// The settings file's state: its path, and while a SettingsReadScope lives (the start-up) its
// text as read once, not once per key (a write drops it: the next read reads the file again).
struct SettingsFileState {
  std::string path;
  int readScopes = 0;
  std::optional<std::string> text;
  bool writeFailed = false;  // a write was refused and the user told (once a session)
};

// What the settings work on: the host (its file system, screen and message box), the MIDI
// settings (WriteMidiSettings) and the file's state.
class SettingsContext : public virtual MidiContext {
 public:
  explicit SettingsContext(platform::Host& h) : MidiContext(h) {}
  SettingsFileState settingsFile;
};

// The longest value ReadSetting returns: the platform's path limit (without the terminating NUL).
inline constexpr std::size_t MaxSettingLength = 4095;

// The smallest main window size (pixels) taken from the settings; a smaller stored width or
// height gives the default one (the panel's size at the zoom).
inline constexpr int MinMainWidth = 100;
inline constexpr int MinMainHeight = 50;

// Computes the settings file's path, stores it in p.settingsFile.path and returns it:
// ZEPHYRA.INI beside the executable when one exists there (a portable install), otherwise in the
// per-user configuration folder (created by the first write).
std::string SettingsPath(SettingsContext& p);

// The value of section/key, or `defaultValue` when the file, the section or the key is missing.
// Passed through CutAtNul; at most MaxSettingLength characters.
// While one lives, ReadSetting reads the file once and takes every key from that text (a write
// reads it again); the start-up reads its settings so.
class SettingsReadScope {
 public:
  explicit SettingsReadScope(SettingsContext& p);
  ~SettingsReadScope();
  SettingsReadScope(const SettingsReadScope&) = delete;
  SettingsReadScope& operator=(const SettingsReadScope&) = delete;

 private:
  SettingsContext& p_;
};
std::string ReadSetting(SettingsContext& p, const std::string& section, const std::string& key,
                        const std::string& defaultValue);
// Writes the trimmed value. A value holding a line break is never written. False when nothing
// could be written. The first write of a session that the file system refuses (a read-only
// folder or file, a full disk) tells the user, with the path and the reason
// (SettingsWriteFailureText); later failures say nothing more.
bool WriteSetting(SettingsContext& p, const std::string& section, const std::string& key, const std::string& value);
std::string SettingsWriteFailureText(const std::string& path, const platform::FsError& e);

// The text before the first NUL character, trimmed of blanks; the whole text trimmed when it has
// no NUL.
std::string CutAtNul(const std::string& text);

// Numeric value of a setting text the classic way: a leading decimal number (sign, digits,
// fraction, exponent) after optional blanks; text that does not start with one reads as 0.
double SettingNumber(const std::string& text);

// A numeric key of the settings and its valid values. Every number the program takes from the
// settings is read through this table (ReadSettingInt), at the moment it is read: a value outside
// the range is clamped into it, or gives the fallback where the side says so; a missing key gives
// the fallback. So a control never shows one value while the program sends another, and a stored
// window never outgrows the screen. A new numeric key joins the table with one line.
struct SettingRange {
  enum class Outside { Clamp, Fallback };
  enum class Limit { None, ScreenWidth, ScreenHeight };  // the maximum is also the screen's size
  std::string_view section, key;
  int min = 0, max = 0;
  int fallback = 0;  // within [min, max] (lowered to the screen like the maximum)
  Outside below = Outside::Clamp, above = Outside::Clamp;
  Limit limit = Limit::None;
  int step = 0;  // > 0: only min + k * step is valid; other values go to the nearest (halves to even)
};
const std::vector<SettingRange>& SettingRanges();
// The table's entry for section/key (names compared as the settings file compares them), or null.
const SettingRange* FindSettingRange(std::string_view section, std::string_view key);
// The value the program uses for a number read from the settings (the text as ReadSetting gave
// it; nullopt for a missing key).
int SettingInRange(SettingsContext& p, const SettingRange& range, const std::string* text);
// ReadSetting and SettingInRange for a key of the table (a key that is not in it reads as 0).
int ReadSettingInt(SettingsContext& p, std::string_view section, std::string_view key);

// A missing key reads as this text (ReadSetting's default where "missing" is to be told apart): a
// stored value never holds a line break.
inline const std::string MissingSetting = "\n";
// A remembered position of section "Windows" (pixels in the file) in twips; the number is
// clamped to the key's range of the table.
void ReadPositionSetting(SettingsContext& p, const char* key, int& twips, bool horizontal);
// The directory a file dialog starts in (section "Recent Files"): the stored one when it still
// holds a file, otherwise the current directory.
std::string ReadStartDirSetting(SettingsContext& p, const char* key);

// The "Zoom" key of "Main Window" (Windows > Zoom, dialogs/zoom.h): "100", "125", "150", "200" or
// "Fit". On reading, "Fit" in any case gives ZoomFitToScreen, a number the nearest choice (within
// 100..200), anything else 100.
int ZoomChoiceFromSetting(const std::string& text);
std::string ZoomSettingText(int choice);

// The MIDI configuration keys of section "MIDI": "Synthesizer", then the channel keys that fit
// the synthesizer ("[Not used]" for the keys of the other model). Used by SaveSettings and by the
// MIDI setup dialog when it closes.
void WriteMidiSettings(SettingsContext& p);

// The built-in JX-8P's audio output, section "Audio": "System" (auto, jack, pulse or alsa; any
// other value counts as auto) and "Device" (a device of that system by name, or
// "System default"; with the automatic system always the default). Read into the system and the
// device ("" = automatic / default: the shell's AudioSystem and AudioDevice) by LoadSettings,
// written by SaveSettings and by the MIDI Setup when it closes.
inline constexpr const char* AudioSystemAuto = "auto";
inline constexpr const char* AudioDeviceDefault = "System default";
void ReadAudioSettings(SettingsContext& p, std::string& system, std::string& device);
void WriteAudioSettings(SettingsContext& p, const std::string& system, const std::string& device);

// Puts a tone (sequence) file that was opened or saved on top of the recent list, drops entries
// whose files are gone, and rebuilds the recent-file menu entries. An empty path only drops and
// rebuilds. Paths are compared exactly (the file system is case-sensitive); a path holding a line
// break is not taken into the list.
// The list and its menu entries: the separator above them and the four entries (null before
// the main window is made). AddRecentTone and AddRecentSequence (dialogs/dialog_api.h) name the
// program's two lists.
void AddRecentFile(platform::FileSystem& fs, std::array<std::string, 4>& list, ui::MenuItem* separator,
                   std::array<ui::MenuItem, 4>* entries, const std::string& path);

// FileExists and AddBackslash: platform/fs.h.
// The platform version in the classic major.minor form; on this platform always 3.95 or later,
// so the later window defaults apply.
double WindowsVersion();

}  // namespace zephyra
