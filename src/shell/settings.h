#pragma once
// The settings file ZEPHYRA.INI: where it lives, reading and writing single keys, the start-up
// load and shut-down save of the window, preview and recent-file settings, the recent-file menu
// entries, the path helpers and the two commands of the "&Windows" menu.
#include <cstddef>
#include <cstdint>
#include <string>

#include "panel/window_links.h"  // PixelsToTwipsX and the other conversions
#include "platform/fs.h"          // FileExists, AddBackslash

namespace zephyra {

class Program;

// The longest value ReadSetting returns: the platform's path limit (without the terminating NUL).
inline constexpr std::size_t MaxSettingLength = 4095;

// The smallest main window size (pixels) taken from the settings; a smaller stored width or
// height gives the default one (the panel's size at the zoom).
inline constexpr int MinMainWidth = 100;
inline constexpr int MinMainHeight = 50;

// Computes the settings file's path, stores it in p.shell.SettingsPath and returns it:
// ZEPHYRA.INI beside the executable when one exists there (a portable install), otherwise in the
// per-user configuration folder (created by the first write).
std::string SettingsPath(Program& p);

// The value of section/key, or `defaultValue` when the file, the section or the key is missing.
// Passed through CutAtNul; at most MaxSettingLength characters.
std::string ReadSetting(Program& p, const std::string& section, const std::string& key,
                        const std::string& defaultValue);
// Writes the trimmed value. A value holding a line break is never written. False when nothing
// could be written (callers may ignore it: write failures are not reported to the user).
bool WriteSetting(Program& p, const std::string& section, const std::string& key, const std::string& value);

// The text before the first NUL character, trimmed of blanks; the whole text trimmed when it has
// no NUL.
std::string CutAtNul(const std::string& text);

// Numeric value of a setting text the classic way: a leading decimal number (sign, digits,
// fraction, exponent) after optional blanks; text that does not start with one reads as 0.
double SettingNumber(const std::string& text);

// The "Zoom" key of "Main Window" (Windows > Zoom, shell/zoom.h): "100", "125", "150", "200" or
// "Fit". On reading, "Fit" in any case gives ZoomFitToScreen, a number the nearest choice (within
// 100..200), anything else 100.
int ZoomChoiceFromSetting(const std::string& text);
std::string ZoomSettingText(int choice);

// Start-up: the zoom, window geometry and state, check marks, remembered positions, preview options,
// recent files, start folders, and the recent-file menu entries.
void LoadSettings(Program& p);
// Shut-down: every key of the file, in its fixed order.
void SaveSettings(Program& p);
// The MIDI configuration keys of section "MIDI": "Synthesizer", then the channel keys that fit
// the synthesizer ("[Not used]" for the keys of the other model). Used by SaveSettings and by the
// MIDI setup dialog when it closes.
void WriteMidiSettings(Program& p);


// Puts a tone (sequence) file that was opened or saved on top of the recent list, drops entries
// whose files are gone, and rebuilds the recent-file menu entries. An empty path only drops and
// rebuilds. Paths are compared exactly (the file system is case-sensitive); a path holding a line
// break is not taken into the list.
void AddRecentTone(Program& p, const std::string& path);
void AddRecentSequence(Program& p, const std::string& path);

// FileExists and AddBackslash: platform/fs.h.
// The platform version in the classic major.minor form; on this platform always 3.95 or later,
// so the later window defaults apply.
double WindowsVersion();

// "&Windows" / "&Save Positions": toggles the check mark.
void Menu_Windows_SavePos_Click(Program& p);
// "&Windows" / "&Reset Settings...": after a confirmation, 100 % (less on a screen too small for
// it), the main window fitting the panel in the normal state, and no remembered window positions.
void Menu_Windows_Reset_Click(Program& p);

}  // namespace zephyra
