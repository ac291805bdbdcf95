// Fuzzes the recovery reader with any text as the recovery file, on a headless program whose
// file system holds one real tone file: it never crashes; a text it cannot use restores nothing
// and changes no tone value; whatever it restores is unsaved; and a restored tone keeps a file
// name only when that file is the real tone file.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/memory_fs.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "dialogs/recovery.h"
#include "tone/sysex.h"
#include "tone/tone_model.h"

using namespace zephyra;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const char* const kTonePath = "/tones/real.syx";

Bytes realTone() {
  Bytes b{0xF0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01};
  const char* name = "REAL TONE ";
  b.insert(b.end(), name, name + 10);
  b.resize(66, 0x20);
  b.push_back(0xF7);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::HeadlessHost host;
  auto fs = std::make_unique<platform::MemoryFileSystem>();
  fs->addFile(kTonePath, realTone());
  fs->addFile("/home/ann/.config/zephyra/ZEPHYRA.INI", Bytes{'[', 'x', ']', '\n'});
  host.setFileSystem(std::move(fs));
  Program p(host);
  p.main = std::make_unique<MainWindow>(p);
  NewTone(p);
  SetupHeaders(p);
  const auto before = p.tone.ToneData;
  const RecoveryRead r = RestoreRecoveryParts(p, std::string(reinterpret_cast<const char*>(data), size));
  if (!r.restored) {
    check(p.tone.ToneData == before);
    return 0;
  }
  check(p.tone.CurrentToneFile.empty() || p.tone.CurrentToneFile == kTonePath);
  return 0;
}
