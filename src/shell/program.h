#pragma once
// The Program: the composition root. It holds every layer's part (each layer's context is one of
// its bases), the shell's own state and windows, and wires the layers' hooks and links to each
// other. A test builds a fresh Program on a headless host; the real program builds one on the Qt
// host. No mutable globals.
#include <functional>
#include <memory>
#include <string>

#include "dialogs/dialog_context.h"
#include "dialogs/midi_setup.h"
#include "generate/generate_links.h"
#include "patch/patch_context.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/midi_device.h"
#include "platform/ui.h"
#include "play/play_context.h"
#include "sequencer/sequencer_context.h"
#include "shell/library_links.h"

namespace zephyra {

// The shell's windows (the Editor, TName, the patch windows, the Sequencer and the Oscillator
// belong to their layers' contexts).
class LibraryWindow;  // "Library": banks and cartridges as lists of tones
class CollectionWindow;  // "Library - Collection": every tone of the user's folders
class GenerateWindow;  // "Generate": mutate, breed, morph
class SearchWindow;    // "Guided Search": a grid of candidates, generation by generation
class HistoryWindow;   // "History": the tone's earlier states

// From its bases: host, midi, midiOut (MidiContext); tone (ToneContext); panel (PanelContext);
// editor, tname (EditorContext); patch, mksPatch (PatchContext); seq, sequencer, oscillator
// (SequencerContext); play, keyboard (PlayContext); settingsFile (SettingsContext); shell,
// dialogs, main and the dialogs' windows (DialogContext); midiSetup (MidiSetupContext).
class Program : public MidiSetupContext, public PatchContext {
 public:
  explicit Program(platform::Host& host);
  ~Program();

  // Windows: created when loaded, destroyed when unloaded (null while not loaded).
  std::unique_ptr<LibraryWindow> library;
  std::unique_ptr<CollectionWindow> collection;
  std::unique_ptr<GenerateWindow> generateWindow;
  std::unique_ptr<SearchWindow> searchWindow;
  std::unique_ptr<HistoryWindow> historyWindow;
  // Mutate's amount and locks, Breed's whole sections (the Generate and the search window).
  GenerateSettings generateSettings;
  // The Library as the shell sees it: the cut and copied slots (shared by every Library window)
  // and the Editor's tone from before the window began loading slots for listening.
  LibraryShellState libraryState;
};

}  // namespace zephyra
