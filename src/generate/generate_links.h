#pragma once
// What the windows that make tones (Generate, Guided Search, History) reach outside the tone
// layer, filled by the shell. An empty callback does without (no note plays, no slot is offered).
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tone/tone_generate.h"

namespace zephyra {

// A tone with the name it is offered under ("005 BRIGHT", "A: BRIGHT").
struct NamedTone {
  std::string label;
  ToneArray tone{};
};

struct GenerateLinks {
  // Plays the note an audition is heard with (the check note) and ends it.
  std::function<void()> playNote;
  std::function<void()> endNote;
  // The slots selected in the open Library window (none when it is not open).
  std::function<std::vector<NamedTone>()> librarySelection;
  // Compare's A (the current tone then) and B (the compared slot), while the Library compares.
  std::function<std::optional<std::pair<NamedTone, NamedTone>>()> compareAB;
  // Stores a tone in the Library's selected slot (the Library opened when it is not); a text
  // for the status line ("Stored in slot 005"), or nullopt when nothing was stored.
  std::function<std::optional<std::string>(const ToneArray& tone)> storeInLibrary;
  // The window has closed; the shell may destroy it (posted, not from inside its event).
  std::function<void()> onClosed;
};

// The choices the Generate and the search window share (kept while the program runs).
struct GenerateSettings {
  int amountPercent = 20;   // Mutate's amount, 0..100
  SectionSet locked{};      // sections Mutate leaves alone
  SectionSet whole{};       // sections Breed takes whole from one parent
};

}  // namespace zephyra
