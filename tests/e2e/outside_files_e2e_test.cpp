// Files from outside, end to end. The built program: a start with a file opens it, and a second
// start hands its files (named relative to its own folder) to the running Zephyra and ends with
// status 0; the running one opens them, which the synthesizer hears (Auto Send) and the recent
// files in the settings show. In this process: files dropped on the Editor and on the Sequencer
// open, drags of other files and drops on other windows are refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "jack_support.h"
#include "library/library_window.h"
#include "hosts/qt/outside_files.h"
#include "hosts/qt/qt_host.h"
#include "qt_support.h"
#include "sequencer/seq_file.h"
#include "sequencer/sequencer_window.h"
#include "dialogs/help.h"
#include "shell/library_links.h"
#include "shell/main_window.h"
#include "shell/open_files.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "tone/tone_model.h"

namespace zephyra {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using e2e::readFile;
using e2e::waitForExit;

void writeBytes(const fs::path& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes sequenceFile(int tempo) {
  std::array<std::uint8_t, 104> cells{};
  cells[5] = 127;
  return EncodeSequenceFile(tempo, 48, cells);
}

// A folder of the test's own: the settings (XDG_CONFIG_HOME) and the session folder
// (XDG_RUNTIME_DIR, private as a real one is), so that the program meets no other Zephyra.
struct Sandbox {
  fs::path dir, config, runtime;
  Sandbox() {
    std::string tmpl = (fs::temp_directory_path() / "zephyra-outside-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    config = dir / "config";
    runtime = dir / "runtime";
    fs::create_directories(config / "zephyra");
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path ini() const { return config / "zephyra" / "ZEPHYRA.INI"; }
  // Settings under which the start-up shows no message: both devices present, Auto Send on.
  void writeIni(const e2e::JackPeer& synth) const {
    std::ofstream(ini()) << "[MIDI]\nSynthesizer=Roland JX-8P\nChannel=1\nOUTPUT=" << synth.inPortName()
                         << "\nINPUT=" << synth.outPortName() << "\nAutosend=1\n";
  }
};

// The built program in a process of its own, with this process's environment (the JACK
// server's name) and the sandbox's folders; its output goes to `log`.
pid_t startProgram(const Sandbox& box, const std::vector<std::string>& args, const fs::path& log,
                   const fs::path& workDir) {
  std::vector<std::string> argv{e2e::programBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return e2e::spawn(argv,
                    e2e::environmentWith({{"QT_QPA_PLATFORM", "offscreen"},
                                          {"XDG_CONFIG_HOME", box.config.string()},
                                          {"XDG_RUNTIME_DIR", box.runtime.string()}}),
                    log.string(), -1, -1, workDir.string());
}

// True once the synthesizer got the whole-tone message of the tone named `name`.
bool heardTone(e2e::JackPeer& synth, const std::string& name, std::chrono::milliseconds timeout) {
  Bytes pattern{0xF0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01};
  pattern.insert(pattern.end(), name.begin(), name.end());
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    const Bytes b = synth.bytes();
    if (std::search(b.begin(), b.end(), pattern.begin(), pattern.end()) != b.end()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// How often the synthesizer got the whole-tone message of the tone named `name`.
std::size_t timesHeard(e2e::JackPeer& synth, const std::string& name) {
  Bytes pattern{0xF0, 0x41, 0x35, 0x00, 0x21, 0x20, 0x01};
  pattern.insert(pattern.end(), name.begin(), name.end());
  const Bytes b = synth.bytes();
  std::size_t n = 0;
  for (auto it = b.begin(); (it = std::search(it, b.end(), pattern.begin(), pattern.end())) != b.end(); ++it) ++n;
  return n;
}

bool listening(const Sandbox& box) {
  for (const auto& e : fs::directory_iterator(box.runtime))
    if (e.path().filename().string().rfind("zephyra-", 0) == 0 && e.is_socket()) return true;
  return false;
}

TEST(OutsideFilesE2E, ASecondStartHandsItsFilesToTheRunningZephyra) {
  ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
  e2e::JackPeer synth("zephyra-outside-synth");
  ASSERT_TRUE(synth.ok()) << synth.error();
  Sandbox box;
  box.writeIni(synth);
  const fs::path files = box.dir / "files";
  fs::create_directories(files);
  fs::copy_file(fs::path(ZEPHYRA_FIXTURES) / "tones/good-bass.syx", files / "good-bass.syx");
  fs::copy_file(fs::path(ZEPHYRA_FIXTURES) / "tones/bright.syx", files / "bright.syx");
  writeBytes(files / "pattern.seq", sequenceFile(90));

  // The first start opens the file of its command line.
  const fs::path log1 = box.dir / "first.log";
  const pid_t first = startProgram(box, {(files / "good-bass.syx").string()}, log1, box.dir);
  ASSERT_GT(first, 0);
  auto stopFirst = [&] {
    ::kill(first, SIGKILL);
    waitForExit(first, 5s);
  };
  const bool heardFirst = heardTone(synth, "GOOD BASS", 15s);
  EXPECT_TRUE(heardFirst) << "the file of the command line was not opened:\n" << readFile(log1);
  EXPECT_TRUE(listening(box)) << readFile(log1);
  if (!heardFirst) return stopFirst();

  // A second start, in the files' folder with relative names, hands them over and ends.
  const fs::path log2 = box.dir / "second.log";
  const pid_t second = startProgram(box, {"bright.syx", "pattern.seq"}, log2, files);
  ASSERT_GT(second, 0);
  const auto status = waitForExit(second, 10s);
  if (!status) ::kill(second, SIGKILL), waitForExit(second, 5s);
  ASSERT_TRUE(status.has_value()) << "the second start did not end:\n" << readFile(log2);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n" << readFile(log2);
  EXPECT_TRUE(heardTone(synth, "BRIGHT", 10s)) << "the running Zephyra did not open the handed file:\n"
                                               << readFile(log1);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(timesHeard(synth, "BRIGHT"), 1u) << "the handed tone went out more than once";
  // A start without files only brings the running Zephyra to the front.
  const pid_t third = startProgram(box, {}, box.dir / "third.log", box.dir);
  const auto status3 = waitForExit(third, 10s);
  if (!status3) ::kill(third, SIGKILL), waitForExit(third, 5s);
  EXPECT_TRUE(status3 && WIFEXITED(*status3) && WEXITSTATUS(*status3) == 0) << readFile(box.dir / "third.log");
  EXPECT_FALSE(waitForExit(first, 1s).has_value()) << "the running Zephyra ended:\n" << readFile(log1);

  // It ends normally; the recent files it wrote name the handed files by their full paths.
  std::this_thread::sleep_for(500ms);  // the sequence opens after the tone
  ASSERT_EQ(::kill(first, SIGTERM), 0);
  const auto end = waitForExit(first, 15s);
  if (!end) {
    stopFirst();
    FAIL() << "the running Zephyra did not end on SIGTERM:\n" << readFile(log1);
  }
  EXPECT_TRUE(WIFEXITED(*end) && WEXITSTATUS(*end) == 0) << readFile(log1);
  const std::string ini = readFile(box.ini());
  for (const std::string& line : {"Tone1=" + (files / "bright.syx").string(), "Tone2=" + (files / "good-bass.syx").string(),
                                  "Sequence1=" + (files / "pattern.seq").string()})
    EXPECT_NE(ini.find(line + "\n"), std::string::npos) << line << " missing in:\n" << ini;
  EXPECT_FALSE(listening(box)) << "the socket was left behind";
}

// ---- drops ----------------------------------------------------------------------------------------

class DropE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(e2e::ensureJackServer(), "") << "no JACK server for the end-to-end tests";
    e2e::qtApp();
    env = std::make_unique<e2e::ScopedEnv>("XDG_CONFIG_HOME", box.config.string());
    peer = std::make_unique<e2e::JackPeer>("zephyra-drop-synth");
    ASSERT_TRUE(peer->ok()) << peer->error();
    box.writeIni(*peer);
    host = std::make_unique<platform::QtHost>();
    program = std::make_unique<Program>(*host);
    Program& p = *program;
    platform::QtUi& ui = host->qtUi();
    // Wired as the program wires it: drops go through the queue into OpenFilesFromOutside.
    queue = std::make_unique<platform::OutsideFileQueue>(
        [&p] { return CanOpenFilesNow(p); },
        [&p, &ui](const std::vector<std::string>& paths) { ui.dispatch([&] { OpenFilesFromOutside(p, paths); }); });
    drops = std::make_unique<platform::FileDropFilter>(
        [this](const QWidget* w) {
          return w && (w == topLevel(program->main.get()) ||
                       (program->seq.SequencerOpen && w == topLevel(program->sequencer.get())));
        },
        [this](const std::vector<std::string>& paths) { queue->add(paths); });
    e2e::qtApp().installEventFilter(drops.get());
    // And a drop on the Library into OpenFilesInLibrary.
    libraryQueue = std::make_unique<platform::OutsideFileQueue>(
        [&p] { return CanOpenFilesNow(p); },
        [&p, &ui](const std::vector<std::string>& paths) { ui.dispatch([&] { OpenFilesInLibrary(p, paths); }); });
    libraryDrops = std::make_unique<platform::FileDropFilter>(
        [this](const QWidget* w) { return w && w == topLevel(ShownLibraryForm(*program)); },
        [this](const std::vector<std::string>& paths) { libraryQueue->add(paths); });
    e2e::qtApp().installEventFilter(libraryDrops.get());
    ASSERT_TRUE(Startup(p));
    ASSERT_EQ(p.midi.StartMidiSetup, 0) << "the peer's ports were not found";
    queue->setReady(true);
    libraryQueue->setReady(true);
    e2e::pump(50ms);
  }

  void TearDown() override {
    if (drops) e2e::qtApp().removeEventFilter(drops.get());
    if (libraryDrops) e2e::qtApp().removeEventFilter(libraryDrops.get());
    if (program && program->main && host->qtUi().window(*program->main)) {
      program->tone.ToneSaved = true;
      program->seq.SequenceSaved = true;
      RequestClose(*program);
      e2e::pump(50ms);
    }
    drops.reset();
    queue.reset();
    libraryDrops.reset();
    libraryQueue.reset();
    program.reset();
    host.reset();
    peer.reset();
    env.reset();
  }

  QWidget* topLevel(const ui::Form* f) {
    QWidget* w = f ? host->qtUi().window(*f) : nullptr;
    return w ? w->window() : nullptr;
  }

  // Drags the files onto the window's middle as a file manager does (enter, then drop) and
  // tells whether the window took the drag and the drop.
  std::pair<bool, bool> dragAndDrop(QWidget* window, const std::vector<fs::path>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const fs::path& f : paths) urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
    data.setUrls(urls);
    const QPoint mid = window->rect().center();
    QDragEnterEvent enter(mid, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(mid), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
  }

  Sandbox box;
  std::unique_ptr<e2e::ScopedEnv> env;
  std::unique_ptr<e2e::JackPeer> peer;
  std::unique_ptr<platform::QtHost> host;
  std::unique_ptr<Program> program;
  std::unique_ptr<platform::OutsideFileQueue> queue;
  std::unique_ptr<platform::FileDropFilter> drops;
  std::unique_ptr<platform::OutsideFileQueue> libraryQueue;
  std::unique_ptr<platform::FileDropFilter> libraryDrops;
};

TEST_F(DropE2E, FilesDroppedOnTheEditorAndTheSequencerOpen) {
  Program& p = *program;
  const fs::path tone = box.dir / "Bright Tone.SYX";  // a blank in the name, the extension in capitals
  fs::copy_file(fs::path(ZEPHYRA_FIXTURES) / "tones/bright.syx", tone);
  const fs::path seq = box.dir / "pattern.seq";
  writeBytes(seq, sequenceFile(75));
  const fs::path text = box.dir / "notes.txt";
  std::ofstream(text) << "not a tone";

  QWidget* main = topLevel(p.main.get());
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->acceptDrops());

  // A drag that carries no tone or sequence file is refused, and nothing opens.
  EXPECT_EQ(dragAndDrop(main, {text}), std::make_pair(false, false));
  e2e::pump(100ms);
  EXPECT_EQ(p.tone.CurrentToneFile, "");

  // A tone file dropped on the Editor (the main window) opens, and the synthesizer hears it.
  EXPECT_EQ(dragAndDrop(main, {tone}), std::make_pair(true, true));
  ASSERT_TRUE(e2e::pumpUntil([&] { return p.tone.CurrentToneFile == tone.string(); }, 5s));
  EXPECT_EQ(ToneNameFromData(p), "BRIGHT");
  EXPECT_TRUE(heardTone(*peer, "BRIGHT", 5s));

  // A sequence dropped on the Sequencer opens there.
  host->qtUi().dispatch([&] { ShowSequencer(p); });
  QWidget* sequencer = topLevel(p.sequencer.get());
  ASSERT_TRUE(sequencer);
  ASSERT_NE(sequencer, main);
  EXPECT_EQ(dragAndDrop(sequencer, {seq}), std::make_pair(true, true));
  ASSERT_TRUE(e2e::pumpUntil([&] { return p.seq.CurrentSeqFile == seq.string(); }, 5s));
  EXPECT_EQ(p.sequencer->Seq_Tempo.value, 75);

  // Other windows take no drops.
  host->qtUi().dispatch([&] { Menu_Help_About_Click(p); });
  QWidget* help = topLevel(p.help.get());
  ASSERT_TRUE(help);
  EXPECT_EQ(dragAndDrop(help, {tone}).second, false);
}

// A bank belongs in the Library: dropped on the Editor it opens there, without a question per
// tone; a tone file dropped on the Library opens in the Library too.
TEST_F(DropE2E, ABankDroppedOnTheEditorAndAFileDroppedOnTheLibraryOpenInTheLibrary) {
  Program& p = *program;
  const fs::path bank = box.dir / "bank-rom0.syx";
  fs::copy_file(fs::path(ZEPHYRA_FIXTURES) / "tones/bank-rom0.syx", bank);
  const fs::path tone = box.dir / "bright.syx";
  fs::copy_file(fs::path(ZEPHYRA_FIXTURES) / "tones/bright.syx", tone);
  const auto before = p.tone.ToneData;

  QWidget* main = topLevel(p.main.get());
  ASSERT_TRUE(main);
  EXPECT_EQ(dragAndDrop(main, {bank}), std::make_pair(true, true));
  ASSERT_TRUE(e2e::pumpUntil([&] { return p.library && p.library->visible && p.library->library().size() == 32; }, 5s));
  EXPECT_EQ(p.library->library().path(), bank.string());
  EXPECT_EQ(p.tone.ToneData, before) << "the Editor's tone stays";

  QWidget* library = topLevel(ShownLibraryForm(p));
  ASSERT_TRUE(library);
  ASSERT_NE(library, main);
  EXPECT_TRUE(library->acceptDrops());
  EXPECT_EQ(dragAndDrop(library, {tone}), std::make_pair(true, true));
  ASSERT_TRUE(e2e::pumpUntil([&] { return p.library && p.library->library().size() == 1; }, 5s));
  EXPECT_EQ(p.library->library().name(0), "BRIGHT");
  EXPECT_EQ(p.tone.CurrentToneFile, "");
}

}  // namespace
}  // namespace zephyra
