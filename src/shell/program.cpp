#include "shell/program.h"

// Every window class is complete here, so that the Program can destroy it.
#include "shell/main_window.h"
#include "editor/editor.h"
#include "editor/tname.h"
#include "patch/patch.h"
#include "patch/mks_patch.h"
#include "sequencer/sequencer_window.h"
#include "sequencer/oscillator.h"
#include "shell/file_syx.h"
#include "shell/file_seq.h"
#include "shell/help.h"
#include "shell/input_dlg.h"
#include "midi/midi_setup.h"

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
