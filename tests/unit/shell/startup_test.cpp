// Start-up, dialog mode, the main window's commands and shut-down.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialogs/midi_setup.h"
#include "dialogs/tone_menus.h"
#include "editor/editor.h"
#include "editor/editor_audition.h"
#include "midi/midi_in.h"
#include "midi/midi_out.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/shell_api.h"
#include "shell/startup.h"
#include "test_support.h"
#include "tone/tone_model.h"

namespace zephyra::test {
namespace {

using platform::MsgAnswer;
using Op = platform::LoopbackMidi::Op;

// Fixture for tests that drive a whole Program over the loopback MIDI device and a headless host.
// Tests that begin with start() get an ini naming the loopback devices and an empty MIDI log, so
// what they read from midi() afterwards was caused by their own steps.
class StartupTest : public ProgramTest {
 protected:
  std::string ini() const { return tmp.file("ZEPHYRA.INI"); }
  // Replaces the whole file, since the stream opens truncating. The text in extra follows the
  // Channel line, so plain key lines in it still belong to [MIDI].
  void writeIni(const std::string& extra = {}) {
    std::ofstream(ini()) << "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nChannel=1\n" << extra;
  }
  // A missing file gives an empty string, so a search in the result then finds nothing.
  std::string readIni() const {
    std::ifstream f(ini());
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // A failed ASSERT returns from this helper and not from the calling test, and it needs the void
  // return type.
  void start() {
    writeIni();
    ASSERT_TRUE(Startup(p()));
    midi().clear();
  }
  MainFrame& mw() { return *p().main; }
  Editor& ed() { return *p().editor; }
  // A changed tone, as a panel edit leaves it.
  void changeTone() {
    // The edit goes through the control's key handler instead of clearing ToneSaved directly. That
    // way it also sends MIDI, which the late-device test at the end counts on.
    ui::KeyEvent k;
    k.keyCode = ui::keys::Home;
    ed().VCF_Res.onKeyDown(k);
  }
};

TEST_F(StartupTest, AnUnsupportedFontSizeEndsTheProgramWithoutWritingSettings) {
  // Must be set before Startup, which accepts 96 and 120 and refuses this value.
  host.ppi = 144;
  host.expectBox(MsgAnswer::OK,
                 "Unsupported system font size: 144 ppi (pixel per inch).\r"
                 "Please set the font size to 'small fonts' (96 ppi) or 'large fonts (120 ppi).\r\r"
                 "For more information, see the manual page (man zephyra).");
  EXPECT_FALSE(Startup(p()));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].icon, platform::MsgIcon::Critical);
  EXPECT_EQ(host.boxes[0].buttons, platform::MsgButtons::OK);
  // The main window object exists even after the refused start, so it can be asked whether it was
  // shown.
  EXPECT_FALSE(host.headlessUi().isShown(mw()));
  EXPECT_FALSE(std::filesystem::exists(ini()));
  EXPECT_FALSE(std::filesystem::exists(host.configDir + "/ZEPHYRA.INI"));
  EXPECT_TRUE(midi().events.empty());
}

TEST_F(StartupTest, StartsAt96And120Ppi) {
  for (int ppi : {96, 120}) {
    host.ppi = ppi;
    // A fresh Program for each size keeps the second pass from inheriting the first one's state.
    // The host is shared, so the empty box list at the end of the loop body covers the earlier
    // pass as well.
    program = std::make_unique<Program>(host);
    start();
    EXPECT_EQ(p().shell.ScreenPpi, ppi);
    // 96 ppi is the base of the scale: 96 / 96 gives 1.0 and 120 / 96 gives 1.25.
    EXPECT_DOUBLE_EQ(p().shell.FontScale, ppi / 96.0);
    EXPECT_TRUE(host.headlessUi().isShown(mw()));
    EXPECT_TRUE(host.headlessUi().isShown(ed()));
    EXPECT_EQ(mw().caption, "Zephyra");
    EXPECT_TRUE(ed().Timer1->enabled());
    EXPECT_EQ(p().panel.SelectedControl, &ed().DCO1_Range);
    EXPECT_EQ(p().tone.ToneData[13], 56);  // a new tone
    EXPECT_EQ(p().tone.ToneData[20], 64);
    // A new tone counts as saved, which is why closing right after the start asks no question.
    EXPECT_TRUE(p().tone.ToneSaved);
    EXPECT_EQ(p().shell.ActiveDialog, "");
    EXPECT_EQ(p().tone.MksTone, "Tone A");
    EXPECT_TRUE(mw().Menu_Tone_Send_A.checked);
    EXPECT_FALSE(mw().Menu_Edit_Undo.enabled);
    for (ui::MenuItem* m : mw().menus) EXPECT_TRUE(m->enabled) << m->name;
    // The panel stands at its design positions; the name display shows its first text.
    EXPECT_EQ(ed().Tone_Name.text, "Zephyra");
    EXPECT_EQ(ed().DCO1_Tune_Knopf.top, 6);
    EXPECT_TRUE(host.boxes.empty());
  }
}

TEST_F(StartupTest, WithoutAnOutputDeviceTheMidiMenuAndSendAreDisabled) {
  // The device list has to be emptied before Startup, because the device check runs in there.
  midi().outNames.clear();
  writeIni();
  host.expectBox(MsgAnswer::OK, "No MIDI output device installed. MIDI functions disabled");
  ASSERT_TRUE(Startup(p()));
  EXPECT_FALSE(mw().Menu_MIDI.enabled);
  EXPECT_FALSE(mw().Menu_Tone_Send.enabled);
  // The Tone menu itself stays usable; just its Send entry goes with the missing output.
  EXPECT_TRUE(mw().Menu_Tone.enabled);
}

TEST_F(StartupTest, DialogModeDisablesTheWindowsAndTheWorkspaceClickSounds) {
  start();
  ui::Form dlg("Help", "Zephyra Help");
  // Focus makes this the selected control, the one that must be selected again once dialog mode
  // ends.
  ed().VCF_Res.setFocus();

  // Without a dialog a click on the workspace does nothing.
  mw().onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 600, 500});
  EXPECT_EQ(host.defaultSounds, 0);
  EXPECT_EQ(host.beeps, 0);

  OpenDialogMode(p(), dlg, "Help");
  EXPECT_EQ(p().shell.ActiveDialog, "Help");
  for (ui::MenuItem* m : mw().menus) EXPECT_FALSE(m->enabled) << m->name;
  EXPECT_FALSE(ed().enabled);
  EXPECT_TRUE(mw().hourglass);
  // The dialog that owns the mode keeps its normal pointer, while the main window behind it shows
  // the hourglass.
  EXPECT_FALSE(dlg.hourglass);
  EXPECT_FALSE(ed().Timer1->enabled());

  mw().onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 600, 500});
  EXPECT_EQ(host.defaultSounds, 1);
  EXPECT_EQ(host.beeps, 0);
  // With the default sound failing, the click still tries it first (count 1 to 2) and then falls
  // back on a beep (count 0 to 1).
  host.defaultSoundWorks = false;
  mw().onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 600, 500});
  EXPECT_EQ(host.defaultSounds, 2);
  EXPECT_EQ(host.beeps, 1);

  p().panel.SelectedControl = nullptr;  // a dialog may select its own elements meanwhile
  CloseDialogMode(p());
  EXPECT_EQ(p().shell.ActiveDialog, "");
  for (ui::MenuItem* m : mw().menus) EXPECT_TRUE(m->enabled) << m->name;
  EXPECT_TRUE(ed().enabled);
  EXPECT_FALSE(mw().hourglass);
  EXPECT_TRUE(ed().Timer1->enabled());
  // The selection was set to null above, so finding it here shows that closing restores it and
  // does not merely leave it alone.
  EXPECT_EQ(p().panel.SelectedControl, &ed().VCF_Res);
}

