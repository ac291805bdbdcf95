// Fuzzes the settings' interpretation at start-up: any bytes as ZEPHYRA.INI (in the in-memory
// file system, beside a few tone and sequence files), read by LoadSettings and MIDI_LoadSettings,
// and any text read by SettingNumber. Beyond "no crash, no out-of-bounds read" it checks what the
// loading promises: a main window that can be seen, flags that are 0 or 1, channels of 1..16, a
// known synthesizer, recent entries that name existing files, and numbers that are finite and
// read only their leading number.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dialogs/midi_setup.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/memory_fs.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "tone/sysex.h"

using namespace zephyra;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkNumber(const std::string& text) {
  const double v = SettingNumber(text);
  check(std::isfinite(v));
  check(SettingNumber(text + "x") == v);  // only the leading number counts
  const std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos || !(std::isdigit(static_cast<unsigned char>(text[b])) || text[b] == '+' ||
                                  text[b] == '-' || text[b] == '.'))
    check(v == 0.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool midiOn = in.ConsumeBool();
  checkNumber(in.ConsumeRandomLengthString(64));
  const std::string ini = in.ConsumeRemainingBytesAsString();

  platform::HeadlessHost host;
  auto mem = std::make_unique<platform::MemoryFileSystem>();
  mem->addFile(host.programDir + "/ZEPHYRA.INI", Bytes(ini.begin(), ini.end()));
  mem->addFile("/tones/a.syx", Bytes(67, 0));
  mem->addFile("/seqs/b.seq", Bytes(110, 0));
  mem->addDir("/empty");
  platform::MemoryFileSystem& fs = *mem;
  host.setFileSystem(std::move(mem));
  Program p(host);
  p.main = std::make_unique<MainWindow>(p);
  p.midi.MidiEnabled = midiOn ? 1 : 0;
  for (int k = 0; k < 8; ++k) host.expectBox(platform::MsgAnswer::OK);

  LoadSettings(p);
  MIDI_LoadSettings(p);

  const MainFrame& w = *p.main;
  check(w.width >= MinMainWidth && w.height >= MinMainHeight);
  check(w.windowState >= 0 && w.windowState <= 2);
  check(p.midi.AutoPlay == 0 || p.midi.AutoPlay == 1);
  check(p.midi.AutoSend == 0 || p.midi.AutoSend == 1);
  check(p.shell.Soundcheck == 0 || p.shell.Soundcheck == 1);
  check(p.midi.MidiChannel >= 1 && p.midi.MidiChannel <= 16);
  check(p.midi.ChannelA >= 1 && p.midi.ChannelA <= 16 && p.midi.ChannelB >= 1 && p.midi.ChannelB <= 16);
  check(p.midi.SynthType == SynthJX8P || p.midi.SynthType == SynthMKS70);
  for (const std::string& r : p.shell.RecentTones) check(r.empty() || platform::FileExists(p.fs(), r));
  for (const std::string& r : p.shell.RecentSequences) check(r.empty() || platform::FileExists(p.fs(), r));
  for (const std::string& dir : {p.shell.ToneDir, p.shell.SequenceDir})
    check(dir == fs.currentDir() || !fs.listFiles(AddBackslash(dir), "*").names.empty());
  checkNumber(ini.substr(0, 64));
  return 0;
}
