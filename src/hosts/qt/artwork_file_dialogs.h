#pragma once
// The file dialogs' own pictures: the icons of the three picture buttons (14 x 14), "FD_Updir"
// (a folder with an arrow up), "FD_Newdir" (a folder with a star) and "FD_Delete" (a cross).
namespace zephyra::platform {

class Artwork;

void RegisterFileDialogArtwork(Artwork& art);

}  // namespace zephyra::platform
