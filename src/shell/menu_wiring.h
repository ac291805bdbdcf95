#pragma once
// Connects the main window's menu entries that open the sequencer, patch and oscillator windows
// and the File/Sequence commands (the handlers live with those windows).
namespace zephyra {

class Program;

// Connects the main window's step clock (Seq_Tmr) and the sequencer's menu entries: the
// "Se&quence" entries with the recent files, "Seq&uencer..." and "Preload Sequence" (its check
// mark toggles unless the main window already handles it). Called once the main window exists.
void WireSequencerMenus(Program& p);
// Connects the three Send entries of the main window's Tone menu to their commands.
void WireToneMenus(Program& p);
// Connects the File/Tone commands and recent entries, Tone/Random and the two "&Windows"
// commands of the main window to their handlers.
void WireToneFileMenus(Program& p);
// Connects "&Patch..." (Tone menu) and "Osc&illator..." (MIDI menu) to their windows.
void WirePatchMenus(Program& p);
// Connects Windows > Zoom (dialogs/zoom.h).
void WireZoomMenu(Program& p);
// Connects "&Library..." (Windows menu) to the Library window.
void WireLibraryMenu(Program& p);
}  // namespace zephyra
