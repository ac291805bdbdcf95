// Memory over window cycles: the program (a Program on the Qt host, offscreen, with the loopback
// MIDI device) opens and closes every window through its menus, as a user would: MIDI Setup, the
// tone and sequence file dialogs, the tone name, Patch, the MKS-70 patch, Oscillator, Sequencer,
// the help pages, Generate, Guided Search, History, Library, Collection and Keyboard. After two
// warm-up cycles it prints the resident memory and the heap in use, then again after 50 more
// cycles (--cycles).
//
//   build/dev/bench/memory_cycle_bench [--cycles N] [--every K (print every K cycles)] [--only NAME]
//
// heaptrack build/dev/bench/memory_cycle_bench shows what the loop leaves behind.
#include <QApplication>
#include <QEvent>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/tname.h"
#include "patch/mks_patch.h"
#include "patch/patch.h"
#include "devices/loopback/loopback_midi.h"
#include "generate/generate_window.h"
#include "generate/history_window.h"
#include "generate/search_window.h"
#include "library/collection_window.h"
#include "library/library_window.h"
#include "play/keyboard_window.h"
#include "hosts/qt/program_style.h"
#include "hosts/qt/qt_host.h"
#include "hosts/qt/qt_ui.h"
#include "sequencer/oscillator.h"
#include "sequencer/sequencer_api.h"
#include "sequencer/sequencer_window.h"
#include "dialogs/file_seq.h"
#include "dialogs/file_syx.h"
#include "dialogs/help.h"
#include "shell/main_window.h"
#include "dialogs/midi_setup.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/startup.h"

namespace {

using namespace zephyra;

struct CycleHost : platform::QtHost {
  CycleHost() {
    ports.inNames = {"zephyra-jx8p:out"};
    ports.outNames = {"zephyra-jx8p:in"};
  }
  platform::MidiDevices& midi() override { return ports; }
  platform::LoopbackMidi ports{this};
};

long rssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

long heapKb() { return static_cast<long>(mallinfo2().uordblks / 1024); }

}  // namespace

int main(int argc, char** argv) {
  int cycles = 50, every = 0;
  std::string only;  // --only NAME: that window alone (to see which one grows)
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cycles") == 0 && i + 1 < argc) cycles = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc) every = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
  }
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto dir = std::filesystem::temp_directory_path() / ("zephyra-memory-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "zephyra");
  std::ofstream(dir / "zephyra" / "ZEPHYRA.INI")
      << "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nOUTPUT=zephyra-jx8p:in\nINPUT=zephyra-jx8p:out\nAutosend=1\n";
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);

  QApplication app(argc, argv);
  platform::InstallProgramStyle();  // as the program does
  CycleHost host;
  Program p(host);
  p.main = std::make_unique<MainWindow>(p);
  host.qtUi().setMainForm(p.main.get());
  if (!Startup(p)) return 1;
  MainFrame& w = *p.main;

  // Window events, and the deferred deletes a running event loop would do.
  auto pump = [&] {
    for (int i = 0; i < 3; ++i) {
      host.doEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  };
  auto closeForm = [&](ui::Form* f) {
    if (f && f->visible) p.ui().close(*f);
    pump();
  };
  // Each window: how it opens (its menu entry) and which form it is.
  struct Step {
    const char* name;
    std::function<void()> open;
    std::function<ui::Form*()> form;
  };
  const std::vector<Step> steps{
      {"MIDI Setup", [&] { w.Menu_MIDI_Setup.onClick(); }, [&] { return p.midiSetup.get(); }},
      {"tone file dialog", [&] { w.Menu_File_Open.onClick(); }, [&] { return p.fileSyx.get(); }},
      {"sequence file dialog", [&] { w.Menu_File_Seq_Open.onClick(); }, [&] { return p.fileSeq.get(); }},
      {"tone name", [&] { w.Menu_Tone_Name.onClick(); }, [&] { return p.tname.get(); }},
      {"Patch", [&] { w.Menu_Tone_Patch.onClick(); }, [&] { return p.patch.get(); }},
      {"MKS-70 patch",
       [&] {
         p.midi.SynthType = "Roland MKS-70";
         w.Menu_Tone_Patch.onClick();
       },
       [&] { return p.mksPatch.get(); }},
      {"Oscillator", [&] { w.Menu_MIDI_Osc.onClick(); }, [&] { return p.oscillator.get(); }},
      {"Sequencer", [&] { w.Menu_MIDI_Seq.onClick(); }, [&] { return p.sequencer.get(); }},
      {"help", [&] { w.Menu_Help_Howto.onClick(); }, [&] { return p.help.get(); }},
      {"about", [&] { w.Menu_Help_About.onClick(); }, [&] { return p.help.get(); }},
      {"Generate", [&] { w.Menu_Tone_Generate.onClick(); }, [&] { return p.generateWindow.get(); }},
      {"Search", [&] { w.Menu_Tone_Search.onClick(); }, [&] { return p.searchWindow.get(); }},
      {"History", [&] { w.Menu_Edit_History.onClick(); }, [&] { return p.historyWindow.get(); }},
      {"Library", [&] { w.Menu_Windows_Library.onClick(); }, [&] { return p.library.get(); }},
      {"Collection", [&] { w.Menu_Windows_Collection.onClick(); }, [&] { return p.collection.get(); }},
      {"Keyboard", [&] { w.Menu_Windows_Keyboard.onClick(); }, [&] { return p.keyboard.get(); }},
  };
  const std::string synth = p.midi.SynthType;
  int notShown = 0;
  auto cycle = [&] {
    for (const Step& s : steps) {
      if (!only.empty() && only != s.name) continue;
      s.open();
      pump();
      ui::Form* f = s.form();
      if (!f || !f->visible) ++notShown;
      closeForm(f);
      p.midi.SynthType = synth;
    }
  };

  cycle();
  cycle();
  malloc_trim(0);
  const long rss0 = rssKb(), heap0 = heapKb();
  std::printf("after the warm-up: resident %ld kB, heap in use %ld kB\n", rss0, heap0);
  for (int i = 0; i < cycles; ++i) {
    cycle();
    if (every && (i + 1) % every == 0)
      std::printf("  after %d cycles: resident %ld kB, heap in use %ld kB\n", i + 1, rssKb(), heapKb());
  }
  malloc_trim(0);
  const long rss1 = rssKb(), heap1 = heapKb();
  const std::size_t windows = only.empty() ? steps.size() : 1;
  std::printf("after %d cycles of %zu windows: resident %ld kB (%+ld kB), heap in use %ld kB (%+ld kB, %+.1f kB a cycle)\n",
              cycles, windows, rss1, rss1 - rss0, heap1, heap1 - heap0,
              static_cast<double>(heap1 - heap0) / cycles);
  if (notShown) std::printf("windows that did not show: %d\n", notShown);

  p.tone.ToneSaved = true;
  p.seq.SequenceSaved = true;
  RequestClose(p);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
