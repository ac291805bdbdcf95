#pragma once
// The main window "Zephyra" as a form: the frame with the menu bar (every entry, with its caption,
// shortcut and first state), the two program-wide timers and the zoom chosen. The shell's
// MainWindow (shell/main_window.h) is this form wired to the program; the layers below it set
// the entries' states and read the timers through DialogContext::main.
#include <array>
#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/ui.h"

namespace zephyra {

class MainFrame : public ui::Form {
 public:
  // The design place and size, the menu tree in its first state, the timers (off).
  explicit MainFrame(platform::Host& host);
  ~MainFrame() override;

  // ---- menus (captions, shortcuts and initial states as the program shows them) ------------
  ui::MenuItem Menu_File{"Menu_File", "&File"};
  ui::MenuItem Menu_File_Tone{"Menu_File_Tone", "&Tone"};
  ui::MenuItem Menu_File_New{"Menu_File_New", "&New", "Ctrl+N"};
  ui::MenuItem Menu_File_Open{"Menu_File_Open", "&Open...", "Ctrl+O"};
  ui::MenuItem Menu_File_Save{"Menu_File_Save", "&Save", "Ctrl+S"};
  ui::MenuItem Menu_File_SaveAs{"Menu_File_SaveAs", "Save &as..."};
  ui::MenuItem Menu_File_Trenn_1{"Menu_File_Trenn_1", "-"};
  std::array<ui::MenuItem, 4> Menu_File_Recent{ui::MenuItem{"Menu_File_1", ""}, ui::MenuItem{"Menu_File_2", ""},
                                               ui::MenuItem{"Menu_File_3", ""}, ui::MenuItem{"Menu_File_4", ""}};
  ui::MenuItem Menu_File_Seq{"Menu_File_Seq", "Se&quence"};
  ui::MenuItem Menu_File_Seq_New{"Menu_File_Seq_New", "&New"};
  ui::MenuItem Menu_File_Seq_Open{"Menu_File_Seq_Open", "&Open..."};
  ui::MenuItem Menu_File_Seq_Save{"Menu_File_Seq_Save", "&Save"};
  ui::MenuItem Menu_File_Seq_SaveAs{"Menu_File_Seq_SaveAs", "Save &as..."};
  ui::MenuItem Menu_File_Seq_Trenn_1{"Menu_File_Seq_Trenn_1", "-"};
  std::array<ui::MenuItem, 4> Menu_File_Seq_Recent{
      ui::MenuItem{"Menu_File_Seq_1", ""}, ui::MenuItem{"Menu_File_Seq_2", ""}, ui::MenuItem{"Menu_File_Seq_3", ""},
      ui::MenuItem{"Menu_File_Seq_4", ""}};
  ui::MenuItem Menu_File_Trenn_2{"Menu_File_Trenn_2", "-"};
  ui::MenuItem Menu_File_Exit{"Menu_File_Exit", "E&xit", "Ctrl+X"};

  ui::MenuItem Menu_Edit{"Menu_Edit", "&Edit"};
  ui::MenuItem Menu_Edit_Undo{"Menu_Edit_Undo", "&Undo", "Ctrl+Z"};
  ui::MenuItem Menu_Edit_History{"Menu_Edit_History", "&History...", "Ctrl+H"};

  ui::MenuItem Menu_MIDI{"Menu_MIDI", "&MIDI"};
  ui::MenuItem Menu_MIDI_CloseOutput{"Menu_MIDI_CloseOutput", "&Close MIDI Output", "Ctrl+C"};
  ui::MenuItem Menu_MIDI_Setup{"Menu_MIDI_Setup", "&Setup..."};
  ui::MenuItem Menu_MIDI_Trenn{"Menu_MIDI_Trenn", "-"};
  ui::MenuItem Menu_MIDI_Osc{"Menu_MIDI_Osc", "Osc&illator...", "Ctrl+I"};
  ui::MenuItem Menu_MIDI_Seq{"Menu_MIDI_Seq", "Seq&uencer...", "Ctrl+U"};
  ui::MenuItem Menu_MIDI_Seq_Load{"Menu_MIDI_Seq_Load", "Preload Sequence"};

