#pragma once
// Program-wide window state and the remembered settings (owned by the shell).
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zephyra::platform {
class Timer;
}
namespace zephyra {

struct ShellState {
  int ScreenPpi = 96;
  double FontScale = 1.0;
  std::string ActiveDialog;  // the dialog holding dialog mode; empty when none
  // A dialog that uses the main window's display timer for itself while it is open (the tone
  // file dialog's check note, the help window's value box) sets this; the tick then serves it
  // instead of the Editor's name display. Cleared when the dialog closes.
  std::function<void()> DisplayTimerTick;

  // A notice the main window's caption carries after its text while it holds (the output's
  // device is away); empty when none.
  std::string CaptionNotice;

  // (the settings file's own state: SettingsContext, dialogs/settings_file.h)
  bool SettingsLoaded = false;       // start-up has read them (only then are they written back)
  bool Terminated = false;           // the quiet shut-down has run
  // The start-up's device part waits for the MIDI system (CompleteMidiStartup); the MIDI Setup
  // it asked for waits for the dialog that was open when it came.
  bool MidiStartupPending = false;
  bool MidiSetupDue = false;
  // remembered positions, twips (0 = not remembered)
  int FileDialogLeft = 0, FileDialogTop = 0;
  // (the patch windows' place: PatchContext; the Sequencer's: SeqState)
  // preview options of the file dialogs
  int Soundcheck = 0;  // 0 = check note, 1 = sequence
  int SoundcheckNote = 24;
  int SoundcheckVelocity = 80;
  std::array<std::string, 4> RecentTones{}, RecentSequences{};
  // folders the tone and sequence file dialogs start in
  std::string ToneDir, SequenceDir;

  // the file dialogs: the mode the caller sets ("Open" or "SaveAs"; the tone dialog also
  // "OpenPath" and "Folder", which only name a path), whether the last one was cancelled, the
  // path chosen in "SaveAs" mode (and the path modes); the tone dialog's hold on the display timer
  std::string ToneDialogMode = "Open", SequenceDialogMode = "Open";
  std::string ToneDialogCaption;  // the path modes' caption ("" for theirs by default)
  bool ToneDialogCancelled = false, SequenceDialogCancelled = false;
  std::string ToneDialogPath, SequenceDialogPath;
  bool ToneDialogOpen = false;  // the display timer only toggles SoundcheckTick meanwhile
  int SoundcheckTick = 0;

  // help window: the page it opens with ("About", "Search", "Howto") and the values of its
  // demonstration elements (position switch, knob, slider, lever, lamp group)
  std::string HelpPage = "About";
  std::array<int, 5> DemoValues{0, 63, 0, 0, 0};

  // The built-in JX-8P (when the MIDI devices have one): the audio output chosen in the MIDI
  // Setup (system "" = automatic, device "" = the system's default), whether a failed audio
  // output was told already (once; again after the user chose another output), the Receive
  // wait's timer that presses its tone button, and the token that posted work checks before
  // it touches the program.
  std::string AudioSystem, AudioDevice;
  bool AudioProblemShown = false;
  std::shared_ptr<platform::Timer> ToneButtonTimer;
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
};

}  // namespace zephyra
