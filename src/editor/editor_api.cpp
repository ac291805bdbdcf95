#include "editor/editor_api.h"

#include "shell/program.h"

// Placeholder implementations until the Editor window lands.
namespace zephyra {

void Editor_ShowTone(Program&) {}
void Editor_ShowValue(Program&, const std::string&) {}
void Editor_ReceiveStarted(Program&) {}
void Editor_ReceiveStopped(Program&) {}

}  // namespace zephyra
