/*
 * Opens the Generate, Search and History windows, runs Mutate from the menu, and links the windows
 * to the check note and the Library. The three menu handlers share showWindow, which keeps at most
 * one window of each kind in its Program slot and builds it with links from MakeGenerateLinks. A
 * closed window is destroyed later through a posted callback, so a slot can for a while hold a
 * window that is no longer visible.
 */
#include "shell/generate_windows.h"

#include <algorithm>
#include <memory>

#include "generate/generate_window.h"
#include "generate/history_window.h"
#include "generate/search_window.h"
#include "library/library_window.h"
#include "midi/midi_out.h"
#include "play/keyboard_input.h"
#include "shell/library_links.h"
#include "shell/main_window.h"
#include "shell/program.h"

namespace zephyra {

namespace {

// Beside the main window (and the Editor in it), a little lower for each window, inside the
// screen.
void placeBeside(Program& p, ui::Form& w, int step) {
  if (!p.main) return;
  const MainFrame& m = *p.main;
  const int screenW = p.host.screenWidth(), screenH = p.host.screenHeight();
  // With the main window at 100 and 400 wide, step 2 gives 100 + 400 + 12 + 48 = 560. A window 500
  // wide would pass the edge of a 1024 screen, so it moves to 1024 - 500 - 8 = 516.
  int left = m.left + m.width + 12 + 24 * step;
  if (screenW > 0 && left + w.width > screenW) left = std::max(0, screenW - w.width - 8);
  int top = m.top + 24 * step;
  if (screenH > 0 && top + w.height > screenH) top = std::max(0, screenH - w.height - 40);
  w.left = left;
  w.top = top;
}

// A Library that is closed but not yet destroyed counts as not open.
LibraryWindow* openLibrary(Program& p) { return p.library && p.library->visible ? p.library.get() : nullptr; }

// Destroys the window once its close has run to its end (it is still inside its own event).
template <class W>
std::function<void()> closer(Program& p, std::unique_ptr<W> Program::*slot) {
  // The slot is a pointer to a Program member, so one template serves all three windows. The
  // posted check leaves a newer window in the slot alone.
  return [&p, slot] {
    W* closed = (p.*slot).get();
    p.host.post([&p, slot, closed] {
      if ((p.*slot).get() == closed && closed && !closed->visible) (p.*slot).reset();
    });
  };
}

template <class W>
void showWindow(Program& p, std::unique_ptr<W> Program::*slot, int step) {
  if (!p.shell.ActiveDialog.empty()) return;
  std::unique_ptr<W>& w = p.*slot;
  if (w && !w->visible) w.reset();  // closed a moment ago, its destruction still posted
  if (!w) {
    GenerateLinks links = MakeGenerateLinks(p);
    links.onClosed = closer(p, slot);
    // The choice is made at compile time, so that each window type needs only its own constructor;
    // the History window takes no settings.
    if constexpr (std::is_same_v<W, HistoryWindow>)
      w = std::make_unique<W>(p, std::move(links));
    else
      w = std::make_unique<W>(p, std::move(links), p.generateSettings);
    // Only a new window is placed; one that is already open keeps the position the user gave it.
    placeBeside(p, *w, step);
  }
  p.ui().show(*w);
}

}  // namespace

GenerateLinks MakeGenerateLinks(Program& p) {
  GenerateLinks l;
  // A note held on the Keyboard window (or the keyboard input) already sounds each candidate as
  // it is loaded; otherwise the check note plays, and only it is ended.
  auto checkNote = std::make_shared<int>(-1);
  // Both note links share checkNote, where -1 means that no check note is on. It keeps the number
  // that was sent, so endNote ends that note even if the setting has changed since.
  l.playNote = [&p, checkNote] {
    if (SoundingNotes(p) > 0) return;
    *checkNote = p.shell.SoundcheckNote;
    MIDI_SendNote(p.midiOut, *checkNote, p.shell.SoundcheckVelocity);
  };
  l.endNote = [&p, checkNote] {
    if (*checkNote < 0) return;
    MIDI_SendNote(p.midiOut, *checkNote, 0);
    *checkNote = -1;
  };
  l.librarySelection = [&p] {
    std::vector<NamedTone> out;
    if (LibraryWindow* w = openLibrary(p))
      for (auto& [label, tone] : w->selectedTones()) out.push_back({label, tone});
    return out;
  };
  l.compareAB = [&p]() -> std::optional<std::pair<NamedTone, NamedTone>> {
    LibraryWindow* w = openLibrary(p);
    // No result means either that the Library is closed or that it has no comparison to offer.
    if (!w) return std::nullopt;
    const auto ab = w->comparedTones();
    if (!ab) return std::nullopt;
    return std::make_pair(NamedTone{"A: " + ToneNameOf(ab->first.tone), ab->first.tone},
                          NamedTone{"B: " + ToneNameOf(ab->second.tone), ab->second.tone});
  };
  l.storeInLibrary = [&p](const ToneArray& tone) -> std::optional<std::string> {
    // Opens the Library when needed. During a dialog its menu handler refuses, so the second
    // lookup can still give null and nothing is stored.
    if (!openLibrary(p)) Menu_Windows_Library_Click(p);
    LibraryWindow* w = openLibrary(p);
    if (!w) return std::nullopt;
    return w->storeTone(tone);
  };
  return l;
}

void Menu_Tone_Mutate_Click(Program& p) {
  if (!p.shell.ActiveDialog.empty()) return;
  MutateCurrentTone(p, p.generateSettings);
  if (p.generateWindow && p.generateWindow->visible)
    p.generateWindow->Gen_Status.caption = " Mutated by " + std::to_string(p.generateSettings.amountPercent) + " %";
}

void Menu_Tone_Generate_Click(Program& p) { showWindow(p, &Program::generateWindow, 0); }
void Menu_Tone_Search_Click(Program& p) { showWindow(p, &Program::searchWindow, 1); }
void Menu_Edit_History_Click(Program& p) {
  showWindow(p, &Program::historyWindow, 2);
  // The slot may be empty when a dialog kept showWindow from making the window.
  if (p.historyWindow) p.historyWindow->Hist_List.setFocus();
}

void WireGenerateMenus(Program& p) {
  // Without a main window nothing is connected, so this has to be called after p.main is made.
  if (!p.main) return;
  MainFrame& m = *p.main;
  m.Menu_Tone_Mutate.onClick = [&p] { Menu_Tone_Mutate_Click(p); };
  m.Menu_Tone_Generate.onClick = [&p] { Menu_Tone_Generate_Click(p); };
  m.Menu_Tone_Search.onClick = [&p] { Menu_Tone_Search_Click(p); };
  m.Menu_Edit_History.onClick = [&p] { Menu_Edit_History_Click(p); };
}

}  // namespace zephyra
