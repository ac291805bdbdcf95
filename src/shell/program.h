#pragma once
// The Program: all of the program's state in one object. A test builds a fresh Program on a
// headless host; the real program builds one on the Qt host. Subsystems reach each other only
// through it (no mutable globals).
#include <functional>
#include <memory>
#include <string>

#include "editor/panel_state.h"
#include "midi/midi_state.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/midi_device.h"
#include "platform/ui.h"
#include "sequencer/seq_state.h"
#include "shell/shell_state.h"
#include "tone/tone_state.h"

namespace zephyra {

// The windows (each defined by its subsystem).
class MainWindow;  // "Zephyra": the frame, menus, picture store, Timer_Display, Seq_Tmr
class Editor;      // the panel
class TName;       // the tone name dialog
class Patch;       // JX-8P patch window
class MksPatch;    // MKS-70 patch window
class Sequencer;   // sequencer window
class Oscillator;  // oscillator window
class File_Syx;    // tone file dialog
class File_Seq;    // sequence file dialog
class Help;        // help window
class Input_Dlg;   // input box
class MidiSetup;   // "MIDI Setup" dialog

class Program;

// The file dialogs as the rest of the program reaches them. The shell fills these with the real
// dialogs; tests script them.
struct FileDialogHooks {
  // Shows the tone file dialog in mode "Open" or "SaveAs" with the caption and waits until it
  // closes. "SaveAs": returns the chosen path ("" when cancelled). "Open": the dialog loads the
  // chosen file itself; returns its path or "".
  std::function<std::string(Program&, const std::string& mode, const std::string& caption)> toneDialog;
  // The same for the sequence file dialog.
  std::function<std::string(Program&, const std::string& mode, const std::string& caption)> seqDialog;
};

class Program {
 public:
  explicit Program(platform::Host& host);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  platform::Host& host;
  platform::FileSystem& fs() { return host.fs(); }
  ui::Ui& ui() { return host.ui(); }
  platform::MidiDevices& devices() { return host.midi(); }

  ToneState tone;
  MidiState midi;
  SeqState seq;
  ShellState shell;
  PanelState panel;  // selection blink and drag state of the panel elements
  FileDialogHooks dialogs;

  // Windows: created when loaded, destroyed when unloaded (null while not loaded).
  std::unique_ptr<MainWindow> main;
  std::unique_ptr<Editor> editor;
  std::unique_ptr<TName> tname;
  std::unique_ptr<Patch> patch;
  std::unique_ptr<MksPatch> mksPatch;
  std::unique_ptr<Sequencer> sequencer;
  std::unique_ptr<Oscillator> oscillator;
  std::unique_ptr<File_Syx> fileSyx;
  std::unique_ptr<File_Seq> fileSeq;
  std::unique_ptr<Help> help;
  std::unique_ptr<Input_Dlg> inputDlg;
  std::unique_ptr<MidiSetup> midiSetup;
};

}  // namespace zephyra
