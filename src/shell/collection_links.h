#pragma once
// The collection window in the program: "Windows > C&ollection..." (Ctrl+Shift+L) and the links
// that tie it to the Editor (as the Library's), the folder dialog and the Library window.
// (The window's header stays out of here, as the Library's does: see library_links.h.)
namespace zephyra {

class Program;
struct CollectionLinks;

CollectionLinks MakeCollectionLinks(Program& p);
// Opens the collection window beside the Library's place, or brings it forward. Nothing while a
// dialog holds dialog mode.
void Menu_Windows_Collection_Click(Program& p);

}  // namespace zephyra
