#pragma once
// The recovery file: what a program that had to end at once (the desktop's SIGTERM, a logout)
// had not saved, kept beside the settings until the next start offers it back.
//
// One small INI file, ZEPHYRA.RECOVERY, written atomically:
//   [Tone]      Values= the 59 tone values, Patch= the JX-8P patch values, MKS Patch= the
//               MKS-70 patch (each as hex, two digits a byte), File= the tone's file ("" for none)
//   [Sequence]  Data= the 110 bytes of the sequence file, File= its file
//   [Library]   Kind=, Path=, Channel=, Exact= (Save may write over the file), Slots= the count, Slot1= .. the tone values as hex (and,
//               after a blank, the slot's patch values): the Library window's unsaved edits
//   [End]       Complete=1, written last (a file without it was cut short)
// A section is there only for what was unsaved. The tone is the user's: a slot the Library only
// plays for listening is not kept, the tone from before is.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "tone/tone_state.h"

namespace zephyra {

class DialogContext;
class SettingsContext;
class Library;
enum class LibraryKind;
struct LibrarySlot;

// What the recovery asks of the Library (the shell fills these; an empty link: no Library).
struct RecoveryLinks {
  // The tone the user has while the Library only plays a slot for listening: the tone from
  // before (the slot goes back when the window closes; it is nobody's edit). nullopt otherwise.
  struct HeldTone {
    std::array<std::uint8_t, ToneSize> tone{};
    std::array<std::uint8_t, PatchSize> patch{};
    bool saved = true;
  };
  std::function<std::optional<HeldTone>()> toneBeforeListening;
  // The Library's model while its window is shown with unsaved changes; null otherwise.
  std::function<const Library*()> changedLibrary;
  // Opens the Library window with the recovered slots as its unsaved changes; false when no
  // window opened.
  std::function<bool(LibraryKind kind, const std::string& path, int channel, std::vector<LibrarySlot> slots,
                     bool exact)>
      restoreLibrary;
};

inline constexpr const char* RecoveryQuestion = "Zephyra was closed with unsaved changes. Restore them?";

// ZEPHYRA.RECOVERY in the settings file's folder.
std::string RecoveryPath(SettingsContext& p);
// The tone (with its patches) or the sequence has changes that no file holds.
bool HasUnsavedChanges(const DialogContext& p);
// The file's text for the unsaved parts of the program's state.
std::string ComposeRecovery(DialogContext& p);
// Writes the recovery file for the unsaved parts (nothing, and no error, when all is saved).
platform::FsError WriteRecovery(DialogContext& p);
// Takes a recovery file's text back into the program as unsaved changes: the Editor shows the
// tone, the synthesizer gets it (Auto Send), the sequence is the Sequencer's. False when the text
// holds nothing usable (nothing is changed then).
bool RestoreRecovery(DialogContext& p, const std::string& text);
// The same, saying also whether a part of the text could not be read (a section that does not
// decode, the end mark missing). Restored file names are checked: a tone's or library's file
// must be a tone file that exists (a sequence's a sequence file), or it comes back untitled.
struct RecoveryRead {
  bool restored = false;
  bool damaged = false;
};
RecoveryRead RestoreRecoveryParts(DialogContext& p, const std::string& text);
// At start-up: when a recovery file is there, one question (RecoveryQuestion). Yes restores its
// changes (unsaved) and No gives them up; either way the file goes. A file that cannot be read
// (in full) is said so in a box and kept aside as ZEPHYRA.RECOVERY.damaged. A question that the
// desktop's request to end answers keeps the file for the next start. True when something was
// restored.
bool OfferRecovery(DialogContext& p);

}  // namespace zephyra
