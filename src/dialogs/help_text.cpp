// The help window's texts: the topics, the credits, the about text and the how-to descriptions.
#include <algorithm>

#include "dialogs/help.h"
#include "tone/tone_model.h"
#include "tone/tone_params.h"

namespace zephyra {

namespace {

// Changes only the letters a to z, byte by byte and without regard to the locale; all other bytes,
// including those of multi-byte characters, pass through unchanged.
std::string upper(const std::string& s) {
  std::string t = s;
  std::transform(t.begin(), t.end(), t.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  return t;
}

// Character-code order of the upper-case forms (the order of the topic list).
bool sortsBefore(const std::string& a, const std::string& b) {
  // Comparing upper-case forms places "using mouse, keyboard" between "Transpose (Sequencer)" and
  // "Zoom"; by its raw bytes it would come after "Zoom". The bytes are compared as unsigned,
  // because where char is signed those above 127 would otherwise sort before the letters. Equal
  // forms give false, as a sort predicate must, and a text sorts before any longer text that
  // begins with it.
  const std::string ua = upper(a), ub = upper(b);
  return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

HelpTopicTable MakeHelpTopics() {
  // The braces leave every entry with two empty strings. Entries 78 to 115 are then filled, 38
  // topics in all, and 115 is the last index the table has; one more topic needs a free lower
  // index or a larger HelpTopicCount. An empty name marks an unused entry, which SortedTopicNames
  // drops.
  HelpTopicTable t{};
  t[78] = {"Transpose (Sequencer)",
           "Selection of the base note of the Matrix and the MIDI Keyboard."};
  // The position in the table does not affect the list, which is sorted by name. The name is also
  // the key with which Help_KeyList_Click finds the description, so it must be unique.
  t[79] = {"Preview setting",
           "Selecting a file in the File Dialog will display it in the Editor or Sequencer. If 'AutoPlay' is checked, a note or the actual Sequencer file will start playing."};
  // The quoted words are the caption of the Cmd_Howto button and have to change together with it.
  // Topics 92 and 93 show this text as well.
  t[80] = {"using mouse, keyboard",
           "Please press the 'How to use Zephyra' button for details."};
  t[81] = {"MIDI keyboard (Sequencer)",
           "Click with the left button to play notes. Click with the right mouse button to stop playing the notes."};
  t[82] = {"Sequencer",
           "In this window, you can edit basic sequences in the matrix or play notes with the MIDI keyboard (mouse only). The direction of the Sequence cycle can be changed or randomized (R1 : during a cycle, R2 : after a cycle). A Sequence can be transposed with the Range and Transpose parameters."};
  t[83] = {"File Dialog",
           "Browses Tone or Sequencer files. If you click on a file name (or select one with the cursors and press the blank), the file is being displayed and you will hear it, depending of the Preview setting in the 'Click on File Name' area."};
  t[84] = {"Range (Sequencer)",
           "Selection of the base octave of the Matrix and the MIDI keyboard."};
  t[85] = {"Matrix",
           "Simply click with the left or right mouse button onto the matrix to set notes."};
  t[86] = {"Patch",
           "The Patch window contains all the additional parameters the JX-8P stores in the Patch Chain (the JX-8P does not store this values with a tone). Thanks to the sysex format, Zephyra is capable to make each tones has its own patch parameters."};
  t[87] = {"Editor",
           "This is the main window of Zephyra. Here you can edit all the parameters of a tone and play notes or sequences."};
  t[88] = {"MIDI setup",
           "Select the MIDI output where your JX-8P is connected, its MIDI channel, if MIDI is enabled and if Zephyra should automatically send the data to the JX-8P"};
  t[89] = {"Preload Sequence",
           "If checked, loads the last used Sequencer file when Zephyra starts."};
  t[90] = {"MIDI System Exclusive (Sysex)",
           "Against the standard MIDI events like notes or controllers, Sysex can send specific data like tones and patches to the connected device. Zephyra makes use of Sysex messages. The trick with the Patch parameters consists in saving both Tone and Patch parameters together in a single Sysex file."};
  t[91] = {"MIDI keyboard (Editor)",
           "Click with the left button to play some notes. If the Sequencer matrix is filled, then the notes of the first column in the Sequencer matrix will be played. Click with the right mouse button to stop the notes playing."};
  // Copies the text as it stands at this moment, so t[80] must be filled first; moved above that
  // line, this topic would have an empty description. Synonyms of this kind let a search for
  // another word lead to the same text.
  t[92] = {"Keyboard", t[80].description};
  t[93] = {"Mouse", t[80].description};
  // Refers to topic 100 by its name. Nothing checks such references, so renaming a topic means
  // searching the other descriptions for the old name.
  t[94] = {"Receive",
           "(Tone menu) Zephyra will wait for you to press a Tone button on your JX-8P to transmit this Tone into Zephyra. 'Receive' terminates automatically after transmission, but also can be cancelled by pressing the stop button in the Editor window. See 'JX-8P and Sysex' for additional information."};
  t[95] = {"Save Positions",
           "(Windows menu) If checked, Zephyra saves size and postition settings of File Dialog, Zephyra (main window), Patch and Sequencer Windows."};
  t[96] = {"MIDI Autoplay",
           "Zephyra plays automatically a note or the actual Sequencer file in the File Dialogs when clicking on a filename. See Preview settings."};
  t[97] = {"MIDI Autosend",
           "Zephyra sends the Tone information of the selected file to the JX-8P automatically, in other case you have to select 'Tone Send' menu."};
  t[98] = {"Random Tone",
           "The editor parameters are set by chance to give a completely new and unpredictable sound, but you still have to change some settings to make am interesting one."};
  t[99] = {"INI file",
           "Zephyra saves its settings in ZEPHYRA.INI: beside the program when one is there already (a portable copy), otherwise in ~/.config/zephyra/ (or $XDG_CONFIG_HOME/zephyra/). It holds the window settings, the MIDI setup, the built-in JX-8P's audio output and the recent files."};
  t[100] = {"JX-8P and Sysex",
           "The JX-8P must be set in Sysex mode to send and recognize Sysex messages. Press the buttons 'MIDI' and then '2' and '6' on the JX-8P, then change to 'EXCLUSIVE ON', unprotect memory and press 'WRITE' to save this setting. Now the JX-8P automatically sends Sysex data when pressing a Tone button."};
  // The topics of what came later; names that one looks for as well (Bank, Audio...) lead to them.
  t[101] = {"Library",
            "(Windows menu, Ctrl+L) The tones of a bank, a cartridge, a tone file or a folder as slots. Click or use the arrows to hear a slot; Enter takes it, Escape brings back your tone. Arrange, rename and store slots; Save keeps the file's form; Send Bank fills the JX-8P's memories."};
  t[102] = {"Bank (Library)", t[101].description};
  t[103] = {"Cartridge (Library)", t[101].description};
  // Topic 110 repeats this text, and its closing reference relies on topic 105 being named "Audio
  // settings".
  t[104] = {"Built-in JX-8P",
            "'Zephyra JX-8P (built-in)' in the MIDI setup is a JX-8P voice of Zephyra's own: what Zephyra sends is played through the computer's audio. As the input, Receive fetches its tone. A first start without MIDI ports chooses it by itself. See 'Audio settings'."};
  t[105] = {"Audio settings",
            "(MIDI setup) 'Audio System' and 'Audio Device' choose where the built-in JX-8P plays. 'Automatic' takes JACK when a server runs, else PulseAudio, else ALSA. Without any audio output Zephyra says so once and works on silently. Kept in the [Audio] section of the INI file."};
  t[106] = {"Audio Device", t[105].description};
  t[107] = {"Zoom",
            "(Windows menu) Shows the Editor, Patch, Sequencer and Oscillator at 100 %, 125 %, 150 %, 200 % or 'Fit to Screen'; the dialogs stay at 100 %. A size larger than the screen allows gives the largest that fits. The choice is kept in the INI file."};
  t[108] = {"Command line",
            "zephyra [FILE]... opens the files after start-up: a single tone in the Editor, a bank or cartridge in the Library, a sequence in the Sequencer. --help lists the options, --version shows the version. A second start hands its files to the Zephyra that runs. Drops work the same way."};
  t[109] = {"Recovery",
            "When the desktop ends Zephyra with unsaved changes, the tone, sequence and Library go to ZEPHYRA.RECOVERY beside the INI file; the next start offers them back, unsaved. A file name that is no longer a tone file is dropped. A damaged recovery file is kept as ZEPHYRA.RECOVERY.damaged."};
  // The source is entry 104, not the one before it; it has to be filled by now, as with the other
  // copies.
  t[110] = {"Sound (built-in JX-8P)", t[104].description};
  t[111] = {"Mutate",
            "(Tone menu, Ctrl+M) Changes the current tone a little and sends it: each slider and tune knob moves by at most the amount, each lever changes with that chance; the name stays. The amount and the locked sections are set in the Generate window (Tone menu, Ctrl+G). Edit/Undo brings back the tone before."};
  t[112] = {"Breed",
            "(Generate window) Makes a child of two or more parents (the current tone, Library slots, Compare's A and B): each slider a value between the parents', each lever one parent's. A section ticked under 'Whole' comes from one parent."};
  t[113] = {"Morph",
            "(Generate window) Set A and Set B take the current tone as the ends. Drag the slider: the Editor and the synthesizer follow, sliders between A and B, levers from the nearer end. Letting go takes the tone."};
  t[114] = {"Guided Search",
            "(Tone menu, Ctrl+E) 9 or 16 candidates grown from the current tone. Click one to hear it, keep the ones you like (Space) and press Next Generation to grow the next from them. Take into Editor (Enter) or Store in Library keeps a candidate."};
  t[115] = {"History",
            "(Edit menu, Ctrl+H) Lists every change of the whole tone and every run of panel edits since the start. Click an entry to bring that state back at once; the return is listed too, so nothing is lost."};
  return t;
}

// Produces both what the list shows and what KeywordSearch walks. The search depends on this
// order, so names added to the list in any other way would make it stop at the wrong row.
std::vector<std::string> SortedTopicNames(const HelpTopicTable& topics) {
  std::vector<std::string> names;
  for (const HelpTopic& h : topics)
    if (!h.name.empty()) names.push_back(h.name);
  // Names that differ only in case count as equal here, and the stable sort keeps those in table
  // order.
  std::stable_sort(names.begin(), names.end(), sortsBefore);
  return names;
}

int KeywordSearch(const std::vector<std::string>& names, const std::string& typed) {
  if (names.empty()) return -1;
  // Walks down while the entry sorts before the typed text. "mid" passes "Matrix" and stops at
  // "MIDI Autoplay", since a longer text with the same beginning does not sort before it. An empty
  // text stops at once on row 0. "zzz" passes everything, and the bound i + 1 < size keeps it on
  // the last row, "Zoom", instead of running off the end.
  std::size_t i = 0;
  while (i + 1 < names.size() && sortsBefore(names[i], typed)) ++i;
  return static_cast<int>(i);
}

// The libraries the program itself is built on, and what each gives it (the test and
// benchmark libraries are not part of the program).
CreditTable MakeCredits() {
  // Entries 3 to 15 stay empty and are skipped by the credits list, by Credits_Click and by
  // AboutText, so a further credit needs only a free entry here.
  CreditTable c{};
  // The reason is used in two places: after the word "for" in the about text and alone in the box
  // below the credits. It is therefore a phrase with a small first letter and no full stop.
  c[0] = {"Qt", "windows, controls and drawing"};
  c[1] = {"RtMidi", "MIDI over ALSA and JACK"};
  c[2] = {"JACK", "MIDI between programs"};
  return c;
}

// Not declared in help.h, so as a constant pointer at namespace scope it is visible in this file
// only.
const char* const LicenceLine =
    "Zephyra is free software under the GNU General Public License, version 3 or later "
    "(GPL-3.0-or-later), and comes with no warranty.";

std::string AboutText(const CreditTable& credits) {
  static const char* const CrLf = "\r\n";
  std::string s = "Zephyra is an interactive editor for the Roland JX-8P synthesizer ";
  s += "based on the design of the Roland Programmer PG-800. ";
  // Each line is preceded by its line break, so the first one starts below the introduction, and
  // the two empty strings become two blank lines above the thanks.
  for (const char* line : {"Zephyra has additional features:", "\u00b0 TONE and PATCH parameters",
                           "\u00b0 MIDI Sysex messages & files", "\u00b0 Random sound generation",
                           "\u00b0 Built-in Sequencer", "\u00b0 MKS-70 support", "", "", "Very special thanks to:"}) {
    s += CrLf;
    s += line;
  }
  for (const Credit& c : credits) {
    if (c.contributor.empty()) continue;
    s += CrLf;
    // A credit takes two lines and ends with a break of its own. The next one begins with another
    // break, which leaves a blank line between them; the same happens between the last credit and
    // the closing thanks to the users.
    s += " \u00b0 " + c.contributor + CrLf + "     for " + c.why + CrLf;
  }
  s += CrLf;
  s += " \u00b0 All Zephyra users";
  s += CrLf;
  // The second break leaves a blank line above the licence.
  s += CrLf;
  s += LicenceLine;
  return s;
}

// ---- the how-to page -----------------------------------------------------------------------------

const char* const InfoIntro =
    "Select a control element on the left and read the corresponding description here. With the keyboard, "
    "use TAB/SHIFT+TAB to jump to the next/previous control.";
// A constant at namespace scope would be local to this file; the extern declarations in help.h are
// what let the window use these texts, so that header must stay included.
const char* const InfoSlider =
    "Click and hold down a mouse button, move up or down.\nKeyboard: cursor up/down, page up/down, home/end, +/-";
const char* const InfoPosSwitch =
    "Click and hold down a mouse button, move up or down.\nKeyboard: up/down, page up/down, home/end, +/-";
const char* const InfoKnob =
    "Click and hold down a mouse button and move left or right.\nKeyboard: left/right, page up/down, home/end, +/-";
// Shown for the lever and also for each of the four lamps, so a change here appears for both.
const char* const InfoLever =
    "Click to change. Applies to:\n Editor: VCA Mode, Portamento Switch\n Patch: After Touch, Key Mode\n"
    "Keyboard: cursor up/down, page up/down, home/end, +/-";
// Stands in the value box from the building of the page until the first value change or timer
// tick; after that only HNameWaiting returns.
const char* const HNameInitial = "Waiting for action...\r\n";
const char* const HNameWaiting = "Waiting...";

std::string DemoText(int entry, int value) {
  // The same limits as in setDemo, repeated because this function can be called on its own. They
  // also keep 127 - v within 0 to 127 for the position switch.
  const int v = std::clamp(value, 0, 127);
  switch (entry) {
    // The position switch counts its positions from the top.
    case DemoPosSw: return std::to_string(SwitchPosition(ParamKind::Switch4, 127 - v));
    case DemoTune: return std::to_string(TuneToSemitones(v));
    case DemoSlider: return std::to_string(LevelDisplay(v));
    // The lever has two positions, and the second one reads "ON".
    case DemoSwitch: return SwitchPosition(ParamKind::Toggle2, v) == 2 ? "ON" : "OFF";
    // Values 0 to 3 give "A" to "D". Larger ones stay at "D", in step with placeLeds, which lights
    // the last lamp for them.
    case DemoLed: return std::string(1, static_cast<char>('A' + std::min(v, 3)));
    // An entry outside DemoEntry gives an empty text, which would blank the value box.
    default: return {};
  }
}

}  // namespace zephyra
