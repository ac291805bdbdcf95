#include "shell/startup.h"

#include "dialogs/file_lists.h"
#include "dialogs/file_seq.h"
#include "dialogs/file_syx.h"
#include "dialogs/help.h"
#include "dialogs/input_dlg.h"
#include "dialogs/midi_menu.h"
#include "dialogs/midi_setup.h"
#include "dialogs/recovery.h"
#include "dialogs/tone_files.h"
#include "dialogs/tone_menus.h"
#include "editor/editor.h"
#include "editor/editor_api.h"
#include "editor/tname.h"
#include "midi/midi_in.h"
#include "midi/midi_out.h"
#include "panel/panel_controls.h"
#include "patch/patch.h"
#include "patch/patch_api.h"
#include "play/keyboard_input.h"
#include "play/keyboard_window.h"
#include "sequencer/seq_engine.h"
#include "sequencer/sequencer_api.h"
#include "sequencer/sequencer_window.h"
#include "shell/generate_windows.h"
#include "shell/library_links.h"
#include "shell/main_window.h"
#include "shell/menu_wiring.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/shell_api.h"
#include "tone/sysex.h"
#include "tone/tone_file.h"
#include "tone/tone_model.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace zephyra {

namespace {

bool supportedPpi(int ppi) { return ppi == 96 || ppi == 120; }

}  // namespace

std::string UnsupportedFontMessage(int ppi) {
  return "Unsupported system font size: " + std::to_string(ppi) +
         " ppi (pixel per inch).\rPlease set the font size to 'small fonts' (96 ppi) or 'large fonts (120 ppi)."
         "\r\rFor more information, see the manual page (man zephyra).";
}

// ---- wiring --------------------------------------------------------------------------------------

void WireMainWindow(Program& p) {
  MainFrame& w = *p.main;
  Program* pp = &p;

  w.onQueryUnload = [pp](bool& cancel) { Zephyra_QueryUnload(*pp, cancel); };
  // The desktop's request to end: every window that waits for an answer closes as Cancel (now,
  // and again whenever one opens meanwhile); the quiet shut-down follows (TerminateQuietly).
  p.host.onTerminate = [pp] { CloseWindowsForTerminate(*pp); };
  w.onUnload = [pp] { Zephyra_Unload(*pp); };
  w.onMouseDown = [pp](const ui::MouseEvent& m) { Zephyra_MouseDown(*pp, m); };
  w.Timer_Display->onTick = [pp] { Timer_Display_Timer(*pp); };

  // File
  w.Menu_File.onClick = [pp] { Menu_File_Click(*pp); };
  WireToneFileMenus(p);  // File/Tone with the recent files, Tone/Random, the Windows commands
  w.Menu_File_Exit.onClick = [pp] { Menu_File_Exit_Click(*pp); };

  // Edit
  w.Menu_Edit_Undo.onClick = [pp] { Menu_Edit_Undo_Click(*pp); };

  // MIDI
  w.Menu_MIDI_CloseOutput.onClick = [pp] { Menu_MIDI_CloseOutput_Click(*pp); };
  w.Menu_MIDI_Setup.onClick = [pp] { Menu_MIDI_Setup_Click(*pp); };
  w.Menu_MIDI_Seq_Load.onClick = [pp] { Menu_MIDI_Seq_Load_Click(*pp); };
  // The step clock, File/Sequence with its recent files, "Seq&uencer...".
  WireSequencerMenus(p);

  // Tone
  w.Menu_Tone_Name.onClick = [pp] { Menu_Tone_Name_Click(*pp); };
  w.Menu_Tone_Receive.onClick = [pp] { Menu_Tone_Receive_Click(*pp); };
  WireToneMenus(p);  // the three Send entries
  WirePatchMenus(p);  // "&Patch..." and "Osc&illator..."
  WireZoomMenu(p);    // Windows > Zoom
  WireLibraryMenu(p);  // Windows > "&Library..."
  WireGenerateMenus(p);  // Tone > Mutate, Generate..., Guided Search...; Edit > History...
  InstallFileDialogs(p);  // the tone and sequence file dialogs behind Open and Save As

  // Help
  WireHelpMenus(p);
}

// ---- start-up ------------------------------------------------------------------------------------

namespace {

}  // namespace

