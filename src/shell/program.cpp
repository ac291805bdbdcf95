#include "shell/program.h"

// Every window class is complete here, so that the Program can destroy it. A window whose
// header is not written yet stands in as an empty class.
#if __has_include("shell/main_window.h")
#include "shell/main_window.h"
#else
namespace zephyra { class MainWindow {}; }
#endif
#if __has_include("editor/editor.h")
#include "editor/editor.h"
#else
namespace zephyra { class Editor {}; }
#endif
#if __has_include("editor/tname.h")
#include "editor/tname.h"
#else
namespace zephyra { class TName {}; }
#endif
#if __has_include("patch/patch.h")
#include "patch/patch.h"
#else
namespace zephyra { class Patch {}; }
#endif
#if __has_include("patch/mks_patch.h")
#include "patch/mks_patch.h"
#else
namespace zephyra { class MksPatch {}; }
#endif
#if __has_include("sequencer/sequencer_window.h")
#include "sequencer/sequencer_window.h"
#else
namespace zephyra { class Sequencer {}; }
#endif
#if __has_include("sequencer/oscillator.h")
#include "sequencer/oscillator.h"
#else
namespace zephyra { class Oscillator {}; }
#endif
#if __has_include("shell/file_syx.h")
#include "shell/file_syx.h"
#else
namespace zephyra { class File_Syx {}; }
#endif
#if __has_include("shell/file_seq.h")
#include "shell/file_seq.h"
#else
namespace zephyra { class File_Seq {}; }
#endif
#if __has_include("shell/help.h")
#include "shell/help.h"
#else
namespace zephyra { class Help {}; }
#endif
#if __has_include("shell/input_dlg.h")
#include "shell/input_dlg.h"
#else
namespace zephyra { class Input_Dlg {}; }
#endif
#if __has_include("midi/midi_setup.h")
#include "midi/midi_setup.h"
#else
namespace zephyra { class MidiSetup {}; }
#endif

namespace zephyra {

Program::Program(platform::Host& h) : host(h) {}

Program::~Program() {
  // Windows first (they may refer to the main window's timers), the main window last.
  midiSetup.reset();
  inputDlg.reset();
  help.reset();
  fileSeq.reset();
  fileSyx.reset();
  oscillator.reset();
  sequencer.reset();
  mksPatch.reset();
  patch.reset();
  tname.reset();
  editor.reset();
  main.reset();
}

}  // namespace zephyra
