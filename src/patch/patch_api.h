#pragma once
// What the rest of the program asks of the patch windows.
namespace zephyra {

class Program;

// Redisplays the open patch window (JX-8P or MKS-70) from the model; nothing when none is open.
void Patch_Refresh(Program& p);

}  // namespace zephyra
