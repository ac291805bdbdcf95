#pragma once
// The Library window in the program: "Windows > &Library...", the links that tie the window to
// the Editor, the MIDI output, the tone file dialog's preview options and the dialog itself, and
// its part in the program's shut-down.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "dialogs/recovery.h"
#include "tone/tone_state.h"

// (The library's own headers stay out of here: this header reaches Qt's sources through the
// Program, and Qt's `slots` keyword would break them.)
namespace zephyra {

class Program;
struct LibraryLinks;
struct LibrarySlot;

struct LibraryShellState {
  // The slots cut or copied in any Library window (a LibraryClipboard; made with the first
  // window).
  std::shared_ptr<std::vector<LibrarySlot>> clipboard;
  // The Editor's tone as it was before the window began loading slots for listening (Take puts
  // it into the Undo backup), and whether it was saved.
  using Before = RecoveryLinks::HeldTone;
  std::optional<Before> beforeAudition;
  // The tone the last listening load showed: when the Editor no longer shows it, the user has
  // edited it and it is theirs (the window sees it the same way).
  std::optional<std::array<std::uint8_t, ToneSize>> auditioned;
  // The Library hears of the Editor's whole-tone changes (one listener for the program's life).
  bool hearsTone = false;
};

namespace ui {
class Form;
}

// The Library window as a form while it is shown (null otherwise): for the renderer's drops.
const ui::Form* ShownLibraryForm(const Program& p);

// The links of a Library window of this program.
LibraryLinks MakeLibraryLinks(Program& p);
// "Windows > &Library..." (Ctrl+L): opens the Library beside the Editor, or brings it forward.
// Nothing while a dialog holds dialog mode.
void Menu_Windows_Library_Click(Program& p);
// Before the program ends: the Library's "save first?" question, then the window closes (a tone
// only listened to goes back). False when the user cancelled: the program keeps running.
bool CloseLibraryForExit(Program& p);

}  // namespace zephyra
