/*
 * Sets up the main window's frame: its design place, its menu tree and two timers that stay off
 * until other code starts them. The menu items are members of the frame, and the tree links them
 * by plain pointers, so it holds only while the frame lives at the same address. The constructor
 * builds the tree once, and findMenu later walks it from the top-level menus down.
 */
#include "dialogs/main_frame.h"

#include <functional>

namespace zephyra {

MainFrame::MainFrame(platform::Host& host) : ui::Form("Zephyra", "Zephyra") {
  border = Border::Sizable;
  backColor = ui::colors::DarkGrey;  // the workspace
  // Design position and size 1065, 1695, 7485 x 4950 twips; start-up replaces them.
  const double tx = host.twipsPerPixelX(), ty = host.twipsPerPixelY();
  // The casts cut off fractions: at 15 twips per pixel the left edge is 71, at 12 it is 88 (from
  // 88.75).
  left = static_cast<int>(1065 / tx);
  top = static_cast<int>(1695 / ty);
  width = static_cast<int>(7485 / tx);
  height = static_cast<int>(4950 / ty);
  buildMenuTree();

  Timer_Display = host.createTimer();
  Timer_Display->setInterval(1000);
  Timer_Display->setEnabled(false);
  Seq_Tmr = host.createTimer();
  Seq_Tmr->setEnabled(false);
  Seq_Tmr->setInterval(250);
}

MainFrame::~MainFrame() = default;

void MainFrame::buildMenuTree() {
  // The assignment replaces the whole list, so the recent-file entries must be appended after it:
  // five fixed entries, then four recent ones.
  Menu_File_Tone.children = {&Menu_File_New, &Menu_File_Open, &Menu_File_Save, &Menu_File_SaveAs, &Menu_File_Trenn_1};
  for (auto& m : Menu_File_Recent) Menu_File_Tone.children.push_back(&m);
  Menu_File_Seq.children = {&Menu_File_Seq_New, &Menu_File_Seq_Open, &Menu_File_Seq_Save, &Menu_File_Seq_SaveAs,
                            &Menu_File_Seq_Trenn_1};
  for (auto& m : Menu_File_Seq_Recent) Menu_File_Seq.children.push_back(&m);
  Menu_File.children = {&Menu_File_Tone, &Menu_File_Seq, &Menu_File_Trenn_2, &Menu_File_Exit};

  Menu_Edit.children = {&Menu_Edit_Undo, &Menu_Edit_History};
  Menu_MIDI.children = {&Menu_MIDI_CloseOutput, &Menu_MIDI_Setup, &Menu_MIDI_Trenn,
                        &Menu_MIDI_Osc,         &Menu_MIDI_Seq,   &Menu_MIDI_Seq_Load};
  Menu_Tone.children = {&Menu_Tone_Name,  &Menu_Tone_Patch,   &Menu_Tone_Trenn1, &Menu_Tone_Random, &Menu_Tone_Mutate,
                        &Menu_Tone_Generate, &Menu_Tone_Search, &Menu_Tone_Trenn2,
                        &Menu_Tone_Receive, &Menu_Tone_Send, &Menu_Tone_Send_A, &Menu_Tone_Send_B};
  Menu_Windows_Zoom.children.clear();
  for (auto& m : Menu_Windows_Zoom_Percent) Menu_Windows_Zoom.children.push_back(&m);
  Menu_Windows_Zoom.children.push_back(&Menu_Windows_Zoom_Fit);
  Menu_Windows.children = {&Menu_Windows_Library, &Menu_Windows_Collection, &Menu_Windows_Keyboard, &Menu_Windows_Trenn,  &Menu_Windows_SavePos,
                           &Menu_Windows_Reset,   &Menu_Windows_Trenn2, &Menu_Windows_Zoom};
  Menu_Windows.windowList = true;
  Menu_Help.children = {&Menu_Help_Howto, &Menu_Help_Search, &Menu_Help_Trenn, &Menu_Help_About};
  menus = {&Menu_File, &Menu_Edit, &Menu_MIDI, &Menu_Tone, &Menu_Windows, &Menu_Help};

  // Initial states.
  Menu_File_Save.enabled = false;
  // No recent files are known yet, so the separator is hidden along with the four entries it sets
  // apart.
  Menu_File_Trenn_1.visible = false;
  for (auto& m : Menu_File_Recent) m.visible = false;
  Menu_File_Seq_Save.enabled = false;
  Menu_File_Seq_Trenn_1.visible = false;
  for (auto& m : Menu_File_Seq_Recent) m.visible = false;
  Menu_Edit_Undo.enabled = false;
  Menu_Tone_Send_A.visible = false;
  Menu_Tone_Send_A.checked = true;
  Menu_Tone_Send_B.visible = false;
  // Index 0 must agree with ZoomChoice, which starts at 100.
  Menu_Windows_Zoom_Percent[0].checked = true;  // 100 %
}

// Searches depth first, a parent before its children, and returns the first match, hidden and
// disabled items included. The name given to the item counts, not the member's: "Menu_File_1"
// yields Menu_File_Recent[0], the eighth item looked at.
ui::MenuItem* MainFrame::findMenu(const std::string& n) {
  // A std::function, because the lambda has to call itself by name.
  std::function<ui::MenuItem*(ui::MenuItem*)> walk = [&](ui::MenuItem* m) -> ui::MenuItem* {
    if (m->name == n) return m;
    for (ui::MenuItem* c : m->children)
      if (ui::MenuItem* r = walk(c)) return r;
    return nullptr;
  };
  for (ui::MenuItem* m : menus)
    if (ui::MenuItem* r = walk(m)) return r;
  return nullptr;
}

}  // namespace zephyra
