#pragma once
// The help window's artwork: the logo of its about page ("Help_Logo") and the small panel that
// carries the how-to page's demonstration elements ("Help_Panel").
namespace zephyra::platform {

class Artwork;

void RegisterHelpArtwork(Artwork& art);

}  // namespace zephyra::platform