TEST_F(StartupTest, CloseMidiOutputSendsNotesOffAndClosesUntilClosed) {
  start();
  ui::KeyEvent k;
  k.keyCode = ui::keys::Up;
  ed().VCF_Res.onKeyDown(k);  // opens the output
  ASSERT_NE(p().midiOut.hMidiOut, -1);
  midi().clear();
  // Two closes in a row are made to fail, so the handler has to try a third time before the handle
  // may become -1. Hence the count of at least 3 below.
  midi().scriptResult(Op::OutClose, {65, 65});
  mw().Menu_MIDI_CloseOutput.onClick();
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  ASSERT_FALSE(midi().messages().empty());
  // 0xB0 is a controller message on MIDI channel 1, the channel set in the ini, and controller 123
  // is All Notes Off.
  EXPECT_EQ(midi().messages()[0], (Bytes{0xB0, 123, 0}));
  EXPECT_GE(midi().count(Op::OutClose), 3u);
}

TEST_F(StartupTest, OpeningTheFileMenuStopsAPlayingSequence) {
  start();
  p().seq.SeqCells[0] = 127;
  p().seq.SequenceSaved = false;
  ED_Seq_Start_MouseDown(p(), {});
  // The running flag, the timer and the step are set by hand after the button press, so the
  // playing state does not depend on timer ticks. Step 5 makes the reset to 0 visible.
  p().seq.SequencerRunning = true;
  mw().Seq_Tmr->setEnabled(true);
  p().seq.SeqStep = 5;
  // Sending a note opens the output, which gives the menu click something to close.
  MIDI_SendNote(p().midiOut, 60, 100);
  midi().clear();

  mw().Menu_File.onClick();
  EXPECT_FALSE(p().seq.SequencerRunning);
  EXPECT_FALSE(mw().Seq_Tmr->enabled());
  EXPECT_EQ(p().seq.SeqStep, 0);
  EXPECT_EQ(ed().ED_Seq_Start.picture, (ui::PictureRef{"Button_Up3D", -1}));
  EXPECT_EQ(ed().ED_Seq_Start_Pic.left, 3);
  // All Notes Off, then the close (which sends its own All Notes Off first).
  EXPECT_EQ(midi().messages(), (std::vector<Bytes>{{0xB0, 123, 0}, {0xB0, 123, 0}}));
  EXPECT_EQ(p().midiOut.hMidiOut, -1);

  // Not playing: opening the menu sends nothing.
  midi().clear();
  mw().Menu_File.onClick();
  // This looks at events and not just messages, so an open or close attempt would fail it too.
  EXPECT_TRUE(midi().events.empty());
}

