#pragma once
// What the rest of the program asks of the Editor. Each call does nothing while the Editor is
// not loaded.
#include <string>

namespace zephyra {

class Program;

// Shows ToneName in the name display and places every panel element from ToneData.
void Editor_ShowTone(Program& p);
// Shows a value text in the name display and restarts the one-second display timer.
void Editor_ShowValue(Program& p, const std::string& text);
// The Editor's steps when Receive starts and stops.
void Editor_ReceiveStarted(Program& p);
void Editor_ReceiveStopped(Program& p);

}  // namespace zephyra
