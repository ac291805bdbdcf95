// The settings file: where it is, single keys, the start-up load and shut-down save, the
// recent-file lists and their menu entries, the path helpers and the "&Windows" commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/midi_setup.h"
#include "hosts/headless/memory_fs.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "test_support.h"

namespace zephyra::test {
namespace {

using platform::MsgAnswer;

// A missing file gives an empty string, since the stream that failed to open yields no characters.
// Binary mode keeps line ends as stored, so tests can compare the file's bytes exactly.
std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Replaces the whole file on each call, so a test that writes the settings again leaves no key of
// the earlier text behind. The folder is made first because opening a stream does not create one.
void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // caller goes on to load it.
  std::ofstream(path, std::ios::binary) << text;
}

// The "key=value" lines of a settings file, in order, with their section.
std::vector<std::string> keyLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // The header is kept with its brackets and put before each key that follows: "[MIDI]" and then
    // "Autoplay=0" become "[MIDI]Autoplay=0". A key ahead of the first header would get no prefix.
    if (line[0] == '[') {
      section = line;
      continue;
    }
    out.push_back(section + line);
  }
  return out;
}

// Fixture with a main window and a resolved settings path, but nothing loaded. Each test first
// prepares the file and the state in memory, then calls LoadSettings or SaveSettings itself.
class SettingsTest : public ProgramTest {
 protected:
  SettingsTest() {
    p().main = std::make_unique<MainWindow>(p());
    SettingsPath(p());
  }
  MainFrame& w() { return *p().main; }
  // The place used when no settings file lies beside the program. The folder does not exist until
  // something is written there.
  std::string ini() const { return host.configDir + "/ZEPHYRA.INI"; }
  // A file that exists, for the recent lists.
  std::string file(const std::string& name) {
    // The name may hold a subfolder, because writeText creates the parents.
    std::string path = tmp.file(name);
    writeText(path, "x");
    return path;
  }
  std::vector<std::string> menuCaptions(const std::array<ui::MenuItem, 4>& entries) {
    std::vector<std::string> out;
    // A hidden entry counts as "<hidden>" whatever caption it still carries, so one comparison
    // checks both visibility and text.
    for (auto& m : entries) out.push_back(m.visible ? m.caption : "<hidden>");
    return out;
  }
};

// ---- location, single keys --------------------------------------------------------------------

TEST_F(SettingsTest, LivesInTheConfigFolderUnlessOneIsBesideTheProgram) {
  EXPECT_EQ(p().settingsFile.path, ini());
  EXPECT_FALSE(std::filesystem::exists(host.configDir));  // reading creates nothing
  // With no file there, the default passed as the last argument comes back.
  EXPECT_EQ(ReadSetting(p(), "MIDI", "Autoplay", "1"), "1");
  EXPECT_FALSE(std::filesystem::exists(host.configDir));

  // Blanks around the value are cut before it is stored, which the exact file text below confirms.
  EXPECT_TRUE(WriteSetting(p(), "MIDI", "Autoplay", "  0  "));  // the first write creates the folder
  EXPECT_EQ(readText(ini()), "[MIDI]\nAutoplay=0\n");

  writeText(tmp.file("ZEPHYRA.INI"), "[MIDI]\nAutoplay=7\n");  // a portable install
  // The place is chosen again when SettingsPath is called. The file beside the program now wins,
  // although the one in the config folder still exists with Autoplay=0.
  EXPECT_EQ(SettingsPath(p()), tmp.file("ZEPHYRA.INI"));
  EXPECT_EQ(ReadSetting(p(), "midi", "AUTOPLAY", "1"), "7");  // names in any case
}

TEST_F(SettingsTest, ValuesOfAnyLengthReadBackWhole) {
  const std::string longPath = "/home/ann/Music/Synthesizers/Roland JX-8P/Tones/Strings and Pads/" +
                               std::string(300, 'x') + ".syx";
  WriteSetting(p(), "Recent Files", "Tone1", longPath);
  EXPECT_EQ(ReadSetting(p(), "Recent Files", "Tone1", ""), longPath);
  // 50 characters over the limit. The write is not refused; what reads back is cut to exactly
  // MaxSettingLength.
  WriteSetting(p(), "Recent Files", "Tone2", std::string(MaxSettingLength + 50, 'y'));
  EXPECT_EQ(ReadSetting(p(), "Recent Files", "Tone2", "").size(), MaxSettingLength);
}

TEST_F(SettingsTest, AValueWithALineBreakIsNeverWritten) {
  WriteSetting(p(), "Recent Files", "Tone1", "/a.syx");
  // Written as it stands, this value would end its own line and start a second [MIDI] section with
  // an Autosend key. The write is refused as a whole, and the earlier Tone1 stays in place.
  EXPECT_FALSE(WriteSetting(p(), "Recent Files", "Tone1", "/evil\n[MIDI]\nAutosend=0.syx"));
  EXPECT_EQ(readText(ini()), "[Recent Files]\nTone1=/a.syx\n");
}

TEST(SettingsText, CutAtNulAndNumbers) {
  // The explicit length of 18 takes in the NUL and what follows it; built from the literal alone,
  // the string would end at the NUL. The cut comes first and then the trimming, so the blanks
  // before the NUL go too.
  EXPECT_EQ(CutAtNul(std::string("  Port 1  \0garbage", 18)), "Port 1");
  EXPECT_EQ(CutAtNul(std::string("\0abc", 4)), "");
  EXPECT_EQ(CutAtNul("  plain text "), "plain text");

  struct Case {
    std::string text;
    double value;
  };
  // The number at the start of the text counts and the rest is ignored, so "  12abc" gives 12.
  // Text that does not begin with a number gives 0, and so does one too large for a double:
  // "1e999" becomes 0, not infinity.
  for (const Case& c : std::vector<Case>{{"24", 24},
                                         {"[Not used]", 0},
                                         {"", 0},
                                         {"  12abc", 12},
                                         {"-3", -3},
                                         {"1.5", 1.5},
                                         {"1e3", 1000},
                                         {"e5", 0},
                                         {"-", 0},
                                         {"1e999", 0}})
    EXPECT_EQ(SettingNumber(c.text), c.value) << '"' << c.text << '"';
}