TEST_F(StartupTest, MidiSetupStopsAPlayingSequenceWithoutClosingTheOutput) {
  start();
  MIDI_SendNote(p().midiOut, 60, 100);  // the output is open
  p().seq.SequencerRunning = true;
  mw().Seq_Tmr->setEnabled(true);
  // Another dialog holds dialog mode: the setup dialog does not open, the sequence stops.
  ui::Form help("Help", "Zephyra Help");
  OpenDialogMode(p(), help, "Help");
  midi().clear();
  mw().Menu_MIDI_Setup.onClick();
  EXPECT_FALSE(p().seq.SequencerRunning);
  EXPECT_FALSE(mw().Seq_Tmr->enabled());
  // One All Notes Off here, against two for the File menu: the second one there comes from closing
  // the output, and here the output stays open.
  EXPECT_EQ(midi().messages(), (std::vector<Bytes>{{0xB0, 123, 0}}));
  EXPECT_NE(p().midiOut.hMidiOut, -1);
  EXPECT_FALSE(p().midiSetup);
  // The mode held by the help form has to end first, as the setup dialog does not open while
  // another dialog is active.
  CloseDialogMode(p());

  // Without a dialog it opens.
  mw().Menu_MIDI_Setup.onClick();
  ASSERT_TRUE(p().midiSetup);
  EXPECT_EQ(p().shell.ActiveDialog, "MidiSetup");
}

// ---- shut-down -------------------------------------------------------------------------------

struct CloseCase {
  // Becomes the suffix of the test name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  bool toneChanged, seqChanged;
  // One answer for each changed item, in the order of the questions: the tone first, then the
  // sequence.
  std::vector<MsgAnswer> answers;
  // False makes the matching Save As dialog return an empty path, which counts as cancelled.
  bool toneSaveWorks, seqSaveWorks;
  // Expected result of RequestClose. When false, the main window must still be shown and the
  // settings unwritten.
  bool closes;
};

