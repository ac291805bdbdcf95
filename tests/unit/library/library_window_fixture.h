#pragma once
// A Library window on a headless host with a small stand-in for the rest of the program: the
// Editor's tone, the MIDI output and the file dialog, recording what the window asks of them.
#include <memory>
#include <string>
#include <vector>

#include "library/library_window.h"
#include "library_fixture.h"
#include "hosts/headless/headless_host.h"

namespace zephyra::library_test {

// What the window did to the program, with the virtual time.
struct ShellEvent {
  std::int64_t at = 0;
  std::string what;  // "load NAME audition|take|restore", "send NAME", "note", "off", "seq", "stop"
  bool operator==(const ShellEvent&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const ShellEvent& e) { return o << e.at << " " << e.what; }

struct RawSend {
  std::int64_t at = 0;
  Bytes bytes;
};

class FakeShell {
 public:
  explicit FakeShell(platform::HeadlessHost& h) : host(h) { StoreToneNameInto(editor.tone, "CURRENT"); }

  platform::HeadlessHost& host;
  LibraryTone editor{NewToneValues, std::nullopt};
  bool midi = true, autoSend = true;
  PreviewMode preview = PreviewMode::CheckNote;
  bool rawWorks = true;
  int rawLimit = -1;  // messages the output takes before it fails (-1: all)
  std::vector<ShellEvent> events;
  std::vector<RawSend> raw;
  std::vector<std::string> dialogAnswers;  // the file dialog's answers, in order
  std::vector<std::string> dialogsShown;   // "Open: Open Library"
  int closed = 0;

  std::string nameOf(const LibraryTone& t) const { return ToneNameOf(t.tone); }
  void log(const std::string& what) { events.push_back({host.nowMs(), what}); }

  LibraryLinks links(std::shared_ptr<LibraryClipboard> clipboard = nullptr) {
    LibraryLinks l;
    l.currentTone = [this] { return editor; };
    l.loadTone = [this](const LibraryTone& t, ToneLoad why) {
      editor = t;
      log("load " + nameOf(t) +
          (why == ToneLoad::Audition ? " audition"
           : why == ToneLoad::Take   ? " take"
                                     : " restore"));
    };
    l.sendTone = [this] { log("send " + nameOf(editor)); };
    l.midiEnabled = [this] { return midi; };
    l.autoSend = [this] { return autoSend; };
    l.previewMode = [this] { return preview; };
    l.playCheckNote = [this] { log("note"); };
    l.endPreview = [this] { log("off"); };
    l.startSequence = [this] { log("seq"); };
    l.stopSequence = [this] { log("stop"); };
    l.sendRaw = [this](const Bytes& b) {
      if (!rawWorks || rawLimit == 0) return false;
      if (rawLimit > 0) --rawLimit;
      raw.push_back({host.nowMs(), b});
      return true;
    };
    l.midiChannel = [] { return 0; };
    l.selectMemory = [this](int program) {
      log("program " + std::to_string(program));
      return rawWorks;
    };
    l.showToneDialog = [this](const std::string& mode, const std::string& caption) {
      dialogsShown.push_back(mode + ": " + caption);
      if (dialogAnswers.empty()) return std::string();
      std::string a = dialogAnswers.front();
      dialogAnswers.erase(dialogAnswers.begin());
      return a;
    };
    l.onClosed = [this] { ++closed; };
    l.clipboard = std::move(clipboard);
    return l;
  }
};

// A file of whole-tone messages of the given slots (as a bank without program messages).
inline Bytes tonesFile(const std::vector<LibrarySlot>& slots) {
  Bytes data;
  for (const LibrarySlot& s : slots) {
    const Bytes m = ComposeWholeToneMessage(s.tone, 0, ValueBytes::Raw);
    data.insert(data.end(), m.begin(), m.end());
  }
  return data;
}

inline std::vector<LibrarySlot> letterSlots(std::size_t n) {
  std::vector<LibrarySlot> slots;
  for (std::size_t i = 0; i < n; ++i)
    slots.push_back(namedSlot(std::string(1, static_cast<char>('A' + i % 26)) + (i >= 26 ? std::to_string(i) : ""),
                              static_cast<std::uint8_t>(i)));
  return slots;
}

class LibraryWindowTest : public ::testing::Test {
 protected:
  LibraryWindowTest() : shell(host) {}
  void TearDown() override { EXPECT_EQ(host.pendingAnswers(), 0u) << "a scripted answer was not asked for"; }

  LibraryWindow& window() {
    if (!win) {
      win = std::make_unique<LibraryWindow>(host, shell.links());
      host.ui().show(*win);
    }
    return *win;
  }
  // Opens a library file of `slots` named TEST.SYX.
  void open(const std::vector<LibrarySlot>& slots, const std::string& name = "TEST.SYX") {
    folder.write(name, tonesFile(slots));
    ASSERT_TRUE(window().openPath(folder.file(name)));
    // An open selects slot 1 (tested on its own); the tests start from no selection, so that
    // the first Down reaches slot 1.
    window().Lib_Slots.listIndex = -1;
    window().Lib_Slots.selectedRows.clear();
    window().refreshView();
    shell.events.clear();
  }
  // A key as the renderer delivers it: the form first (key preview), then the slot list.
  void key(int code, int shift = 0, bool repeat = false) {
    ui::KeyEvent e;
    e.keyCode = code;
    e.shift = shift;
    e.autoRepeat = repeat;
    window().onKeyDown(e);
    if (!e.handled && window().Lib_Slots.onKeyDown) window().Lib_Slots.onKeyDown(e);
  }
  void keyUp(int code) {
    ui::KeyEvent e;
    e.keyCode = code;
    window().Lib_Slots.onKeyUp(e);
  }
  // A click on a list row: the list selects it, then the press and (unless held) the release.
  void click(int row, bool hold = false) {
    LibraryWindow& w = window();
    w.Lib_Slots.listIndex = row;
    w.Lib_Slots.selectedRows = {row};
    w.Lib_Slots.onClick();
    w.Lib_Slots.onMouseDown(ui::MouseEvent{ui::LeftButton, 0, 5, 5});
    if (!hold) w.Lib_Slots.onMouseUp(ui::MouseEvent{ui::LeftButton, 0, 5, 5});
  }
  std::vector<std::string> what() const {
    std::vector<std::string> out;
    for (const ShellEvent& e : shell.events) out.push_back(e.what);
    return out;
  }

  platform::HeadlessHost host;
  FakeShell shell;
  TempFolder folder;
  std::unique_ptr<LibraryWindow> win;
};

}  // namespace zephyra::library_test
