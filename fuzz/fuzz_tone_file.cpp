// Fuzzes the tone file reader with any bytes as file contents: first the message scan on its own
// (every item lies inside the data, values are the file's bytes, a cut message ends the list),
// then the whole load as the program runs it, on a headless host, for Open and for a preview,
// with the questions answered from the input. Every box it shows must be one the load may show.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/fs.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/memory_fs.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "dialogs/tone_files.h"
#include "tone/sysex.h"
#include "tone/tone_file.h"
#include "tone/tone_model.h"

using namespace zephyra;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const char* const kPath = "/fuzz/input.syx";

// The file under test lives in the in-memory file system (the headless host's), which answers
// every call the load makes, the status call before the read among them; a save fails.
std::unique_ptr<platform::MemoryFileSystem> oneFile(const Bytes& data) {
  auto fs = std::make_unique<platform::MemoryFileSystem>();
  fs->addFile(kPath, data);
  return fs;
}

void checkScan(const Bytes& d) {
  const auto items = ReadToneFileMessages(d);
  std::size_t prev = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const ToneFileMessage& m = items[k];
    check(m.offset < d.size() && d[m.offset] == 0xF0);
    check(k == 0 || m.offset > prev);
    prev = m.offset;
    if (m.kind == ToneFileItem::Truncated) check(k + 1 == items.size());
    if (m.kind == ToneFileItem::Tone) {
      check(m.offset + 66 <= d.size());
      for (std::size_t i = 0; i < 59; ++i) check(m.tone[i] == d[m.offset + 7 + i]);
    }
    if (m.kind == ToneFileItem::Patch) {
      check(m.offset + 21 <= d.size());
      for (std::size_t i = 0; i < 7; ++i) check(m.patch[i] == d[m.offset + 8 + 2 * i]);
    }
  }
}

void load(const Bytes& d, bool open, std::uint8_t answers) {
  platform::HeadlessHost host;
  host.setFileSystem(oneFile(d));
  Program p(host);
  p.main = std::make_unique<MainWindow>(p);
  p.midi.MidiEnabled = 1;
  p.midi.AutoSend = 1;
  NewTone(p);
  SetupHeaders(p);
  std::size_t tones = 0;
  for (const auto& m : ReadToneFileMessages(d)) tones += m.kind == ToneFileItem::Tone;
  for (std::size_t k = 0; k < tones + 2; ++k)
    host.expectBox((answers >> (k % 8)) & 1 ? platform::MsgAnswer::Yes : platform::MsgAnswer::No);
  const bool taken = LoadToneFile(p, kPath, open ? "Open" : "Soundcheck");
  check(!taken || (open && tones > 0));
  check(!open || !p.tone.LoadingTone);
  check(host.boxes.size() <= tones + 1);
  for (const auto& b : host.boxes)
    check(b.text == "File contains another TONE. Save old TONE first?" ||
          b.text == "File contains another TONE. Load it?" || b.text == "Error 62: Input past end of file" ||
          b.text == "Wrong MIDI system exclusive data!");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    load({}, true, 0);
    return 0;
  }
  const std::uint8_t control = data[0];
  const Bytes d(data + 1, data + size);
  checkScan(d);
  load(d, control & 1, static_cast<std::uint8_t>(control >> 1));
  return 0;
}