class ShutdownTest : public StartupTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ShutdownTest, SaveQuestions) {
  const CloseCase& c = GetParam();
  start();
  if (c.toneChanged) changeTone();
  if (c.seqChanged) p().seq.SequenceSaved = false;
  p().dialogs.toneDialog = [&](const std::string&, const std::string&) {
    return c.toneSaveWorks ? tmp.file("saved.syx") : std::string();
  };
  p().dialogs.seqDialog = [&](const std::string&, const std::string&) {
    return c.seqSaveWorks ? tmp.file("saved.seq") : std::string();
  };
  // Counts the answers handed out. The check after the two boxes catches a table row with too many
  // answers, and at() throws on one with too few.
  std::size_t k = 0;
  if (c.toneChanged) host.expectBox(c.answers.at(k++), "Save actual TONE first?");
  if (c.seqChanged) host.expectBox(c.answers.at(k++), "Save actual SEQUENCE first?");
  ASSERT_EQ(k, c.answers.size());

  EXPECT_EQ(RequestClose(p()), c.closes);
  // No answer may be left over, so both questions are asked even when the first one already
  // prevents closing. In ToneCancelSequenceNo the tone is answered Cancel, yet the sequence
  // question still follows.
  EXPECT_EQ(host.pendingAnswers(), 0u);
  for (const auto& b : host.boxes) {
    EXPECT_EQ(b.buttons, platform::MsgButtons::YesNoCancel);
    EXPECT_EQ(b.icon, platform::MsgIcon::Question);
  }
  EXPECT_EQ(host.headlessUi().isShown(mw()), !c.closes);
  // The file exists since start(), so its presence alone proves nothing. writeIni puts no [Main
  // Window] section in it, so finding one shows that the program saved its settings.
  EXPECT_EQ(std::filesystem::exists(ini()) && readIni().find("[Main Window]") != std::string::npos, c.closes);
}

