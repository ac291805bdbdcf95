#pragma once
// The built-in JX-8P's tone memories kept across runs: a bank file beside the settings
// (builtin-memories.syx), read when the program starts and written whenever a message writes or
// selects a memory. A missing or unreadable file gives the memories of a first start.
#include <string>

#include "synth/memories.h"

namespace zephyra::platform {

class Host;

// builtin-memories.syx in the folder of the settings file.
std::string BuiltinMemoriesPath(Host& host);
// The memories of the file, or those of a first start when there is none (or it is not such a file).
synth::ToneMemories LoadBuiltinMemories(const std::string& path);
// Written whole (a temporary file renamed over the old one); false when it could not be.
bool SaveBuiltinMemories(const std::string& path, const synth::ToneMemories& memories);

}  // namespace zephyra::platform
