// The built-in voice's memories: the UI thread's mirror of them, and their file.
#include "devices/builtin/builtin_memories.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "devices/builtin/builtin_voice.h"
#include "platform/host.h"

namespace zephyra::platform {

namespace fs = std::filesystem;

// ---- the mirror ----------------------------------------------------------------------------------

void BuiltinVoice::Mirror::channelMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t) {
  // The mask drops the channel, so 0xC0 and 0xC5 both select; a number past the memories changes
  // nothing.
  if ((status & 0xF0) != 0xC0 || d1 >= synth::ToneMemories::Count) return;
  voice->memories_.selected = d1;
  voice->mirror_.tone = voice->memories_.tones[d1];
  // Runs last because the handler may read the memories back, as the one that saves them to the
  // file does.
  if (voice->memoriesChanged_) voice->memoriesChanged_();
}

void BuiltinVoice::Mirror::sysex(const std::uint8_t* data, std::size_t size) {
  // Every message goes through apply first, so the mirror follows those that write no memory too.
  if (voice->mirror_.apply(data, size) != synth::SysexKind::Program) return;
  const int pp = synth::BankProgramNumber(data, size);
  if (pp < 0 || pp >= synth::ToneMemories::Count) return;
  // apply has already put the new tone in the mirror; this copies it into the memory the message
  // names.
  voice->memories_.tones[static_cast<std::size_t>(pp)] = voice->mirror_.tone;
  voice->memories_.selected = pp;
  if (voice->memoriesChanged_) voice->memoriesChanged_();
}

// The changed handler is not called, so loading the file does not write it again. selected must be
// a valid index here.
void BuiltinVoice::setMemories(const synth::ToneMemories& memories) {
  memories_ = memories;
  mirror_.tone = memories_.tones[static_cast<std::size_t>(memories_.selected)];
}

std::array<std::uint8_t, synth::jx8p::WholeToneMessageSize> BuiltinVoice::pressSelectedToneButton() {
  // The voice takes the memory's tone again through the program change a tone button means.
  const std::uint8_t select[2] = {static_cast<std::uint8_t>(0xC0 | (mirror_.lastChannel & 0x0F)),
                                  static_cast<std::uint8_t>(memories_.selected)};
  // With lastChannel 2 and memory 5 selected, the bytes sent are C2 05.
  send(select, sizeof select);
  return mirror_.wholeToneMessage(mirror_.lastChannel);
}

// ---- the file ------------------------------------------------------------------------------------

std::string BuiltinMemoriesPath(Host& host) {
  const fs::path settings(host.settingsPath());
  return (settings.parent_path() / "builtin-memories.syx").string();
}

synth::ToneMemories LoadBuiltinMemories(const std::string& path) {
  // With an error code these calls do not throw; a failed file_size gives the largest value, which
  // the size limit turns away.
  std::error_code ec;
  // A bank file of 64 tones is 4994 bytes: anything far larger, or not a plain file, is not one.
  if (path.empty() || !fs::is_regular_file(path, ec) || fs::file_size(path, ec) > 65536) return synth::ToneMemories::factory();
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (auto m = synth::ToneMemories::fromFile(bytes)) return *m;
  return synth::ToneMemories::factory();
}

bool SaveBuiltinMemories(const std::string& path, const synth::ToneMemories& memories) {
  if (path.empty()) return false;
  std::error_code ec;
  const fs::path target(path);
  // A bare file name has no parent to create. An error here is not checked: opening the temporary
  // file then fails.
  if (!target.parent_path().empty()) fs::create_directories(target.parent_path(), ec);
  const fs::path temp = target.string() + ".new";
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    const auto bytes = memories.toFile();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Pushes out buffered bytes so that the check below sees a failed write, such as a full disk.
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      return false;
    }
  }
  // Until this succeeds the old file stays as it was.
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace zephyra::platform
