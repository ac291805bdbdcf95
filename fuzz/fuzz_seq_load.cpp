// Fuzzes the whole sequence load, LoadSequence, as the program runs it after start-up: any bytes
// as the file, in the in-memory file system, opened or previewed, with the Sequencer window open
// or not, readable or not, of any reported size. A load that succeeds takes the file's tempo
// (1..120), base note and cells; one that fails changes none of them and says why with one of
// the load's own messages; a file over the size limit or one that cannot be read is not taken.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/memory_fs.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_window.h"
#include "shell/program.h"
#include "shell/settings.h"
#include "shell/startup.h"

using namespace zephyra;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const std::string kPath = "/seqs/in.seq";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const Bytes file(data + 1, data + size);
  const bool open = control & 1, window = control & 2, unreadable = (control & 0x1C) == 0x1C,
             huge = (control & 0xE0) == 0xE0;

  platform::HeadlessHost host;
  auto mem = std::make_unique<platform::MemoryFileSystem>();
  platform::MemoryFileSystem& fs = *mem;
  const std::string ini = "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n";
  fs.addFile(host.programDir + "/ZEPHYRA.INI", Bytes(ini.begin(), ini.end()));
  platform::MemoryFileSystem::File& f = fs.addFile(kPath, file);
  if (unreadable) f.readError = platform::fserr::PermissionDenied;
  if (huge) f.size = platform::MaxLoadFileSize + 1 + control;
  host.setFileSystem(std::move(mem));
  Program p(host);
  check(Startup(p));
  if (window) ShowSequencer(p);

  const SeqState before = p.seq;
  const int reads = fs.reads;
  for (int k = 0; k < 4; ++k) host.expectBox(platform::MsgAnswer::OK);
  const bool taken = LoadSequence(p, kPath, open ? "Open" : "Soundcheck");
  const std::size_t boxes = host.boxes.size();
  check(boxes <= 1);
  if (boxes == 1) {
    const std::string& t = host.boxes.back().text;
    check(t == "Wrong SEQUENCE format!" || t == "Error 11: Division by zero" ||
          t == "Error 70: Permission denied" || t == "File too large (more than 16 MB): " + kPath);
    check(!taken);
    check(p.seq.SeqCells == before.SeqCells && p.seq.SeqTempo == before.SeqTempo &&
          p.seq.SeqBaseNote == before.SeqBaseNote && p.seq.CurrentSeqFile == before.CurrentSeqFile);
  }
  if (huge) check(boxes == 1 && fs.reads == reads);
  if (unreadable && !huge) check(boxes == 1 && host.boxes.back().text == "Error 70: Permission denied");
  const bool decoded = boxes == 0;
  check(taken == (decoded && open));
  if (decoded) {
    check(file.size() >= SeqFileSize);
    check(p.seq.SeqTempo >= 1 && p.seq.SeqTempo <= 120);
    check(p.seq.SeqBaseNote == file[5]);
    check(std::equal(p.seq.SeqCells.begin(), p.seq.SeqCells.end(), file.begin() + 6));
    check(p.seq.SequenceLoaded);
    if (open) check(p.seq.CurrentSeqFile == kPath && p.shell.RecentSequences[0] == kPath);
  }
  return 0;
}
