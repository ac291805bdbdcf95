#include "shell/program.h"

// Every window class is complete here, so that the Program can destroy it.
#include "dialogs/file_seq.h"
#include "dialogs/file_syx.h"
#include "dialogs/help.h"
#include "dialogs/input_dlg.h"
#include "dialogs/midi_setup.h"
#include "dialogs/tone_menus.h"
#include "editor/editor.h"
#include "editor/editor_api.h"
#include "editor/editor_audition.h"
#include "editor/tname.h"
#include "generate/generate_window.h"
#include "generate/history_window.h"
#include "generate/search_window.h"
#include "library/collection_window.h"
#include "library/library.h"
#include "library/library_window.h"
#include "patch/mks_patch.h"
#include "patch/patch.h"
#include "patch/patch_api.h"
#include "play/keyboard_window.h"
#include "play/midi_learn.h"
#include "sequencer/oscillator.h"
#include "sequencer/sequencer_window.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/shell_api.h"
#include "tone/sysex.h"

namespace zephyra {

Program::Program(platform::Host& h)
    : MidiContext(h), ToneContext(h), PanelContext(h), SequencerContext(h), EditorContext(h), SettingsContext(h),
      DialogContext(h), PlayContext(h), MidiSetupContext(h), PatchContext(h) {
  // What arrives on the MIDI input is read as a tone dump.
  onMidiReceived = [this](const Bytes& bytes) { ParseToneDump(*this, bytes); };
  // The output's device away: the main window's caption says so until it is back.
  midiOut.onDevicePresence = [this](bool present) {
    std::string name = "the MIDI output device";
    if (midiOut.MidiOutDevice >= 0 && midiOut.MidiOutDevice < static_cast<int>(midi.OutDevices.size()))
      name = midi.OutDevices[static_cast<std::size_t>(midiOut.MidiOutDevice)];
    SetMainCaptionNotice(*this, present ? std::string() : " - " + name + " is not connected");
  };

  // The tone model's announcements that no single window owns (the Editor and the main window
  // install their own when they are created).
  // The patch values changed as a whole: the open patch window (if any) shows them.
  tone.hooks.onPatchChanged.add([this] { Patch_Refresh(*this); });
  tone.hooks.onToneReceived.add([this] { MIDI_ReceiveToggle(*this); });

  // What the windows below ask of the frame.
  shellLinks.mainForm = [this]() -> ui::Form* { return main.get(); };
  shellLinks.restartDisplayTimer = [this] {
    if (main) main->Timer_Display->restart();
  };
  shellLinks.openDialogMode = [this](ui::Form& dialog, const std::string& name) { OpenDialogMode(*this, dialog, name); };
  shellLinks.closeDialogMode = [this] { CloseDialogMode(*this); };
  shellLinks.dialogActive = [this] { return !shell.ActiveDialog.empty(); };
  shellLinks.savePositions = [this] { return main && main->Menu_Windows_SavePos.checked; };

  // The Editor's neighbours.
  editorLinks.receiveToggle = [this] { MIDI_ReceiveToggle(*this); };
  editorLinks.learn = [this](int param) { Learn_Arm(*this, param); };

  // Playing: a learned controller moves its element, the learn shows in the name display, the
  // bindings go to the settings (those made in MIDI Setup when it closes).
  playLinks.showParam = [this](int param) {
    if (!editor) return;
    for (const panel::Element& e : editor->elements())
      if (e.index == param) panel::Place(e);
  };
  playLinks.showText = [this](const std::string& text) { Editor_ShowValue(*this, text); };
  playLinks.bindingsChanged = [this] {
    if (midiSetup && midiSetup->visible)
      midiSetup->fillLearnList();
    else
      WriteSetting(*this, MidiSettingsSection, LearnSettingKey, LearnSettingText(play.bindings));
  };

  // The patch windows' neighbour, the Editor.
  patchLinks.showValue = [this](const std::string& text) { Editor_ShowValue(*this, text); };
  patchLinks.editorSelection = [this]() -> ui::Control* {
    if (!editor) return nullptr;
    ui::Control* a = editor->activeControl();
    return (a && editor->elementOf(*a)) ? &editor->selectionOf(*a) : &editor->DCO1_Range;
  };

  // The sequencer's neighbours: the Editor's play buttons, the main window's menus, the files.
  seqLinks.onPlayable = [this](bool playable) {
    if (playable)
      EnableEditorPlay(*this);
    else
      DisableEditorPlay(*this);
  };
  seqLinks.onStopped = [this] {
    Editor_StopSequence(*this);
    RaisePlayButtons(*this);
  };
  seqLinks.onButtonsRaised = [this] { RaisePlayButtons(*this); };
  seqLinks.onSaveAvailable = [this](bool available) {
    if (main) main->Menu_File_Seq_Save.enabled = available;
  };
  seqLinks.onFileUsed = [this](const std::string& path) { AddRecentSequence(*this, path); };
  seqLinks.sequenceDir = [this] { return shell.SequenceDir; };
  seqLinks.sequenceDialog = [this](const std::string& mode,
                                   const std::string& caption) -> std::optional<std::string> {
    if (!dialogs.seqDialog) return std::nullopt;
    return dialogs.seqDialog(mode, caption);
  };
  // The recovery's view of the Library: the tone from before a slot only listened to, the
  // window's unsaved changes, the window opened again with them.
  recoveryLinks.toneBeforeListening = [this]() -> std::optional<RecoveryLinks::HeldTone> {
    const LibraryShellState& st = libraryState;
    if (st.beforeAudition && st.auditioned && *st.auditioned == tone.ToneData) return *st.beforeAudition;
    return std::nullopt;
  };
  recoveryLinks.changedLibrary = [this]() -> const Library* {
    return library && library->visible && library->library().changed() ? &library->library() : nullptr;
  };
  recoveryLinks.restoreLibrary = [this](LibraryKind kind, const std::string& path, int channel,
                                        std::vector<LibrarySlot> slots, bool exact) {
    Menu_Windows_Library_Click(*this);
    if (!library) return false;
    library->library().recover(kind, path, channel, std::move(slots), exact);
    library->refreshView();
    return true;
  };
  seqLinks.dialogPreview = [this]() -> ui::Control* {
    if (!fileSeq) return nullptr;
    ui::Form& f = *fileSeq;
    ui::Control* c = f.find("Preview");
    if (c && c->visible) return c;
    return nullptr;
  };
}

Program::~Program() {
  // Windows first (they may refer to the main window's timers), the main window last.
  keyboard.reset();
  historyWindow.reset();
  searchWindow.reset();
  generateWindow.reset();
  collection.reset();
  library.reset();
  midiSetup.reset();
  inputDlg.reset();
  help.reset();
  fileSeq.reset();
  fileSyx.reset();
  oscillator.reset();
  sequencer.reset();
  mksPatch.reset();
  patch.reset();
  tname.reset();
  editor.reset();
  main.reset();
}

}  // namespace zephyra
