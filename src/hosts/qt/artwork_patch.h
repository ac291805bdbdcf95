#pragma once
// The patch windows' and the oscillator's own pictures: the JX-8P patch panel "Patch_Panel"
// (288 x 164), the MKS-70 patch panel "MksPatch_Panel" (332 x 421) with the tone button icons
// "MksPatch_Tone" 0 ("A") and 1 ("B") (14 x 14), and the oscillator's background "Osc_Panel"
// (394 x 192) with its captions.
namespace zephyra::platform {

class Artwork;

void RegisterPatchArtwork(Artwork& art);       // artwork_patch.cpp
void RegisterOscillatorArtwork(Artwork& art);  // artwork_oscillator.cpp

}  // namespace zephyra::platform