bool Startup(Program& p) {
  const SettingsReadScope readOnce(p);  // the settings file is read once for the whole start-up
  if (!p.main) p.main = std::make_unique<MainWindow>(p);
  MainFrame& w = *p.main;
  Editor& ed = LoadEditor(p);
  WireMainWindow(p);

  // 1. The first selected element.
  p.panel.SelectedControl = &ed.DCO1_Range;

  // 2. The font check.
  p.shell.ScreenPpi = p.host.screenPpi();
  p.shell.FontScale = p.shell.ScreenPpi / 96.0;
  if (!supportedPpi(p.shell.ScreenPpi)) {
    p.host.messageBox(UnsupportedFontMessage(p.shell.ScreenPpi), platform::MsgButtons::OK,
                      platform::MsgIcon::Critical);
    p.tone.ToneSaved = true;
    p.seq.SequenceSaved = true;
    p.ui().close(w);
    return false;
  }

  // 3.
  SettingsPath(p);
  w.caption = "Zephyra";

  // 4.
  p.midi.StartMidiSetup = 0;
  w.Menu_Edit_Undo.enabled = false;
  p.shell.FileDialogLeft = p.shell.FileDialogTop = 0;
  p.PatchLeft = p.PatchTop = 0;
  p.seq.SequencerLeft = p.seq.SequencerTop = 0;

  // 5., 6. A MIDI system that has not answered yet (a JACK server asked on a thread of its own
  // since the program started) does not hold up the window: what needs the device tables comes
  // when it answers (CompleteMidiStartup). The synthesizer and its channels are read now, for
  // the headers and for the settings written at the end.
  const bool midiLater = !p.devices().answersAtOnce();
  if (midiLater) {
    p.shell.MidiStartupPending = true;
    Program* pp = &p;
    p.midi.awaitDevices = [pp] { CompleteMidiStartup(*pp); };
    MIDI_LoadChannelSettings(p);
    p.midi.ReceiveMode = 0;
  } else {
    MIDI_Init(p);
  }
  LoadSettings(p);
  p.shell.SettingsLoaded = true;
  // The built-in JX-8P plays through the audio output of the settings.
  ConnectBuiltinSynth(p);

  // 7.
  p.PatchOpen = false;
  p.seq.SequencerOpen = false;
  p.seq.SequencerRunning = false;

  // 8., 9.
  ClearSequence(p);
  if (w.Menu_MIDI_Seq_Load.checked && !p.shell.RecentSequences[0].empty())
    LoadSequence(p, p.shell.RecentSequences[0], "Open");

  // 10.
  p.tone.MksTone = "Tone A";
  w.Menu_Tone_Send_A.checked = true;
  p.tone.ToneSaved = true;

  // 11.
  ed.width = EditorWidth;
  ed.height = EditorHeight;
  p.ui().show(w);
  p.ui().show(ed);

  // 12.
  w.hourglass = false;
  ed.enabled = true;
  p.shell.ActiveDialog.clear();
  EnableMainMenus(p);

  // 13., 14.
  if (!midiLater) MidiSetupAndMenus(p);

  // 15.
  SetupHeaders(p);
  NewTone(p);
  if (!midiLater) TakeBuiltinTone(p);
  p.tone.ToneSaved = true;
  RecordWholeTone(p, "Start");  // the history's first state

  // 16.
  ed.Timer1->setEnabled(true);
  ed.DCO1_Range.setFocus();

  if (!midiLater) OpenKeyboardInput(p);

  // Changes that a program ended by the desktop could not save come back if the user wants them.
  OfferRecovery(p);

  if (midiLater) {
    std::weak_ptr<int> alive = p.shell.Alive;
    Program* pp = &p;
    // (Not before the window's first paint either: the device part holds no window up.)
    p.devices().whenAnswering([alive, pp] {
      if (alive.expired() || !pp->main) return;
      pp->ui().whenShown(*pp->main, [alive, pp] {
        if (!alive.expired()) CompleteMidiStartup(*pp);
      });
    });
  }
  return true;
}

// ---- shut-down -----------------------------------------------------------------------------------

void TerminateQuietly(Program& p) {
  if (!p.main || p.shell.Terminated) return;
  p.shell.Terminated = true;
  if (!p.host.terminating()) p.host.requestTerminate();
  CloseWindowsForTerminate(p);
  // What no file holds goes to the recovery file; the next start offers it back.
  if (HasUnsavedChanges(p)) {
    if (const platform::FsError e = WriteRecovery(p))
      std::fprintf(stderr, "zephyra: the unsaved changes cannot be kept in %s: Error %d: %s\n",
                   RecoveryPath(p).c_str(), e.number, e.text.c_str());
  }
  // The close asks nothing now (Zephyra_QueryUnload); its unload writes the settings, sends All
  // Notes Off and closes the output.
  if (p.main && !RequestClose(p) && p.main) {
    Zephyra_Unload(p);
    p.ui().unload(*p.main);
  }
  for (int i = 0; i < MaxCloseTries && p.midi.hMidiIn != -1; ++i) MIDI_In_Close(p);
}