// ---- start-up ---------------------------------------------------------------------------------

TEST_F(SettingsTest, NoFileGivesEveryDefault) {
  // These three are set to the opposite of their defaults, so the checks below pass only if the
  // load really writes the defaults over them.
  p().shell.Soundcheck = 1;
  p().midi.AutoPlay = p().midi.AutoSend = 0;
  LoadSettings(p());

  EXPECT_EQ(w().left, 0);
  EXPECT_EQ(w().top, 0);
  EXPECT_EQ(w().width, 528);  // the Editor's panel, exactly
  EXPECT_EQ(w().height, 456);
  EXPECT_EQ(w().windowState, 0);
  EXPECT_EQ(w().ZoomChoice, 100);
  EXPECT_DOUBLE_EQ(p().ui().zoom(), 1.0);
  EXPECT_FALSE(w().Menu_Windows_SavePos.checked);
  EXPECT_FALSE(w().Menu_MIDI_Seq_Load.checked);
  EXPECT_EQ(p().midi.AutoPlay, 1);
  EXPECT_EQ(p().midi.AutoSend, 1);
  EXPECT_EQ(p().shell.Soundcheck, 0);
  EXPECT_EQ(p().shell.SoundcheckNote, 24);
  // 80 is the default for a missing key. A key that is present but empty reads as 0 instead, as
  // the table of ranges further down shows.
  EXPECT_EQ(p().shell.SoundcheckVelocity, 80);
  for (int v : {p().shell.FileDialogLeft, p().shell.FileDialogTop, p().PatchLeft, p().PatchTop,
                p().seq.SequencerLeft, p().seq.SequencerTop})
    EXPECT_EQ(v, 0);
  // Without a stored folder the current one is used, so the file dialogs have a place to start
  // from.
  EXPECT_EQ(p().shell.ToneDir, p().fs().currentDir());
  EXPECT_EQ(p().shell.SequenceDir, p().fs().currentDir());
  EXPECT_FALSE(w().Menu_File_Trenn_1.visible);
  EXPECT_FALSE(w().Menu_File_Seq_Trenn_1.visible);
  for (auto& m : w().Menu_File_Recent) EXPECT_FALSE(m.visible);
  for (auto& m : w().Menu_File_Seq_Recent) EXPECT_FALSE(m.visible);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(SettingsTest, SaveThenLoadRestoresEveryValue) {
  // The files must really exist, because loading drops recent entries whose file is gone.
  const std::string t1 = file("Bright Strings.syx"), t2 = file("BASS.SYX"), s1 = file("Groove.seq");
  std::filesystem::create_directories(tmp.file("Tones"));
  // The folder needs a file in it: a stored start folder without files is replaced by the current
  // folder on loading.
  writeText(tmp.file("Tones/a.syx"), "x");
  w().left = 12;
  w().top = 34;
  w().width = 600;
  w().height = 480;
  w().windowState = 0;
  w().Menu_Windows_SavePos.checked = true;
  w().Menu_MIDI_Seq_Load.checked = true;
  p().shell.FileDialogLeft = 150;  // twips: 10 pixels at 96 ppi
  p().shell.FileDialogTop = 300;
  p().PatchLeft = 450;
  p().PatchTop = 600;
  p().seq.SequencerLeft = 750;
  p().seq.SequencerTop = 900;
  p().midi.AutoPlay = 0;
  p().midi.AutoSend = 0;
  p().shell.Soundcheck = 1;
  p().shell.SoundcheckNote = 60;
  p().shell.SoundcheckVelocity = 127;
  p().shell.RecentTones = {t1, t2, "", ""};
  p().shell.RecentSequences = {s1, "", "", ""};
  // Set without a slash at the end, and written with one. SequenceDir below already has its slash
  // and does not get a second one.
  p().shell.ToneDir = tmp.file("Tones");
  p().shell.SequenceDir = tmp.path() + "/";
  // For this synthesizer MidiChannel is stored under "Control Channel", while "Channel" is written
  // as "[Not used]"; channels A and B have keys of their own.
  p().midi.SynthType = "Roland MKS-70";
  p().midi.MidiChannel = 3;
  p().midi.ChannelA = 4;
  p().midi.ChannelB = 5;
  p().shell.AudioSystem = "alsa";
  p().shell.AudioDevice = "hw:USB Audio,0";
  SaveSettings(p());

  // Every key, in its fixed order.
  const std::string d = tmp.path();
  // The list is compared whole, so a key that is added, dropped or moved in SaveSettings must be
  // changed here too. Positions are divided by 15 twips per pixel: 450 gives 30 and 900 gives 60.
  // Empty recent slots are written as empty values, so a slot emptied since the last save does not
  // keep its old path in the file.
  EXPECT_EQ(keyLines(readText(ini())),
            (std::vector<std::string>{
                "[Main Window]Left=12", "[Main Window]Top=34", "[Main Window]Width=600", "[Main Window]Height=480",
                "[Main Window]State=0", "[Main Window]Zoom=100", "[MIDI]Autoplay=0", "[MIDI]Autosend=0", "[MIDI]Sequence Preload=1",
                "[MIDI]Soundcheck=1", "[MIDI]Soundcheck Note=60", "[MIDI]Soundcheck Velocity=127",
                "[MIDI]Synthesizer=Roland MKS-70", "[MIDI]Channel=[Not used]", "[MIDI]Control Channel=3",
                "[MIDI]Channel_A=4", "[MIDI]Channel_B=5", "[Windows]File Dialog Left=10",
                "[Windows]File Dialog Top=20", "[Windows]Patch Left=30", "[Windows]Patch Top=40",
                "[Windows]Save Positions=1", "[Windows]Sequencer Left=50", "[Windows]Sequencer Top=60",
                "[Recent Files]Tones=" + d + "/Tones/", "[Recent Files]Sequences=" + d + "/",
                "[Recent Files]Tone1=" + t1, "[Recent Files]Tone2=" + t2, "[Recent Files]Tone3=",
                "[Recent Files]Tone4=", "[Recent Files]Sequence1=" + s1, "[Recent Files]Sequence2=",
                "[Recent Files]Sequence3=", "[Recent Files]Sequence4=", "[Audio]System=alsa",
                "[Audio]Device=hw:USB Audio,0", "[Generate]Amount=20", "[Generate]Lock=", "[Generate]Whole="}));

  // A second program on the same host shares the file system and the config folder but none of the
  // first one's state, so what it shows after loading came from the file or the defaults.
  Program again(host);
  again.main = std::make_unique<MainWindow>(again);
  SettingsPath(again);
  LoadSettings(again);
  MainFrame& w2 = *again.main;
  EXPECT_EQ((std::vector<int>{w2.left, w2.top, w2.width, w2.height, w2.windowState}),
            (std::vector<int>{12, 34, 600, 480, 0}));
  EXPECT_TRUE(w2.Menu_Windows_SavePos.checked);
  EXPECT_TRUE(w2.Menu_MIDI_Seq_Load.checked);
  EXPECT_EQ((std::vector<int>{again.shell.FileDialogLeft, again.shell.FileDialogTop, again.PatchLeft,
                              again.PatchTop, again.seq.SequencerLeft, again.seq.SequencerTop}),
            (std::vector<int>{150, 300, 450, 600, 750, 900}));
  EXPECT_EQ(again.midi.AutoPlay, 0);
  EXPECT_EQ(again.midi.AutoSend, 0);
  EXPECT_EQ(again.shell.Soundcheck, 1);
  EXPECT_EQ(again.shell.SoundcheckNote, 60);
  EXPECT_EQ(again.shell.SoundcheckVelocity, 127);
  // Paths keep their case: they are needed to open the files.
  EXPECT_EQ(again.shell.RecentTones, (std::array<std::string, 4>{t1, t2, "", ""}));
  EXPECT_EQ(again.shell.RecentSequences, (std::array<std::string, 4>{s1, "", "", ""}));
  EXPECT_EQ(again.shell.ToneDir, d + "/Tones/");
  // The digit after the ampersand is the slot number, so it stays with the slot even when other
  // slots are hidden.
  EXPECT_EQ(menuCaptions(w2.Menu_File_Recent),
            (std::vector<std::string>{"&1 " + t1, "&2 " + t2, "<hidden>", "<hidden>"}));
  EXPECT_TRUE(w2.Menu_File_Trenn_1.visible);
  EXPECT_EQ(menuCaptions(w2.Menu_File_Seq_Recent),
            (std::vector<std::string>{"&1 " + s1, "<hidden>", "<hidden>", "<hidden>"}));
  EXPECT_TRUE(w2.Menu_File_Seq_Trenn_1.visible);
  EXPECT_EQ(again.shell.AudioSystem, "alsa");
  EXPECT_EQ(again.shell.AudioDevice, "hw:USB Audio,0");
}

// The built-in JX-8P's audio output: a system the program does not know counts as automatic,
// and the automatic system always takes the default device (a device belongs to its system).
TEST_F(SettingsTest, AudioOutputIsReadAsAChoiceThatExists) {
  struct Case {
    std::string lines;
    std::string system, device;
  };
  // The system's name is trimmed and put in lower case: "JACK" reads as "jack". An unknown system
  // becomes the empty text that means automatic, and its device is dropped with it, so "/dev/dsp"
  // does not survive "oss". "System default" as a device also reads as empty.
  for (const Case& c : std::vector<Case>{
           {"", "", ""},
           {"System=JACK\nDevice=system\n", "jack", "system"},
           {"System= pulse \n", "pulse", ""},
           {"System=alsa\nDevice=System default\n", "alsa", ""},
           {"System=oss\nDevice=/dev/dsp\n", "", ""},
           {"System=auto\nDevice=hw:0,0\n", "", ""},
           {"System=\nDevice=hw:0,0\n", "", ""},
       }) {
    writeText(ini(), "[Audio]\n" + c.lines);
    // Neither value may survive the load, not even in the first case, where both keys are missing.
    p().shell.AudioSystem = "stale";
    p().shell.AudioDevice = "stale";
    LoadSettings(p());
    EXPECT_EQ(p().shell.AudioSystem, c.system) << c.lines;
    EXPECT_EQ(p().shell.AudioDevice, c.device) << c.lines;
  }
  // The defaults are written as words a person can read and change.
  p().shell.AudioSystem.clear();
  p().shell.AudioDevice.clear();
  // Empty texts go out as "auto" and "System default", and the cases above show that both of these
  // read back as empty.
  WriteAudioSettings(p(), p().shell.AudioSystem, p().shell.AudioDevice);
  EXPECT_EQ(ReadSetting(p(), "Audio", "System", ""), "auto");
  EXPECT_EQ(ReadSetting(p(), "Audio", "Device", ""), "System default");
}

TEST_F(SettingsTest, StoredTextsReadAsTheProgramUsesThem) {
  struct Case {
    std::string stored;
    int soundcheck, autoPlay, note;
  };
  // The check note is always one of the dialog's five Cs.
  for (const Case& c : std::vector<Case>{{"0", 0, 0, 24}, {"1", 1, 1, 24}, {"2", 1, 0, 24}, {"[Not used]", 1, 0, 24}}) {
    // The same text goes into three keys that read it differently. For the check, each text here
    // but "0" means on; AutoPlay takes "1" alone as on, so "2" gives 1 for the check and 0 for
    // AutoPlay. As a note, all four texts end at the lowest C, 24.
    writeText(ini(), "[MIDI]\nSoundcheck=" + c.stored + "\nAutoplay=" + c.stored + "\nSoundcheck Note=" +
                         c.stored + "\n");
    LoadSettings(p());
    EXPECT_EQ(p().shell.Soundcheck, c.soundcheck) << c.stored;
    EXPECT_EQ(p().midi.AutoPlay, c.autoPlay) << c.stored;
    EXPECT_EQ(p().shell.SoundcheckNote, c.note) << c.stored;
  }
}

// Every number is taken into its range as it is read, whatever the file holds: what the program
// then shows (the dialog's note and velocity, the window) is what it uses.
TEST_F(SettingsTest, EveryNumberIsReadIntoItsRange) {
  // The screen's size is the upper limit for the window's width and height, so the expected 1280
  // and 720 below depend on these two lines.
  host.screenW = 1280;
  host.screenH = 720;
  struct Case {
    std::string section, key, stored;
    int want;
  };
  // Values out of range are handled in two ways. Notes, velocities and positions go to the nearest
  // allowed value: 300 becomes 127, and 55 becomes 60, which is 5 away, while 48 is 7 away. A
  // window state, a channel or a size that is too small gets a fixed value instead: channel 17
  // gives 1, not 16, and height 49 gives 508. Fractions are rounded, so 99.5 gives 100 and 16.4
  // gives 16.
  const std::vector<Case> cases{
      {"MIDI", "Soundcheck Note", "999", 72},  // C4, as the dialog shows it
      {"MIDI", "Soundcheck Note", "-5", 24},
      {"MIDI", "Soundcheck Note", "48", 48},
      {"MIDI", "Soundcheck Note", "55", 60},  // the nearest C
      {"MIDI", "Soundcheck Note", "1e9", 72},
      {"MIDI", "Soundcheck Velocity", "300", 127},
      {"MIDI", "Soundcheck Velocity", "1e9", 127},
      {"MIDI", "Soundcheck Velocity", "-1", 0},
      {"MIDI", "Soundcheck Velocity", "99.5", 100},
      {"MIDI", "Soundcheck Velocity", "", 0},
      {"Main Window", "Height", "99999", 720},  // never taller than the screen
      {"Main Window", "Width", "5000", 1280},
      {"Main Window", "Width", "1280", 1280},
      {"Main Window", "Height", "49", 508},
      {"Main Window", "Left", "99999999", 32767},  // the renderer brings it onto a screen
      {"Main Window", "Top", "-99999999", -32767},
      {"Main Window", "State", "7", 0},
      {"Main Window", "State", "-1", 0},
      {"Main Window", "State", "2", 2},
      {"MIDI", "Channel", "17", 1},
      {"MIDI", "Channel", "16.4", 16},
      {"MIDI", "Channel_B", "0", 1},
      {"Windows", "Patch Left", "1e12", 32767},
  };
  for (const Case& c : cases) {
    // Each case leaves just this one key in the file. ReadSettingInt finds the new text at once,
    // with no load in between.
    writeText(ini(), "[" + c.section + "]\n" + c.key + "=" + c.stored + "\n");
    EXPECT_EQ(ReadSettingInt(p(), c.section, c.key), c.want) << c.key << "=" << c.stored;
  }
  // Every key of the table: a missing key gives its default, which is within its range too.
  std::filesystem::remove(ini());
  // Walks the program's own table, so a key added there is checked without a change here. The null
  // text stands for a key that is missing from the file and has to give the same result as reading
  // it.
  for (const SettingRange& r : SettingRanges()) {
    const int v = ReadSettingInt(p(), r.section, r.key);
    EXPECT_EQ(v, SettingInRange(p(), r, nullptr)) << r.key;
    EXPECT_GE(v, r.min) << r.key;
    EXPECT_LE(v, r.max) << r.key;
  }
  // The default size is the screen's on a screen smaller than it.
  host.screenH = 400;
  // The default height of 508 does not fit on a screen 400 pixels high, so the limit applies to
  // defaults as well as to stored values.
  EXPECT_EQ(ReadSettingInt(p(), "Main Window", "Height"), 400);
}

TEST_F(SettingsTest, LoadingTakesTheValuesInTheirRanges) {
  host.screenW = 1024;
  host.screenH = 768;
  // Starts as maximized, so that the 0 expected below can only come from the rejected State=7.
  w().windowState = 2;
  // Good and bad values are mixed on purpose: Top and Width are kept as stored, while their
  // neighbours are brought into range. Autosend comes last, to show that the bad values before it
  // did not end the load.
  writeText(ini(), "[Main Window]\nZoom=100\nLeft=99999999\nTop=7\nWidth=541\nHeight=99999\nState=7\n"
                   "[MIDI]\nSoundcheck Note=999\nSoundcheck Velocity=300\nAutosend=0\n");
  LoadSettings(p());
  EXPECT_EQ(w().left, 32767);
  EXPECT_EQ(w().top, 7);
  EXPECT_EQ(w().width, 541);
  EXPECT_EQ(w().height, 768);
  EXPECT_EQ(w().windowState, 0);
  EXPECT_EQ(p().shell.SoundcheckNote, 72);
  EXPECT_EQ(p().shell.SoundcheckVelocity, 127);
  EXPECT_EQ(p().midi.AutoSend, 0);  // loading goes on after any value
}

TEST_F(SettingsTest, AStoredSizeThatLeavesNoWindowGivesTheDefault) {
  struct Case {
    std::string width, height;
    int wantWidth, wantHeight;
  };
  // The smallest size taken is 100 by 50; anything below it gives the default, not the minimum.
  // Width and height are judged separately, so "-5" with "300" gives 528 by 300. Text that is no
  // number reads as 0 and so falls under the same rule.
  for (const Case& c : std::vector<Case>{{"0", "0", 528, 456},
                                         {"-5", "300", 528, 300},
                                         {"640", "-32768", 640, 456},
                                         {"99", "49", 528, 456},
                                         {"100", "50", 100, 50},
                                         {"\x01\xff", "garbage", 528, 456}}) {
    // Neither the default nor any expected size, so a value the load failed to set would show.
    w().width = w().height = 400;
    writeText(ini(), "[Main Window]\nZoom=100\nWidth=" + c.width + "\nHeight=" + c.height + "\n");
    LoadSettings(p());
    EXPECT_EQ(w().width, c.wantWidth) << c.width << " x " << c.height;
    EXPECT_EQ(w().height, c.wantHeight) << c.width << " x " << c.height;
  }
}

TEST_F(SettingsTest, PositionsAreStoredInPixelsAndKeptInTwips) {
  host.ppi = 120;  // 12 twips per pixel
  // Pixels are multiplied by 12 before any rounding: 2.5 gives 30 twips, where rounding first
  // would give 24 or 36. Negative positions are kept, and "[Not used]" reads as 0.
  writeText(ini(), "[Windows]\nSave Positions=1\nFile Dialog Left=100\nFile Dialog Top=25\nPatch Left=0\n"
                   "Patch Top=[Not used]\nSequencer Left=-10\nSequencer Top=2.5\n");
  LoadSettings(p());
  EXPECT_EQ((std::vector<int>{p().shell.FileDialogLeft, p().shell.FileDialogTop, p().PatchLeft,
                              p().PatchTop, p().seq.SequencerLeft, p().seq.SequencerTop}),
            (std::vector<int>{1200, 300, 0, 0, -120, 30}));
  // 246 / 12 = 20.5, which is stored as 21. A position that is not on a whole pixel can therefore
  // shift a little over a save and a load.
  p().PatchLeft = 246;  // 20.5 pixels, rounded
  SaveSettings(p());
  const std::string text = readText(ini());
  EXPECT_NE(text.find("File Dialog Left=100\n"), std::string::npos);
  EXPECT_NE(text.find("Patch Left=21\n"), std::string::npos);
  EXPECT_NE(text.find("Sequencer Top=3\n"), std::string::npos);  // 30 twips = 2.5 pixels, rounded
}

TEST_F(SettingsTest, PositionsAreWrittenButNotReadWhileSavePositionsIsOff) {
  // The stored 100 would be 1500 twips. With the option off the load leaves PatchLeft at 0, but
  // the save still writes the current position: 300 twips / 15 = 20 pixels.
  writeText(ini(), "[Windows]\nSave Positions=0\nPatch Left=100\n");
  LoadSettings(p());
  EXPECT_FALSE(w().Menu_Windows_SavePos.checked);
  EXPECT_EQ(p().PatchLeft, 0);
  p().PatchLeft = 300;
  SaveSettings(p());
  EXPECT_NE(readText(ini()).find("Patch Left=20\n"), std::string::npos);
  EXPECT_NE(readText(ini()).find("Save Positions=0\n"), std::string::npos);
}

TEST_F(SettingsTest, AMaximizedWindowKeepsItsLastNormalSize) {
  // Stands for the size saved while the window was last normal. With windowState 2 the save writes
  // the state but leaves Width and Height in the file alone, so 1900 by 1000 is never stored and
  // the window can later return to 700 by 500.
  writeText(ini(), "[Main Window]\nWidth=700\nHeight=500\n");
  w().windowState = 2;
  w().width = 1900;
  w().height = 1000;
  SaveSettings(p());
  const std::string text = readText(ini());
  EXPECT_NE(text.find("Width=700\n"), std::string::npos);
  EXPECT_NE(text.find("Height=500\n"), std::string::npos);
  EXPECT_NE(text.find("State=2\n"), std::string::npos);
  Program again(host);
  again.main = std::make_unique<MainWindow>(again);
  LoadSettings(again);
  EXPECT_EQ(again.main->windowState, 2);
  EXPECT_EQ(again.main->width, 700);
}

TEST_F(SettingsTest, MidiKeysAsTheSetupDialogWritesThem) {
  struct Case {
    std::string synth;
    std::vector<std::string> lines;
  };
  // MidiChannel is 9 in each case and lands under a different key depending on the synthesizer.
  // The keys that do not apply are written as "[Not used]" instead of being left out. A name the
  // program does not know stores the name alone.
  const std::vector<Case> cases{
      {"Roland JX-8P",
       {"[MIDI]Synthesizer=Roland JX-8P", "[MIDI]Channel=9", "[MIDI]Control Channel=[Not used]",
        "[MIDI]Channel_A=[Not used]", "[MIDI]Channel_B=[Not used]"}},
      {"Roland MKS-70",
       {"[MIDI]Synthesizer=Roland MKS-70", "[MIDI]Channel=[Not used]", "[MIDI]Control Channel=9",
        "[MIDI]Channel_A=2", "[MIDI]Channel_B=3"}},
      {"Something Else", {"[MIDI]Synthesizer=Something Else"}},
  };
  for (const Case& c : cases) {
    // The writes change single keys and leave the others in place, so without this the keys of the
    // case before would still be in the file and in the comparison.
    std::filesystem::remove(ini());
    p().midi.SynthType = c.synth;
    p().midi.MidiChannel = 9;
    p().midi.ChannelA = 2;
    p().midi.ChannelB = 3;
    WriteMidiSettings(p());
    EXPECT_EQ(keyLines(readText(ini())), c.lines) << c.synth;
  }
}

TEST_F(SettingsTest, AStartFolderWithoutFilesFallsBackToTheCurrentFolder) {
  std::filesystem::create_directories(tmp.file("empty"));
  std::filesystem::create_directories(tmp.file("full"));
  writeText(tmp.file("full/x.seq"), "x");
  // One stored folder is empty and the other holds a file, so a single load shows both outcomes
  // and that the two folders are decided separately.
  writeText(ini(), "[Recent Files]\nTones=" + tmp.file("empty") + "/\nSequences=" + tmp.file("full") + "/\n");
  LoadSettings(p());
  EXPECT_EQ(p().shell.ToneDir, p().fs().currentDir());
  EXPECT_EQ(p().shell.SequenceDir, tmp.file("full") + "/");
  // A folder that does not exist is treated like an empty one: no message, just the current
  // folder.
  writeText(ini(), "[Recent Files]\nTones=/no/such/folder/\n");
  LoadSettings(p());
  EXPECT_EQ(p().shell.ToneDir, p().fs().currentDir());
}

// ---- a settings file that cannot be written ---------------------------------------------------

// The user hears of it once, at the first refused write, with the path and the reason; the rest
// of the session's writes fail without another word.
TEST_F(SettingsTest, AWriteTheFileSystemRefusesIsReportedOnceWithThePathAndTheReason) {
  struct Case {
    int error;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{{70, "Error 70: Permission denied"}, {61, "Error 61: Disk full"}}) {
    auto mem = std::make_unique<platform::MemoryFileSystem>();
    // Taken before the move below. The host then owns the object, but its address does not change,
    // so the reference stays good for as long as the host keeps this file system.
    platform::MemoryFileSystem& fs = *mem;
    // The folder exists, so the error set on the next line, and not a missing folder, is what
    // stops the write.
    fs.addDir(host.configDir);
    fs.writeErrors[ini()] = c.error;
    host.setFileSystem(std::move(mem));
    // A new program for each error: whether the failure has been reported is kept with the
    // program's settings file, and a program that had already told the user would show no second
    // box.
    Program prog(host);
    prog.main = std::make_unique<MainWindow>(prog);
    SettingsPath(prog);

    host.boxes.clear();
    host.expectBox(MsgAnswer::OK);
    prog.midi.SynthType = "Roland JX-8P";
    WriteMidiSettings(prog);  // MIDI Setup's OK: the first write
    SaveSettings(prog);       // the shut-down: nothing more is said
    SaveSettings(prog);
    ASSERT_EQ(host.boxes.size(), 1u) << c.reason;
    EXPECT_EQ(host.boxes[0].text, SettingsWriteFailureText(ini(), platform::FileSystem::error(c.error)));
    EXPECT_NE(host.boxes[0].text.find(ini()), std::string::npos);
    EXPECT_NE(host.boxes[0].text.find(c.reason), std::string::npos) << host.boxes[0].text;
    EXPECT_EQ(host.boxes[0].icon, platform::MsgIcon::Exclamation);
    // The refused writes leave no file behind, not even an empty one.
    EXPECT_FALSE(fs.files.count(ini()));
  }
}

TEST_F(SettingsTest, ValuesThatCannotBeStoredAndWritesThatWorkSayNothing) {
  // The refusal shows in the return value alone. It must not set writeFailed, or the user would be
  // told of a disk problem that does not exist.
  EXPECT_FALSE(WriteSetting(p(), "MIDI", "Autoplay", "a\nb"));  // refused by the program, not the disk
  SaveSettings(p());
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_FALSE(p().settingsFile.writeFailed);
}

// On the real file system: a settings folder that is a file (this works for root too), and a
// folder the user may not write (run as another user when the tests run as root).
TEST_F(SettingsTest, ARealSettingsFileThatCannotBeWrittenIsReported) {
  // The config folder's path names an ordinary file, so nothing can be created below it, whatever
  // rights the user has.
  writeText(tmp.file("blocked"), "a file where the settings folder should be");
  host.configDir = tmp.file("blocked");
  Program under(host);
  under.main = std::make_unique<MainWindow>(under);
  SettingsPath(under);
  host.expectBox(MsgAnswer::OK);
  SaveSettings(under);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_NE(host.boxes[0].text.find(tmp.file("blocked") + "/ZEPHYRA.INI"), std::string::npos) << host.boxes[0].text;
  EXPECT_NE(host.boxes[0].text.find("Error 75: "), std::string::npos) << host.boxes[0].text;

  std::filesystem::create_directories(tmp.file("readonly"));
  writeText(tmp.file("readonly/ZEPHYRA.INI"), "[MIDI]\nAutoplay=1\n");
  // Others may enter the folder and read it but not create or replace anything in it. The owner
  // keeps all rights.
  std::filesystem::permissions(tmp.file("readonly"), std::filesystem::perms::owner_all |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::group_exec |
                                                         std::filesystem::perms::others_read |
                                                         std::filesystem::perms::others_exec);
  // Without the right to pass through the temporary folder, the other user could not even reach
  // the settings file, and the failure would not be the one under test.
  std::filesystem::permissions(tmp.path(), std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  std::filesystem::permissions(tmp.file("readonly/ZEPHYRA.INI"), std::filesystem::perms::owner_read |
                                                                     std::filesystem::perms::group_read |
                                                                     std::filesystem::perms::others_read);
  host.configDir = tmp.file("readonly");
  // The box from the first half would otherwise be counted in the check inside the lambda.
  host.boxes.clear();
  // The outcome comes back as a number: 1 means that there was not exactly one box, 2 that its
  // text lacks the expected reason, and 0 that all is well.
  const int result = AsOtherUser([&] {
    Program other(host);
    other.main = std::make_unique<MainWindow>(other);
    SettingsPath(other);
    host.expectBox(MsgAnswer::OK);
    SaveSettings(other);
    if (host.boxes.size() != 1) return 1;
    return host.boxes[0].text.find("Error 70: Permission denied") != std::string::npos ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  // The failed save has to leave the old settings whole, neither cut short nor emptied.
  EXPECT_EQ(readText(tmp.file("readonly/ZEPHYRA.INI")), "[MIDI]\nAutoplay=1\n");
}

// ---- recent files ---------------------------------------------------------------------------

TEST_F(SettingsTest, RecentListShifts) {
  // "a.syx" and "A.syx" have to be two files, so this needs a file system that tells case apart.
  const std::string A = file("a.syx"), B = file("b.syx"), C = file("c.syx"), D = file("d.syx"),
                    Q = file("q.syx"), upperA = file("A.syx");
  struct Case {
    std::array<std::string, 4> before;
    std::string added;
    std::array<std::string, 4> after;
  };
  // An added path goes to the top and the entries above its old place move down by one, while
  // those below stay: adding C to A, B, C, D gives C, A, B, D. A new path moves all of them and
  // the fourth drops out. A path that is empty, relative or holds control characters leaves the
  // list as it was.
  const std::vector<Case> cases{
      {{A, "", "", ""}, Q, {Q, A, "", ""}},
      {{A, B, C, D}, D, {D, A, B, C}},       // entry 4 moves to the top
      {{A, B, C, D}, A, {A, B, C, D}},       // entry 1 again: nothing changes
      {{A, B, C, D}, B, {B, A, C, D}},
      {{A, B, C, D}, C, {C, A, B, D}},
      {{A, B, C, D}, Q, {Q, A, B, C}},
      {{A, "", C, ""}, Q, {Q, A, "", C}},    // gaps stay; only the shift moves them
      {{A, "", C, ""}, "", {A, "", C, ""}},
      {{A, B, "", ""}, "  " + B + "  ", {B, A, "", ""}},  // trimmed
      {{A, B, "", ""}, upperA, {upperA, A, B, ""}},       // another file: names differ in case
      {{A, B, "", ""}, tmp.file("new\nline.syx"), {A, B, "", ""}},  // cannot be stored
      {{A, B, "", ""}, tmp.file("esc\x1b[31m.syx"), {A, B, "", ""}},  // control characters
      {{A, B, "", ""}, "b.syx", {A, B, "", ""}},                     // relative: another folder's
  };
  for (const Case& c : cases) {
    // Both lists start from the same state and must end the same, so a change to the rules has to
    // cover tones and sequences alike.
    p().shell.RecentTones = c.before;
    AddRecentTone(p(), c.added);
    EXPECT_EQ(p().shell.RecentTones, c.after) << "adding " << c.added;
    p().shell.RecentSequences = c.before;
    AddRecentSequence(p(), c.added);
    EXPECT_EQ(p().shell.RecentSequences, c.after) << "adding " << c.added;
  }
}

TEST_F(SettingsTest, LongRecentPathsSurviveARestart) {
  // Folder and file name together come to more than 240 characters, and the temporary folder's
  // path is added to that. The path must come through the list, the file and the menu caption
  // without being shortened.
  const std::string folder = "Roland JX-8P Tones " + std::string(100, 'd');
  const std::string tone = file(folder + "/Strings and Pads " + std::string(100, 't') + ".syx");
  const std::string seq = file(folder + "/Slow Arpeggio " + std::string(100, 's') + ".seq");
  AddRecentTone(p(), tone);
  AddRecentSequence(p(), seq);
  SaveSettings(p());

  Program again(host);
  again.main = std::make_unique<MainWindow>(again);
  SettingsPath(again);
  LoadSettings(again);
  EXPECT_EQ(again.shell.RecentTones, (std::array<std::string, 4>{tone, "", "", ""}));
  EXPECT_EQ(again.shell.RecentSequences, (std::array<std::string, 4>{seq, "", "", ""}));
  EXPECT_EQ(menuCaptions(again.main->Menu_File_Recent),
            (std::vector<std::string>{"&1 " + tone, "<hidden>", "<hidden>", "<hidden>"}));
  EXPECT_EQ(menuCaptions(again.main->Menu_File_Seq_Recent),
            (std::vector<std::string>{"&1 " + seq, "<hidden>", "<hidden>", "<hidden>"}));
}

TEST_F(SettingsTest, EntriesNamingMissingFilesAreDroppedAndTheMenuFollows) {
  const std::string A = file("a.syx"), C = file("c.syx");
  // Slots 2 and 4 name a missing file and a folder. Loading empties them but does not close the
  // gaps, so C stays third and keeps "&3" in the menu.
  writeText(ini(), "[Recent Files]\nTone1=" + A + "\nTone2=" + tmp.file("gone.syx") + "\nTone3=" + C +
                       "\nTone4=" + tmp.path() + "\nSequence1=" + tmp.file("gone.seq") + "\n");
  LoadSettings(p());
  EXPECT_EQ(p().shell.RecentTones, (std::array<std::string, 4>{A, "", C, ""}));  // a folder is no file
  EXPECT_EQ(menuCaptions(w().Menu_File_Recent),
            (std::vector<std::string>{"&1 " + A, "<hidden>", "&3 " + C, "<hidden>"}));
  // The separator line shows as soon as one entry of its list does. The sequence list had just a
  // missing file, so its separator stays hidden.
  EXPECT_TRUE(w().Menu_File_Trenn_1.visible);
  EXPECT_FALSE(w().Menu_File_Seq_Trenn_1.visible);

  // A disappears after the load, while it is still in the list. Adding Q shifts the list to Q, A,
  // empty, C, and the menu, built anew, looks at the disk again: A's slot is hidden and C shows as
  // "&4".
  std::filesystem::remove(A);
  const std::string Q = file("q.syx");
  AddRecentTone(p(), Q);
  EXPECT_EQ(menuCaptions(w().Menu_File_Recent),
            (std::vector<std::string>{"&1 " + Q, "<hidden>", "<hidden>", "&4 " + C}));
}

// ---- path helpers -----------------------------------------------------------------------------

TEST_F(SettingsTest, FileExistsAndAddBackslash) {
  const std::string f = file("tone.syx");
  EXPECT_TRUE(FileExists(p().fs(), f));
  // A slash at the end does not matter for a file, yet a folder, as on the next line, does not
  // count as one.
  EXPECT_TRUE(FileExists(p().fs(), f + "/"));
  EXPECT_FALSE(FileExists(p().fs(), tmp.path()));
  EXPECT_FALSE(FileExists(p().fs(), ""));
  EXPECT_FALSE(FileExists(p().fs(), tmp.file("TONE.SYX")));  // the file system tells case apart
  // Root may read a file whatever its permissions say, so the check makes sense for other users
  // only. A file that may not be read counts as not there.
  if (::geteuid() != 0) {
    std::filesystem::permissions(f, std::filesystem::perms::none);
    EXPECT_FALSE(FileExists(p().fs(), f));
  }
  EXPECT_EQ(AddBackslash(" /home/ann "), "/home/ann/");
  EXPECT_EQ(AddBackslash("/home/ann/"), "/home/ann/");
  // A path that already ends in a slash is left alone, so the root folder does not become "//".
  EXPECT_EQ(AddBackslash("/"), "/");
  EXPECT_GE(WindowsVersion(), 3.95);
}

// ---- the "&Windows" menu ----------------------------------------------------------------------

TEST_F(SettingsTest, SavePositionsToggles) {
  Menu_Windows_SavePos_Click(p());
  EXPECT_TRUE(w().Menu_Windows_SavePos.checked);
  Menu_Windows_SavePos_Click(p());
  EXPECT_FALSE(w().Menu_Windows_SavePos.checked);
}

TEST_F(SettingsTest, ResetGivesTheDefaultSizeForTheScreen) {
  struct Case {
    int ppi, screenHeight, width, height;
  };
  // The panel at 100 %, exactly; on a screen too low for it, the zoom that fits (87 %).
  for (const Case& c : std::vector<Case>{{96, 768, 528, 456}, {120, 480, 528, 456}, {96, 456, 528, 456},
                                         {96, 400, 459, 397}}) {
    host.ppi = p().shell.ScreenPpi = c.ppi;
    host.screenH = c.screenHeight;
    // The values from here on all differ from what the reset gives, so what it touches and what it
    // leaves alone can be told apart.
    w().left = 33;
    w().top = 44;
    w().windowState = 2;
    w().width = w().height = 1;
    w().ZoomChoice = 200;
    p().shell.FileDialogLeft = p().shell.FileDialogTop = p().PatchLeft = 7;
    p().PatchTop = p().seq.SequencerLeft = p().seq.SequencerTop = 7;
    w().Menu_Windows_SavePos.checked = true;
    host.expectBox(MsgAnswer::Yes, "Do you really want to RESET the window settings?");
    Menu_Windows_Reset_Click(p());
    EXPECT_EQ(w().width, c.width) << c.ppi << " ppi, " << c.screenHeight;
    EXPECT_EQ(w().height, c.height) << c.ppi << " ppi, " << c.screenHeight;
    EXPECT_EQ(w().windowState, 0);
    // The choice goes back to 100 even in the last case, where the window is sized at 87 % to fit
    // the screen.
    EXPECT_EQ(w().ZoomChoice, 100);
    EXPECT_TRUE(w().Menu_Windows_Zoom_Percent[0].checked);
    EXPECT_FALSE(w().Menu_Windows_Zoom_Percent[3].checked);
    // The main window stays where it is, and the Save Positions option keeps its state. Only the
    // other windows' positions go back to 0.
    EXPECT_EQ(w().left, 33);
    EXPECT_EQ(w().top, 44);
    EXPECT_TRUE(w().Menu_Windows_SavePos.checked);
    for (int v : {p().shell.FileDialogLeft, p().shell.FileDialogTop, p().PatchLeft, p().PatchTop,
                  p().seq.SequencerLeft, p().seq.SequencerTop})
      EXPECT_EQ(v, 0);
  }
  EXPECT_EQ(host.boxes.back().icon, platform::MsgIcon::Question);
  EXPECT_EQ(host.boxes.back().buttons, platform::MsgButtons::YesNo);
  // The reset changes memory only; had it written even a single key, the settings file would exist
  // by now.
  EXPECT_FALSE(std::filesystem::exists(ini()));  // nothing is written until shut-down
}

TEST_F(SettingsTest, ResetAnsweredNoChangesNothing) {
  w().width = 700;
  p().PatchLeft = 90;
  // The handler has to ask before it changes anything, as both values set above must survive the
  // answer No.
  host.expectBox(MsgAnswer::No, "Do you really want to RESET the window settings?");
  Menu_Windows_Reset_Click(p());
  EXPECT_EQ(w().width, 700);
  EXPECT_EQ(p().PatchLeft, 90);
}

}  // namespace
}  // namespace zephyra::test

namespace zephyra::test {
namespace {

// The start-up reads its some hundred keys from one reading of the settings file (a large file
// read once per key made the start take seconds).
TEST(SettingsReadOnce, TheStartUpReadsTheSettingsFileOnce) {
  // Uses a host of its own and not the fixture, because Startup has to do the whole job itself,
  // from finding the file to loading it.
  platform::HeadlessHost host;
  auto mem = std::make_unique<platform::MemoryFileSystem>();
  platform::MemoryFileSystem& fs = *mem;
  const std::string ini = "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n";
  // Placed beside the program, where the settings file is found ahead of the config folder.
  fs.addFile(host.programDir + "/ZEPHYRA.INI", Bytes(ini.begin(), ini.end()));
  // The file system must be in place before Startup runs, or its reads would not be counted in
  // fs.reads.
  host.setFileSystem(std::move(mem));
  Program p(host);
  ASSERT_TRUE(Startup(p));
  // The counter covers all reads of this file system, not just those of the settings file, hence a
  // small limit and not exactly one. One read for each key would go far beyond it.
  EXPECT_LE(fs.reads, 3) << "the settings file is read for each key";
  EXPECT_EQ(p.midi.MidiChannel, 1);
}

}  // namespace
}  // namespace zephyra::test
