#pragma once
// The Sequencer window's own pictures: the cell and clock lamps "Seq_Pics" 0..6 (10 x 10), the
// word NEW on the clear key "Seq_Clr_Pic" (22 x 7), and the folder and disk icons "Seq_Open_Pic"
// and "Seq_Save_Pic" (14 x 14).
namespace zephyra::platform {

class Artwork;

void RegisterSequencerArtwork(Artwork& art);

}  // namespace zephyra::platform
