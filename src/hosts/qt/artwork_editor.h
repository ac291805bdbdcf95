#pragma once
// The Editor's artwork: the 528 x 456 programmer panel ("Editor_Panel") and the logo, version
// and subtitle pictures ("Editor_Logo", "Editor_Version", "Editor_Author").
namespace zephyra::platform {

class Artwork;

void RegisterEditorArtwork(Artwork& art);

}  // namespace zephyra::platform
