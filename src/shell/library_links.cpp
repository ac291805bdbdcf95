#include "play/keyboard_input.h"
#include "shell/library_links.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "library/library_window.h"
#include "midi/midi_out.h"
#include "patch/patch_api.h"
#include "platform/host.h"
#include "sequencer/seq_audition.h"
#include "sequencer/seq_engine.h"
#include "shell/collection_links.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

namespace zephyra {

namespace {

using Before = LibraryShellState::Before;

Before editorNow(const Program& p) { return Before{p.tone.ToneData, p.tone.PatchData, p.tone.ToneSaved}; }

LibraryTone currentTone(const Program& p) {
  LibraryTone t;
  t.tone = p.tone.ToneData;
  PatchValues patch{};
  std::copy_n(p.tone.PatchData.begin(), patch.size(), patch.begin());
  t.patch = patch;
  return t;
}

// Shows a tone in the Editor and the patch window as loading a tone file does: the whole tone
// at once, no single values sent, nothing marked changed by the redisplay.
void showTone(Program& p, const LibraryTone& t) {
  ApplyWholeTone(p, &t.tone, t.patch ? std::span<const std::uint8_t>(*t.patch) : std::span<const std::uint8_t>());
}

void loadTone(Program& p, const LibraryTone& t, ToneLoad why) {
  LibraryShellState& st = p.libraryState;
  const Before now = editorNow(p);
  if (why == ToneLoad::Audition && (!st.beforeAudition || !st.auditioned || *st.auditioned != p.tone.ToneData))
    st.beforeAudition = now;  // the first slot listened to, or the last one was edited meanwhile
  const std::optional<Before> before = st.beforeAudition;
  showTone(p, t);
  switch (why) {
    case ToneLoad::Audition:
      // Only listened to: the tone's saved state is the one from before.
      p.tone.ToneSaved = now.saved;
      st.auditioned = p.tone.ToneData;
      return;
    case ToneLoad::Restore:
      p.tone.ToneSaved = before ? before->saved : now.saved;
      break;
    case ToneLoad::Take: {
      // The slot's tone is the current tone now, in no tone file of its own (as a random or a
      // received tone); the tone from before listening comes back with Edit > Undo.
      const Before old = before.value_or(now);
      p.tone.BackupTone = old.tone;
      p.tone.BackupPatch = old.patch;
      if (p.tone.hooks.onUndoAvailable) p.tone.hooks.onUndoAvailable(true);
      p.tone.ToneSaved = false;
      RecordWholeTone(p, "Library " + ToneNameFromData(p));
      break;
    }
  }
  st.beforeAudition.reset();
  st.auditioned.reset();
}

PreviewMode previewMode(const Program& p) {
  if (p.midi.MidiEnabled != 1 || p.midi.AutoPlay != 1) return PreviewMode::Off;
  // The sequence when the dialog's "Sequencer" option is chosen and there is one to play; the
  // dialog falls back to the check note otherwise.
  if (p.shell.Soundcheck == 1 && SequenceAvailable(p)) return PreviewMode::Sequence;
  return PreviewMode::CheckNote;
}

// The file dialog's start button without its picture: the sequence from step 0.
void startSequence(Program& p) {
  if (p.seq.SequencerRunning || p.midi.MidiEnabled != 1 || !SequenceAvailable(p)) return;
  MIDI_Out_Open(p.midiOut);
  if (p.midi.MidiEnabled != 1) return;
  p.seq.SeqStep = 0;
  p.midiOut.Seq_Status = 0x90 + std::clamp(p.midi.MidiChannel, 1, 16) - 1;
  SeqClockOn(p);
}

bool sendRaw(Program& p, const Bytes& message) {
  if (p.midi.MidiEnabled != 1) return false;
  MIDI_SendSysEx(p.midiOut, message);
  // A failed send is reported by the output, which closes and switches MIDI off.
  return p.midi.MidiEnabled == 1 && p.midiOut.hMidiOut != -1;
}

// The Library's dialog modes in the tone file dialog: "Open" only names a file or folder there.
std::string showToneDialog(Program& p, const std::string& mode, const std::string& caption) {
  if (!p.dialogs.toneDialog) return {};
  const std::string dialogMode = mode == "Open" ? "OpenPath" : mode;
  if (dialogMode != "OpenPath" && dialogMode != "SaveAs" && dialogMode != "Folder") return {};
  return p.dialogs.toneDialog(dialogMode, caption);
}

// Beside the main window (and the Editor in it), inside the screen.
void placeBeside(Program& p, LibraryWindow& w) {
  if (!p.main) return;
  const MainFrame& m = *p.main;
  const int screenW = p.host.screenWidth(), screenH = p.host.screenHeight();
  int left = m.left + m.width + 12;
  if (screenW > 0 && left + w.width > screenW) left = std::max(0, screenW - w.width - 8);
  int top = m.top;
  if (screenH > 0 && top + w.height > screenH) top = std::max(0, screenH - w.height - 40);
  w.left = left;
  w.top = top;
}

}  // namespace

LibraryLinks MakeLibraryLinks(Program& p) {
  LibraryLinks l;
  l.currentTone = [&p] { return currentTone(p); };
  l.loadTone = [&p](const LibraryTone& t, ToneLoad why) { loadTone(p, t, why); };
  l.sendTone = [&p] { SendTone(p); };
  l.midiEnabled = [&p] { return p.midi.MidiEnabled == 1; };
  l.autoSend = [&p] { return p.midi.AutoSend == 1; };
  l.previewMode = [&p] { return previewMode(p); };
  // A note held on a keyboard (the Keyboard window or the keyboard input, with the sustain too)
  // is the preview: the check note gives way to it, and its end silences the check note alone.
  auto checkNoteOn = std::make_shared<bool>(false);
  l.playCheckNote = [&p, checkNoteOn] {
    if (SoundingNotes(p) > 0) return;
    MIDI_SendNote(p.midiOut, p.shell.SoundcheckNote, p.shell.SoundcheckVelocity);
    *checkNoteOn = true;
  };
  l.endPreview = [&p, checkNoteOn] {
    const bool played = std::exchange(*checkNoteOn, false);
    if (SoundingNotes(p) == 0)
      Seq_SendAllNotesOff(p.midiOut);
    else if (played && !NoteSounds(p, p.shell.SoundcheckNote))
      MIDI_SendNote(p.midiOut, p.shell.SoundcheckNote, 0);
  };
  l.startSequence = [&p] { startSequence(p); };
  l.stopSequence = [&p] {
    if (p.seq.SequencerRunning) FileDialogStop(p);
  };
  l.sendRaw = [&p](const Bytes& m) { return sendRaw(p, m); };
  l.selectMemory = [&p](int program) {
    if (p.midi.MidiEnabled != 1) return false;
    if (p.midiOut.hMidiOut == -1) MIDI_Out_Open(p.midiOut);
    if (p.midiOut.hMidiOut == -1) return false;
    const int channel = std::clamp(p.midi.MidiChannel, 1, 16) - 1;
    MIDI_Put(p.midiOut, {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(std::clamp(program, 0, 63))});
    return p.midi.MidiEnabled == 1 && p.midiOut.hMidiOut != -1;
  };
  l.openOutput = [&p] {
    if (p.midi.MidiEnabled != 1 || p.midiOut.hMidiOut != -1) return false;
    MIDI_Out_Open(p.midiOut);
    return p.midiOut.hMidiOut != -1;
  };
  l.midiChannel = [&p] { return std::clamp(p.midi.MidiChannel, 1, 16) - 1; };
  l.showToneDialog = [&p](const std::string& mode, const std::string& caption) {
    return showToneDialog(p, mode, caption);
  };
  l.onClosed = [&p] {
    // Destroyed once the close has run to its end (the window is still inside its own event).
    LibraryWindow* closed = p.library.get();
    p.host.post([&p, closed] {
      if (p.library.get() == closed && closed && !closed->visible) p.library.reset();
    });
  };
  l.openCollection = [&p] { Menu_Windows_Collection_Click(p); };
  if (!p.libraryState.clipboard) p.libraryState.clipboard = std::make_shared<LibraryClipboard>();
  l.clipboard = p.libraryState.clipboard;
  return l;
}

const ui::Form* ShownLibraryForm(const Program& p) {
  return p.library && p.library->visible ? p.library.get() : nullptr;
}

void Menu_Windows_Library_Click(Program& p) {
  if (!p.shell.ActiveDialog.empty()) return;
  // A window closed a moment ago whose destruction is still posted makes way for a new one.
  if (p.library && !p.library->visible) p.library.reset();
  if (!p.libraryState.hearsTone) {
    p.libraryState.hearsTone = true;
    p.tone.hooks.onWholeTone.add([&p] {
      if (p.library && p.library->visible) p.library->CurrentToneChanged();
    });
  }
  if (!p.library) {
    p.library = std::make_unique<LibraryWindow>(p.host, MakeLibraryLinks(p));
    placeBeside(p, *p.library);
  }
  p.ui().show(*p.library);
  p.library->Lib_Slots.setFocus();
}

bool CloseLibraryForExit(Program& p) {
  if (!p.library || !p.library->visible) return true;
  LibraryWindow& w = *p.library;
  if (!w.confirmClose()) return false;
  // Asked already: the window closes without asking again.
  if (w.onUnload) w.onUnload();
  p.ui().unload(w);
  return true;
}

}  // namespace zephyra
