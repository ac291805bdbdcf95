#pragma once
// The windows that make tones, in the program: Tone > "&Mutate" (Ctrl+M), "&Generate..."
// (Ctrl+G), "Guided &Search..." (Ctrl+E) and Edit > "&History..." (Ctrl+H); their links to the
// check note, the Library's slots, its comparison, and the Library as the place to store a tone.
namespace zephyra {

class Program;
struct GenerateLinks;

GenerateLinks MakeGenerateLinks(Program& p);
void Menu_Tone_Mutate_Click(Program& p);
void Menu_Tone_Generate_Click(Program& p);
void Menu_Tone_Search_Click(Program& p);
void Menu_Edit_History_Click(Program& p);
void WireGenerateMenus(Program& p);

}  // namespace zephyra
