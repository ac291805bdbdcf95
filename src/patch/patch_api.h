#pragma once
// What the rest of the program asks of the patch windows.
namespace zephyra {

class PatchContext;

// Redisplays the open patch window (JX-8P or MKS-70) from the model; nothing when none is open.
void Patch_Refresh(PatchContext& p);
// The main window's display timer fired: the MKS-70 patch window's name box gets the patch name
// back (nothing when that window is not open).
void Patch_TimerDisplay(PatchContext& p);
// Closes the patch window that is open (JX-8P or MKS-70), as Escape would: its place is
// remembered when "&Save Positions" is checked. Nothing when none is open.
void Patch_CloseAll(PatchContext& p);

}  // namespace zephyra
