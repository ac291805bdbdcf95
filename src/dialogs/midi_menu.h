#pragma once
// The "&MIDI" menu's own commands, what the "&File" menu does to a playing sequence, the
// start-up's device part (which MIDI Setup and Tone > Send run first when it has not yet), and
// the windows of this layer closed for the desktop's request to end.
namespace zephyra {

class MidiContext;
class PlayContext;
class SequencerContext;
class EditorContext;
class ToneContext;
class MidiSetupContext;

// The output closed for good: a close that keeps answering with an error is given up after
// MaxCloseTries (each try already waits for a device that is still playing).
inline constexpr int MaxCloseTries = 50;
void CloseOutputCompletely(MidiContext& p);
// A playing sequence stops: clock off, step 0. False when none was playing.
bool StopSequenceClock(SequencerContext& p);
// The File menu and "&Close MIDI Output": a playing sequence stops, its notes end, the output
// is closed once and the Editor's start button comes up.
void StopSequenceForFile(EditorContext& p);

// The "&File" menu opens: a playing sequence stops.
void Menu_File_Click(EditorContext& p);
void Menu_MIDI_CloseOutput_Click(EditorContext& p);
// "&Setup...": the start-up's device part first, a playing sequence stops, the dialog opens.
void Menu_MIDI_Setup_Click(MidiSetupContext& p);

// The start-up's device part, when the MIDI system had not answered yet as Startup ran (a JACK
// server opened early on a thread of its own): the device tables, the device checks with their
// messages, MIDI Setup when a device is missing, the MIDI menu, the built-in JX-8P's tone in the
// Editor, the keyboard input. Runs when the devices answer (posted), or earlier from whatever
// needs them first (an open of the output or the input, MIDI Setup, Tone > Send), which waits
// for the system then. Does nothing when it has run.
void CompleteMidiStartup(MidiSetupContext& p);
// Its steps, which a start-up that found the devices at once runs in its own order: MIDI Setup
// when a device is missing (after a dialog that is open) and the MIDI menu and Send off without
// an output; with the built-in JX-8P as the output the tone of its selected memory in the Editor,
// taken as a Receive takes a tone (false when there is none); the keyboard played into the
// program, when it is plugged in (one that is not there is no reason for a message at every
// start: MIDI Setup shows it).
void MidiSetupAndMenus(MidiSetupContext& p);
bool TakeBuiltinTone(ToneContext& p);
void OpenKeyboardInput(PlayContext& p);

// The desktop's request to end (Host::requestTerminate): the windows that wait for an answer
// close as Cancel (the input box, the file dialogs, the tone name dialog), MIDI Setup as its
// Escape closes it, Help closes. Safe to run again.
void CloseWindowsForTerminate(MidiSetupContext& p);

}  // namespace zephyra