  ui::MenuItem Menu_Tone{"Menu_Tone", "&Tone"};
  ui::MenuItem Menu_Tone_Name{"Menu_Tone_Name", "&Name..."};
  ui::MenuItem Menu_Tone_Patch{"Menu_Tone_Patch", "&Patch...", "Ctrl+P"};
  ui::MenuItem Menu_Tone_Trenn1{"Menu_Tone_Trenn1", "-"};
  ui::MenuItem Menu_Tone_Random{"Menu_Tone_Random", "&Random", "Ctrl+R"};
  ui::MenuItem Menu_Tone_Mutate{"Menu_Tone_Mutate", "&Mutate", "Ctrl+M"};
  ui::MenuItem Menu_Tone_Generate{"Menu_Tone_Generate", "&Generate...", "Ctrl+G"};
  ui::MenuItem Menu_Tone_Search{"Menu_Tone_Search", "Guided &Search...", "Ctrl+E"};
  ui::MenuItem Menu_Tone_Trenn2{"Menu_Tone_Trenn2", "-"};
  ui::MenuItem Menu_Tone_Receive{"Menu_Tone_Receive", "Recei&ve ", "Ctrl+V"};
  ui::MenuItem Menu_Tone_Send{"Menu_Tone_Send", "Sen&d", "Ctrl+T"};
  ui::MenuItem Menu_Tone_Send_A{"Menu_Tone_Send_A", "Send Tone &A", "Ctrl+A"};
  ui::MenuItem Menu_Tone_Send_B{"Menu_Tone_Send_B", "Send Tone &B", "Ctrl+B"};

  ui::MenuItem Menu_Windows{"Menu_Windows", "&Windows"};
  ui::MenuItem Menu_Windows_Library{"Menu_Windows_Library", "&Library...", "Ctrl+L"};
  ui::MenuItem Menu_Windows_Collection{"Menu_Windows_Collection", "C&ollection...", "Ctrl+Shift+L"};
  ui::MenuItem Menu_Windows_Keyboard{"Menu_Windows_Keyboard", "&Keyboard", "Ctrl+K"};
  ui::MenuItem Menu_Windows_Trenn{"Menu_Windows_Trenn", "-"};
  ui::MenuItem Menu_Windows_SavePos{"Menu_Windows_SavePos", "&Save Positions"};
  ui::MenuItem Menu_Windows_Reset{"Menu_Windows_Reset", "&Reset Settings..."};
  ui::MenuItem Menu_Windows_Trenn2{"Menu_Windows_Trenn2", "-"};
  ui::MenuItem Menu_Windows_Zoom{"Menu_Windows_Zoom", "&Zoom"};
  std::array<ui::MenuItem, 4> Menu_Windows_Zoom_Percent{
      ui::MenuItem{"Menu_Windows_Zoom_100", "&100 %"}, ui::MenuItem{"Menu_Windows_Zoom_125", "1&25 %"},
      ui::MenuItem{"Menu_Windows_Zoom_150", "1&50 %"}, ui::MenuItem{"Menu_Windows_Zoom_200", "&200 %"}};
  ui::MenuItem Menu_Windows_Zoom_Fit{"Menu_Windows_Zoom_Fit", "&Fit to Screen"};

  ui::MenuItem Menu_Help{"Menu_Help", "&Help"};
  ui::MenuItem Menu_Help_Howto{"Menu_Help_Howto", "&How to use Zephyra..."};
  ui::MenuItem Menu_Help_Search{"Menu_Help_Search", "&Search...", "F1"};
  ui::MenuItem Menu_Help_Trenn{"Menu_Help_Trenn", "-"};
  ui::MenuItem Menu_Help_About{"Menu_Help_About", "&About..."};

  // ---- timers --------------------------------------------------------------------------------
  std::unique_ptr<platform::Timer> Timer_Display;  // 1000 ms, one-shot use, off at start
  std::unique_ptr<platform::Timer> Seq_Tmr;        // sequencer step clock, off at start

  // Windows > Zoom: the chosen size in per cent (100, 125, 150, 200) or 0 for "fit to screen"
  // (dialogs/zoom.h); kept in the settings.
  int ZoomChoice = 100;

  // Finds a menu item by its name (tests, help); null when unknown.
  ui::MenuItem* findMenu(const std::string& name);

 private:
  void buildMenuTree();
};

}  // namespace zephyra
