#include "dialogs/tone_menus.h"

#include "dialogs/dialog_api.h"
#include "dialogs/midi_menu.h"
#include "dialogs/midi_setup.h"
#include "dialogs/tone_files.h"
#include "editor/editor_api.h"
#include "editor/tname.h"
#include "midi/midi_in.h"
#include "panel/panel_controls.h"
#include "platform/host.h"
#include "platform/midi_device.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra {

void Menu_Tone_Send_Click(MidiSetupContext& p) {
  CompleteMidiStartup(p);  // the tone sent is the one the Editor shows once the devices answered
  p.tone.MksTone.clear();
  SetupHeaders(p);
  SendTone(p);
}

namespace {
// "Send Tone A" / "Send Tone B": the entry is checked, the other not, and the tone goes to it.
void sendMksTone(DialogContext& p, bool toneA) {
  if (p.main) {
    p.main->Menu_Tone_Send_A.checked = toneA;
    p.main->Menu_Tone_Send_B.checked = !toneA;
  }
  p.tone.MksTone = toneA ? "Tone A" : "Tone B";
  SetupHeaders(p);
  SendTone(p);
}
}  // namespace

void Menu_Tone_Send_A_Click(DialogContext& p) { sendMksTone(p, true); }

void Menu_Tone_Send_B_Click(DialogContext& p) { sendMksTone(p, false); }

namespace {

// With the built-in JX-8P as the input, the wait itself presses its tone button a moment after it
// began, as a player would press one on the synthesizer: the tone the voice holds then arrives
// on the input as any JX-8P's tone does, and ends the wait.
constexpr int ToneButtonDelayMs = 300;

void pressBuiltinToneButtonSoon(DialogContext& p) {
  if (!IsBuiltinDevice(p, p.midi.InDevices, p.midi.MidiInDevice)) return;
  if (!p.shell.ToneButtonTimer) p.shell.ToneButtonTimer = p.host.createTimer();
  platform::Timer& t = *p.shell.ToneButtonTimer;
  DialogContext* pp = &p;
  t.onTick = [pp] {
    pp->shell.ToneButtonTimer->setEnabled(false);
    if (pp->midi.ReceiveMode == 0) return;
    if (platform::BuiltinSynth* synth = pp->devices().builtinSynth()) synth->pressToneButton();
  };
  t.setInterval(ToneButtonDelayMs);
  t.restart();
}

}  // namespace

void MIDI_ReceiveToggle(DialogContext& p) {
  MidiState& m = p.midi;
  if (m.ReceiveMode == 0) {
    MIDI_In_Open(p);
    if (m.hMidiIn < 0) return;  // the open reported why
    m.ReceiveMode = 1;
    m.ReceiveSavedName = p.tone.ToneName;
    p.tone.ToneName = "Waiting...";
    Editor_ReceiveStarted(p);
    DisableMainMenus(p);
    m.ReceiveSavedAutoSend = m.AutoSend;
    m.AutoSend = 0;  // nothing goes back to the synthesizer while waiting
    pressBuiltinToneButtonSoon(p);
  } else {
    m.ReceiveMode = 0;
    if (p.shell.ToneButtonTimer) p.shell.ToneButtonTimer->setEnabled(false);
    MIDI_In_Close(p);
    Editor_ReceiveStopped(p);
    EnableMainMenus(p);
    m.AutoSend = m.ReceiveSavedAutoSend;
  }
}

void Menu_Tone_Name_Click(EditorContext& p) { ShowToneNameDialog(p); }

void Menu_Edit_Undo_Click(ToneContext& p) { UndoTone(p); }

void Menu_Tone_Receive_Click(DialogContext& p) {
  if (p.midi.ReceiveMode) return;
  panel::RestoreSelectedPicture(p);
  if (!p.tone.ToneSaved) {
    const auto a = p.host.messageBox("Save actual TONE first?", platform::MsgButtons::YesNo,
                                     platform::MsgIcon::Question);
    if (a == platform::MsgAnswer::Yes) {
      SaveToneFileAs(p);
    } else if (a == platform::MsgAnswer::No) {
      p.tone.ToneSaved = true;  // the changes are dropped
    }  // Cancel (ended by the request to end): Receive does not start
  }
  if (p.tone.ToneSaved) MIDI_ReceiveToggle(p);
}

}  // namespace zephyra