// Closing needs each changed item either declined with No or really saved. In
// ToneYesSavedSequenceYesSaveCancelled the tone gets a path, the sequence gets an empty one, and
// the program stays open.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShutdownTest,
    ::testing::Values(
        CloseCase{"NothingChanged", false, false, {}, false, false, true},
        CloseCase{"ToneNo", true, false, {MsgAnswer::No}, false, false, true},
        CloseCase{"ToneYesSaved", true, false, {MsgAnswer::Yes}, true, false, true},
        // Yes, then the Save As dialog cancelled: closing now would lose the tone.
        CloseCase{"ToneYesSaveCancelled", true, false, {MsgAnswer::Yes}, false, false, false},
        CloseCase{"ToneCancelSequenceNo", true, true, {MsgAnswer::Cancel, MsgAnswer::No}, false, false, false},
        CloseCase{"ToneNoSequenceYesSaveCancelled", true, true, {MsgAnswer::No, MsgAnswer::Yes}, false, false, false},
        CloseCase{"BothYesSaveCancelled", true, true, {MsgAnswer::Yes, MsgAnswer::Yes}, false, false, false},
        CloseCase{"ToneNoSequenceNo", true, true, {MsgAnswer::No, MsgAnswer::No}, false, false, true},
        CloseCase{"BothYesSaved", true, true, {MsgAnswer::Yes, MsgAnswer::Yes}, true, true, true},
        CloseCase{"ToneYesSavedSequenceYesSaveCancelled", true, true, {MsgAnswer::Yes, MsgAnswer::Yes}, true, false,
                  false},
        CloseCase{"SequenceCancel", false, true, {MsgAnswer::Cancel}, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, ShutDownWritesSettingsThenSendsNotesOffAndClosesTheOutput) {
  start();
  ui::KeyEvent k;
  k.keyCode = ui::keys::Up;
  ed().VCF_Res.onKeyDown(k);
  // The key press above changed the tone. Marking it saved keeps the exit from asking a question
  // for which no answer is queued.
  p().tone.ToneSaved = true;
  midi().clear();
  mw().Menu_File_Exit.onClick();
  EXPECT_FALSE(host.headlessUi().isShown(mw()));
  EXPECT_NE(readIni().find("[Main Window]"), std::string::npos);
  // The first is the shut-down's own All Notes Off, the second is sent by the close.
  EXPECT_EQ(midi().messages(), (std::vector<Bytes>{{0xB0, 123, 0}, {0xB0, 123, 0}}));
  EXPECT_EQ(p().midiOut.hMidiOut, -1);
  EXPECT_EQ(midi().events.back().op, Op::OutClose);
  EXPECT_FALSE(ed().Timer1->enabled());
  EXPECT_FALSE(mw().Timer_Display->enabled());
}

// Nothing was sent, so nothing sounds: the way out opens no output just for All Notes Off.
TEST_F(StartupTest, ShutDownWithTheOutputNeverOpenedOpensNone) {
  start();
  // Precondition of the test: starting up alone must not have opened the output.
  ASSERT_EQ(p().midiOut.hMidiOut, -1);
  midi().clear();
  mw().Menu_File_Exit.onClick();
  EXPECT_FALSE(host.headlessUi().isShown(mw()));
  EXPECT_NE(readIni().find("[Main Window]"), std::string::npos);
  EXPECT_EQ(midi().count(Op::OutOpen), 0u);
  EXPECT_TRUE(midi().messages().empty());
}

TEST_F(StartupTest, ClosingDuringReceiveKeepsTheUsersAutoSend) {
  start();
  mw().Menu_Tone_Receive.onClick();
  ASSERT_EQ(p().midi.ReceiveMode, 1);
  // Receiving switches AutoSend off for its duration, so the live value is now a temporary one.
  ASSERT_EQ(p().midi.AutoSend, 0);
  EXPECT_TRUE(RequestClose(p()));
  EXPECT_EQ(p().midi.ReceiveMode, 0);
  EXPECT_FALSE(midi().inputOpen());
  // The saved value must be the one from before the receive. Writing the temporary 0 would leave
  // automatic sending off at the next start.
  EXPECT_NE(readIni().find("Autosend=1"), std::string::npos);
}

// A MIDI system that answers late (a JACK server asked on a thread of its own) does not hold the
// window up: the device part comes when it answers, and leaves the program as a start-up that
// found the devices at once leaves it (the same boxes, tables, menus, MIDI Setup and settings).
struct LateCase {
  const char* name;
  // The complete ini text for the run, not an addition to what writeIni produces.
  std::string ini;
  int boxes = 0;  // the messages of the device checks (answered OK)
  // Empties the loopback's list of outputs before the start.
  bool noOutputs = false;
};

// Runs the same case twice, with the devices answering at once and then late, and compares what
// both runs leave behind. Loopback and host are shared by the two runs, so run() sets up again
// whatever the first could have altered.
class LateDevicesTest : public StartupTest, public ::testing::WithParamInterface<LateCase> {
 protected:
  // Holds copies and no references, since the next run replaces the Program the values came from.
  struct Outcome {
    std::vector<std::string> boxes, outDevices, inDevices;
    int outDevice = 0, inDevice = 0, midiEnabled = 0, autoSend = 0;
    bool midiMenu = false, sendMenu = false, setupShown = false;
    std::size_t historyEntries = 0;
    std::string iniAfterExit;
  };
  Outcome run(bool late) {
    program = std::make_unique<Program>(host);
    host.boxes.clear();
    if (GetParam().noOutputs) midi().outNames.clear();
    // Rewriting the file discards the settings saved by the previous run's exit. The temporary
    // stream is closed at the end of this statement, so Startup reads the full text.
    std::ofstream(ini()) << GetParam().ini;
    midi().answersLate = late;
    // No text is given here. The wording is compared between the two runs through Outcome::boxes.
    for (int i = 0; i < GetParam().boxes; ++i) host.expectBox(MsgAnswer::OK);
    EXPECT_TRUE(Startup(p()));
    // Before the answer the window is up, no device message has appeared and the device table is
    // empty. answer() then lets the device part run, so the snapshot below is taken at the same
    // stage in both runs.
    if (late) {
      EXPECT_TRUE(host.headlessUi().isShown(mw()));
      EXPECT_TRUE(host.boxes.empty());
      EXPECT_TRUE(p().midi.OutDevices.empty());
      midi().answer();
    }
    Outcome o;
    for (const auto& b : host.boxes) o.boxes.push_back(b.text);
    o.outDevices = p().midi.OutDevices;
    o.inDevices = p().midi.InDevices;
    o.outDevice = p().midiOut.MidiOutDevice;
    o.inDevice = p().midi.MidiInDevice;
    o.midiEnabled = p().midi.MidiEnabled;
    o.autoSend = p().midi.AutoSend;
    o.midiMenu = mw().Menu_MIDI.enabled;
    o.sendMenu = mw().Menu_Tone_Send.enabled;
    o.setupShown = p().midiSetup && p().midiSetup->visible;
    o.historyEntries = p().tone.history.entries().size();
    // The setup dialog may have opened during the start, so it is closed before the exit command.
    // The snapshot above has already recorded that it was visible.
    if (p().midiSetup && p().midiSetup->visible) p().ui().close(*p().midiSetup);
    mw().Menu_File_Exit.onClick();
    o.iniAfterExit = readIni();
    return o;
  }
};

TEST_P(LateDevicesTest, EndsAsAStartThatFoundTheDevicesAtOnce) {
  const Outcome now = run(false);
  const Outcome late = run(true);
  EXPECT_EQ(late.boxes, now.boxes);
  EXPECT_EQ(late.outDevices, now.outDevices);
  EXPECT_EQ(late.inDevices, now.inDevices);
  EXPECT_EQ(late.outDevice, now.outDevice);
  EXPECT_EQ(late.inDevice, now.inDevice);
  EXPECT_EQ(late.midiEnabled, now.midiEnabled);
  EXPECT_EQ(late.autoSend, now.autoSend);
  EXPECT_EQ(late.midiMenu, now.midiMenu);
  EXPECT_EQ(late.sendMenu, now.sendMenu);
  EXPECT_EQ(late.setupShown, now.setupShown);
  EXPECT_EQ(late.historyEntries, now.historyEntries);
  EXPECT_EQ(late.iniAfterExit, now.iniAfterExit);
}

// The number after the ini text is how many device messages to expect: none when both devices are
// found, one for a missing output, two for an empty ini.
INSTANTIATE_TEST_SUITE_P(
    Cases, LateDevicesTest,
    ::testing::Values(
        LateCase{"Configured", "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nSynthesizer=Roland MKS-70\nControl Channel=5\n"},
        LateCase{"OutputGone", "[MIDI]\nOUTPUT=Gone Out\nINPUT=Loopback In\nAutosend=0\n", 1},
        LateCase{"NeverConfigured", "", 2},
        LateCase{"NoOutputAtAll", "[MIDI]\nOUTPUT=Loopback Out\nINPUT=Loopback In\nAutosend=1\n", 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever needs the devices before they answer waits for them: the device part runs first.
TEST_F(StartupTest, ASendBeforeTheLateDevicesAnswerWaitsForThem) {
  writeIni();
  // Must be set before Startup, or the devices would be there at once and nothing would have to
  // wait.
  midi().answersLate = true;
  ASSERT_TRUE(Startup(p()));
  EXPECT_EQ(midi().count(Op::OutOpen), 0u);
  // The send has to run the device part itself: the table is filled, the output is opened once and
  // one long message goes out, all before answer() is called.
  Menu_Tone_Send_Click(p());
  EXPECT_EQ(p().midi.OutDevices, std::vector<std::string>{"Loopback Out"});
  EXPECT_EQ(midi().count(Op::OutOpen), 1u);
  EXPECT_EQ(midi().count(Op::OutLong), 1u);
  // The answer that comes after it finds the part done: no second round of checks.
  midi().answer();
  EXPECT_TRUE(host.boxes.empty());
  // Still one open in total, so the late answer did not repeat the work.
  EXPECT_EQ(midi().count(Op::OutOpen), 1u);
  mw().Menu_File_Exit.onClick();
  // A panel edit sent before the answer goes the same way.
  program = std::make_unique<Program>(host);
  midi().answersLate = true;
  midi().clear();
  // The ini is not written again, so this start reads the settings saved by the exit above.
  ASSERT_TRUE(Startup(p()));
  changeTone();
  EXPECT_EQ(p().midi.InDevices, std::vector<std::string>{"Loopback In"});
  EXPECT_GE(midi().count(Op::OutLong), 1u);
  midi().answer();
}

}  // namespace
}  // namespace zephyra::test