void Zephyra_QueryUnload(Program& p, bool& cancel) {
  // A start-up that ended at the font check closes without a question.
  if (!supportedPpi(p.shell.ScreenPpi)) return;
  // Ending on the desktop's request asks nothing: the unsaved changes are in the recovery file.
  const bool quiet = p.host.terminating();
  if (quiet) CloseWindowsForTerminate(p);

  // A file dialog that is still open ends as its Cancel does. The tone or sequence it shows is a
  // preview, not the user's, and must not be the one the save questions below offer; and its
  // temporary switches (Auto Send and Auto Play off while MIDI is off) must not reach the
  // settings. An input box the dialog waits on (a new folder's name) is answered with Cancel.
  if (p.inputDlg && p.inputDlg->visible) p.inputDlg->Input_Cancel_Click();
  if (p.fileSyx && p.fileSyx->visible) p.fileSyx->FD_Syx_Cancel_Click();
  if (p.fileSeq && p.fileSeq->visible) p.fileSeq->FD_Seq_Cancel_Click();

  // The Library's "save first?" first: its Cancel keeps everything open. The window closes then,
  // and a tone only listened to gives way to the tone before it, the one the question below is
  // about. A bank being sent stops.
  if (!CloseLibraryForExit(p)) {
    cancel = true;
    return;
  }

  if (p.seq.SequencerRunning) {
    if (p.main) p.main->Seq_Tmr->setEnabled(false);
    MIDI_AllNotesOff(p.midiOut);
  }
  if (p.seq.SequencerOpen && p.sequencer) p.ui().close(*p.sequencer);
  Patch_CloseAll(p);  // the JX-8P or the MKS-70 patch window, whichever is open

  if (quiet) return;

  bool cancelled = false;
  // A "Yes" that did not end in a save (the Save As dialog was cancelled or the write failed)
  // keeps the program running: closing now would lose what the user wanted to keep.
  bool unsaved = false;
  if (!p.tone.ToneSaved) {
    const auto a = p.host.messageBox("Save actual TONE first?", platform::MsgButtons::YesNoCancel,
                                     platform::MsgIcon::Question);
    if (a == platform::MsgAnswer::Yes) {
      SaveToneFileAs(p);
      if (!p.tone.ToneSaved) unsaved = true;
    } else if (a == platform::MsgAnswer::No) {
      p.tone.ToneSaved = true;
    } else {
      cancelled = true;
    }
  }
  if (!p.seq.SequenceSaved) {
    const auto a = p.host.messageBox("Save actual SEQUENCE first?", platform::MsgButtons::YesNoCancel,
                                     platform::MsgIcon::Question);
    if (a == platform::MsgAnswer::Yes) {
      SaveSequenceAs(p);
      if (!p.seq.SequenceSaved) unsaved = true;
    } else if (a == platform::MsgAnswer::No) {
      p.seq.SequenceSaved = true;
    } else {
      cancelled = true;
    }
  }
  if (cancelled || unsaved) {
    cancel = true;
    ReactivateMainWindow(p);
  }
}

void Zephyra_Unload(Program& p) {
  if (!supportedPpi(p.shell.ScreenPpi)) return;

  // The keyboards first: their notes end while the output is still there.
  if (p.keyboard && p.keyboard->visible) p.ui().close(*p.keyboard);
  KeyboardInput_Close(p);

  // Receive ends first: it gives AutoSend its saved value back, so that the temporary 0 of the
  // wait is not written to the settings.
  if (p.midi.ReceiveMode) {
    Editor_RestoreReceiveName(p);
    MIDI_ReceiveToggle(p);
  }

  if (p.main) {
    p.main->Timer_Display->setEnabled(false);
    p.main->Seq_Tmr->setEnabled(false);
  }
  if (p.editor) p.editor->Timer1->setEnabled(false);

  // (A request to end that came before the settings were read must not write the defaults.)
  if (!p.host.terminating() || p.shell.SettingsLoaded) SaveSettings(p);

  // Notes off through an open output; an output never opened has sounded nothing, and opening
  // one now would only make the way out slow.
  if (p.midiOut.hMidiOut != -1) MIDI_AllNotesOff(p.midiOut);
  CloseOutputCompletely(p);
}

// ---- the main window's commands ------------------------------------------------------------------

void Timer_Display_Timer(Program& p) {
  if (p.main) p.main->Timer_Display->setEnabled(false);
  // The tone file dialog and the help window use the tick for themselves; the name display
  // keeps its text meanwhile.
  if (p.shell.DisplayTimerTick) {
    auto tick = p.shell.DisplayTimerTick;  // the hook may clear itself
    tick();
    return;
  }
  if (p.shell.ActiveDialog == "File_Syx" || p.shell.ActiveDialog == "Help") return;
  if (p.editor) p.editor->Tone_Name.text = p.tone.ToneName;
  // The MKS-70 patch window shows its patch name again.
  Patch_TimerDisplay(p);
}

}  // namespace zephyra
