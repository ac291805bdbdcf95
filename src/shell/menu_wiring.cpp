/*
 * Gives the main window's menu entries and its step timer their handlers, one function per group
 * of commands. Each function does nothing without a main window, so it has to run after that
 * window is made. The handlers keep a reference or pointer to the Program, which must therefore
 * outlive them. Most only forward to a command defined elsewhere; the keyboard entry also creates
 * and places its window here.
 */
#include "shell/menu_wiring.h"

#include <algorithm>
#include <memory>

#include "dialogs/file_seq.h"
#include "dialogs/random_tone.h"
#include "dialogs/tone_files.h"
#include "dialogs/tone_menus.h"
#include "dialogs/zoom.h"
#include "patch/mks_patch.h"
#include "patch/patch.h"
#include "play/keyboard_window.h"
#include "sequencer/oscillator.h"
#include "sequencer/seq_engine.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_api.h"
#include "shell/collection_links.h"
#include "shell/library_links.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/settings.h"

namespace zephyra {

void WireSequencerMenus(Program& p) {
  if (!p.main) return;
  MainFrame& m = *p.main;
  if (m.Seq_Tmr) m.Seq_Tmr->onTick = [&p] { SeqTick(p); };
  m.Menu_File_Seq_New.onClick = [&p] { Menu_File_Seq_New_Click(p); };
  m.Menu_File_Seq_Open.onClick = [&p] { Menu_File_Seq_Open_Click(p); };
  m.Menu_File_Seq_Save.onClick = [&p] { Menu_File_Seq_Save_Click(p); };
  m.Menu_File_Seq_SaveAs.onClick = [&p] { Menu_File_Seq_SaveAs_Click(p); };
  // The index is captured by value, so each entry keeps its own number, 0 to 3, after the loop has
  // ended.
  for (int i = 0; i < 4; ++i)
    m.Menu_File_Seq_Recent[static_cast<std::size_t>(i)].onClick = [&p, i] { Menu_File_Seq_Recent_Click(p, i); };
  m.Menu_MIDI_Seq.onClick = [&p] { Menu_MIDI_Seq_Click(p); };
  // A handler already in place is kept: replacing it would lose its behaviour. The other entries
  // are simply overwritten.
  if (!m.Menu_MIDI_Seq_Load.onClick) {
    ui::MenuItem* item = &m.Menu_MIDI_Seq_Load;
    item->onClick = [item] { item->checked = !item->checked; };
  }
}


void WirePatchMenus(Program& p) {
  if (!p.main) return;
  Program* pp = &p;
  p.main->Menu_Tone_Patch.onClick = [pp] { Menu_Tone_Patch_Click(*pp); };
  p.main->Menu_MIDI_Osc.onClick = [pp] { Menu_MIDI_Osc_Click(*pp); };
}

void WireZoomMenu(Program& p) {
  if (!p.main) return;
  MainFrame& m = *p.main;
  // The menu array is indexed by the position in ZoomPercents, so it needs at least as many
  // entries as that table.
  for (std::size_t k = 0; k < ZoomPercents.size(); ++k)
    m.Menu_Windows_Zoom_Percent[k].onClick = [&p, k] { Menu_Windows_Zoom_Click(p, ZoomPercents[k]); };
  // Fit goes through the same command as the percentages, with a special value in place of one.
  m.Menu_Windows_Zoom_Fit.onClick = [&p] { Menu_Windows_Zoom_Click(p, ZoomFitToScreen); };
}

void WireLibraryMenu(Program& p) {
  if (!p.main) return;
  Program* pp = &p;
  p.main->Menu_Windows_Library.onClick = [pp] { Menu_Windows_Library_Click(*pp); };
  p.main->Menu_Windows_Collection.onClick = [pp] { Menu_Windows_Collection_Click(*pp); };
  p.main->Menu_Windows_Keyboard.onClick = [pp] {
    // Does nothing while a dialog is active, as the keyboard would otherwise open beside it.
    if (!pp->shell.ActiveDialog.empty()) return;
    // A hidden keyboard window is discarded, so that the next step builds and places a new one; a
    // visible one keeps its position.
    if (pp->keyboard && !pp->keyboard->visible) pp->keyboard.reset();
    if (!pp->keyboard && pp->main) {
      // A new window comes up below the main window (inside the screen), where it hides nothing.
      pp->keyboard = std::make_unique<KeyboardWindow>(*pp);
      KeyboardWindow& k = *pp->keyboard;
      const MainFrame& m = *pp->main;
      const int screenH = pp->host.screenHeight();
      k.left = m.left;
      // Starts under the main window's full outer height with a gap of 8: top 100, height 600 and
      // margins of 30 give 738.
      k.top = m.top + m.height + pp->ui().windowMargins(*pp->main).height() + 8;
      // Moves a window that would run off the bottom up to 40 above the screen's edge. With a
      // screen of 1080 and a height of 300, a top of 900 becomes 740. A window too tall for that
      // starts at 0, and an unknown screen height (0) skips the step.
      if (screenH > 0 && k.top + k.height > screenH) k.top = std::max(0, screenH - k.height - 40);
    }
    ShowKeyboardWindow(*pp);
  };

}


void WireToneFileMenus(Program& p) {
  if (!p.main) return;
  MainFrame& w = *p.main;
  w.Menu_File_New.onClick = [&p] { Menu_File_New_Click(p); };
  w.Menu_File_Open.onClick = [&p] { Menu_File_Open_Click(p); };
  w.Menu_File_Save.onClick = [&p] { Menu_File_Save_Click(p); };
  w.Menu_File_SaveAs.onClick = [&p] { Menu_File_SaveAs_Click(p); };
  for (int k = 0; k < 4; ++k)
    w.Menu_File_Recent[static_cast<std::size_t>(k)].onClick = [&p, k] { Menu_File_Recent_Click(p, k); };
  w.Menu_Tone_Random.onClick = [&p] { Menu_Tone_Random_Click(p); };
  w.Menu_Windows_SavePos.onClick = [&p] { Menu_Windows_SavePos_Click(p); };
  w.Menu_Windows_Reset.onClick = [&p] { Menu_Windows_Reset_Click(p); };
}

// All three entries are connected whatever the synthesizer; the main window's synth hook decides
// which of them show.
void WireToneMenus(Program& p) {
  if (!p.main) return;
  Program* pp = &p;
  p.main->Menu_Tone_Send.onClick = [pp] { Menu_Tone_Send_Click(*pp); };
  p.main->Menu_Tone_Send_A.onClick = [pp] { Menu_Tone_Send_A_Click(*pp); };
  p.main->Menu_Tone_Send_B.onClick = [pp] { Menu_Tone_Send_B_Click(*pp); };
}

}  // namespace zephyra
