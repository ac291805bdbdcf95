/*
 * Opens the collection window and gives it the callbacks through which it reaches the Editor, the
 * Library and the audio output. The menu handler keeps one window in p.collection, makes it with
 * links from MakeCollectionLinks and then shows it. Each link holds a reference to the Program, so
 * the Program must outlive the window.
 */
#include "shell/collection_links.h"

#include <algorithm>

#include "dialogs/midi_setup.h"
#include "library/collection_window.h"
#include "library/library_window.h"
#include "shell/library_links.h"
#include "shell/main_window.h"
#include "shell/program.h"

namespace zephyra {

CollectionLinks MakeCollectionLinks(Program& p) {
  // The Editor's side is the Library's.
  CollectionLinks l;
  // Only the AuditionLinks part of the Library's links is copied; the links set below are the
  // collection's own.
  static_cast<AuditionLinks&>(l) = MakeLibraryLinks(p);
  l.toLibrary = [&p](const std::vector<LibrarySlot>& slots) {
    Menu_Windows_Library_Click(p);
    LibraryWindow* w = p.library.get();
    // The Library is null when its menu handler refused to open it during a dialog. A no to
    // confirmClose leaves its contents as they are, so the question has to come before clear().
    if (!w || !w->confirmClose()) return;
    w->library().clear();
    w->library().paste(slots, 0);
    w->refreshView();
  };
  l.openInLibrary = [&p](const std::string& path) {
    Menu_Windows_Library_Click(p);
    if (p.library) p.library->openPath(path);
  };
  // Previews from the cache play through the built-in voice's audio output.
  l.outputIsBuiltin = [&p] {
    return p.midi.MidiEnabled == 1 && IsBuiltinDevice(p, p.midi.OutDevices, p.midiOut.MidiOutDevice);
  };
  l.playClip = [&p](collection::Clip clip, unsigned rate) {
    platform::BuiltinSynth* synth = p.devices().builtinSynth();
    return synth && synth->playClip(std::move(clip), rate);
  };
  l.audioRate = [&p]() -> unsigned {
    platform::BuiltinSynth* synth = p.devices().builtinSynth();
    return synth ? synth->audioRate() : 0;
  };
  l.onClosed = [&p] {
    CollectionWindow* closed = p.collection.get();
    // Posted so that the window is not destroyed inside its own closing event. The pointer is
    // compared first, so a newer window in the slot survives.
    p.host.post([&p, closed] {
      if (p.collection.get() == closed && closed && !closed->visible) p.collection.reset();
    });
  };
  return l;
}

void Menu_Windows_Collection_Click(Program& p) {
  if (!p.shell.ActiveDialog.empty()) return;
  if (p.collection && !p.collection->visible) p.collection.reset();
  if (!p.collection) {
    p.collection = std::make_unique<CollectionWindow>(p.host, MakeCollectionLinks(p));
    // Below the main window, inside the screen.
    if (p.main) {
      const int screenW = p.host.screenWidth(), screenH = p.host.screenHeight();
      int left = p.main->left, top = p.main->top + p.main->height + 40;
      // On a screen 768 high, a window of 500 at top 400 would end at 900, so it moves up to 768 -
      // 500 - 40 = 228.
      if (screenH > 0 && top + p.collection->height > screenH) top = std::max(0, screenH - p.collection->height - 40);
      if (screenW > 0 && left + p.collection->width > screenW) left = std::max(0, screenW - p.collection->width - 8);
      p.collection->left = left;
      p.collection->top = top;
    }
  }
  p.ui().show(*p.collection);
  p.collection->Col_Search.setFocus();
}

}  // namespace zephyra
