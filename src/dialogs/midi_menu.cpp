#include "dialogs/midi_menu.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "dialogs/file_seq.h"
#include "dialogs/file_syx.h"
#include "dialogs/help.h"
#include "dialogs/input_dlg.h"
#include "dialogs/midi_setup.h"
#include "editor/editor.h"
#include "editor/tname.h"
#include "midi/midi_out.h"
#include "play/keyboard_input.h"
#include "sequencer/seq_engine.h"
#include "sequencer/sequencer_window.h"
#include "tone/tone_model.h"

namespace zephyra {

void CloseOutputCompletely(MidiContext& p) {
  for (int i = 0; i < MaxCloseTries && p.midiOut.hMidiOut != -1; ++i) {
    MIDI_Out_CloseAll(p.midiOut);
    if (p.midiOut.hMidiOut != -1) p.host.doEvents();
  }
}

bool StopSequenceClock(SequencerContext& p) {
  if (!p.seq.SequencerRunning) return false;
  SeqClockOff(p);
  p.seq.SeqStep = 0;
  p.seq.SequencerRunning = false;
  return true;
}

namespace {

void raiseEditorStart(EditorContext& p) {
  if (!p.editor) return;
  p.editor->ED_Seq_Start_Pic.left = 3;
  p.editor->ED_Seq_Start_Pic.top = 3;
  p.editor->ED_Seq_Start.picture = {"Button_Up3D", -1};
}

}  // namespace

void StopSequenceForFile(EditorContext& p) {
  if (!StopSequenceClock(p)) return;
  MIDI_AllNotesOff(p.midiOut);
  MIDI_Out_Close(p.midiOut);
  raiseEditorStart(p);
}

void Menu_File_Click(EditorContext& p) { StopSequenceForFile(p); }

void Menu_MIDI_CloseOutput_Click(EditorContext& p) {
  MIDI_AllNotesOff(p.midiOut);
  StopSequenceForFile(p);
  CloseOutputCompletely(p);
}

void Menu_MIDI_Setup_Click(MidiSetupContext& p) {
  CompleteMidiStartup(p);  // the dialog shows the device tables
  if (p.midi.MidiEnabled == 1 && StopSequenceClock(p)) {
    MIDI_AllNotesOff(p.midiOut);
    if (p.seq.SequencerOpen && p.sequencer) p.sequencer->RaiseStartButton();
  }
  if (p.shell.ActiveDialog.empty()) ShowMidiSetup(p);
}

// 13., 14.: MIDI Setup when a device is missing; the MIDI menu and Send off without an output.
void MidiSetupAndMenus(MidiSetupContext& p) {
  MainFrame& w = *p.main;
  if (p.midi.StartMidiSetup == 1) {
    // (From a start-up part that came late, a dialog opened meanwhile goes first.)
    if (p.shell.ActiveDialog.empty()) ShowMidiSetup(p);
    else p.shell.MidiSetupDue = true;
  }
  if (p.midi.MidiEnabled == 0) {
    w.Menu_MIDI.enabled = false;
    w.Menu_Tone_Send.enabled = false;
  }
}

bool TakeBuiltinTone(ToneContext& p) {
  platform::BuiltinSynth* synth = p.devices().builtinSynth();
  if (!synth || p.midi.MidiEnabled != 1 || !IsBuiltinDevice(p, p.midi.OutDevices, p.midiOut.MidiOutDevice))
    return false;
  const std::vector<std::uint8_t> values = synth->selectedMemoryTone();
  if (values.size() != static_cast<std::size_t>(ToneSize)) return false;
  ToneValues tone{};
  std::copy(values.begin(), values.end(), tone.begin());
  ApplyWholeTone(p, &tone, {});
  return true;
}

void OpenKeyboardInput(PlayContext& p) {
  if (KeyboardInputDevice(p) >= 0) KeyboardInput_Open(p);
}

void CompleteMidiStartup(MidiSetupContext& p) {
  if (!p.shell.MidiStartupPending) return;
  p.shell.MidiStartupPending = false;
  if (!p.main || p.shell.Terminated) return;
  // 5. as far as it was left: the device tables (waiting for the system) and the device checks.
  // The settings have been read meanwhile: the Autosend they hold stands (at start-up it is read
  // after the tables), and so does a Receive begun meanwhile.
  const int autoSend = p.midi.AutoSend, receiveMode = p.midi.ReceiveMode;
  MIDI_EnumDevices(p);
  p.midi.AutoSend = autoSend;
  p.midi.ReceiveMode = receiveMode;
  // What the counts mapped in goes before the window's first paint, which may come next.
  p.devices().releaseCountMemory();
  MIDI_LoadDeviceSettings(p);

  // 13., 14.
  MidiSetupAndMenus(p);
  // 15. The built-in JX-8P's tone, while the Editor still shows the untouched new tone.
  if (p.tone.ToneSaved && p.tone.history.entries().size() == 1 && TakeBuiltinTone(p)) {
    p.tone.ToneSaved = true;
    // The history starts with it, as at a start-up that found the devices at once.
    std::function<void()> changed = std::move(p.tone.history.onChanged);
    p.tone.history = ToneHistory();
    p.tone.history.onChanged = std::move(changed);
    RecordWholeTone(p, "Start");
  }
  // 16.
  OpenKeyboardInput(p);
}

void CloseWindowsForTerminate(MidiSetupContext& p) {
  if (p.inputDlg && p.inputDlg->visible) p.inputDlg->Input_Cancel_Click();
  if (p.fileSyx && p.fileSyx->visible) p.fileSyx->FD_Syx_Cancel_Click();
  if (p.fileSeq && p.fileSeq->visible) p.fileSeq->FD_Seq_Cancel_Click();
  if (p.tname && p.tname->visible) TName_Cmd_Cancel_Click(p);
  if (p.midiSetup && p.midiSetup->visible) p.ui().close(*p.midiSetup);  // as its Escape does
  if (p.help && p.help->visible) p.ui().close(*p.help);
}

}  // namespace zephyra
