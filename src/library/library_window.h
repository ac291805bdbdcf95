#pragma once
// The "Library" window: the slots of a library (a single file, a bank, a cartridge or a folder)
// as a list to audition, arrange, save, export and send to the synthesizer, and a comparison of
// a slot with the current tone. A tool window beside the Editor, in the program's look.
//
// The window knows nothing of the program object: it works on the platform host (boxes, timers,
// files) and reaches the Editor, the MIDI output and the program's file dialog through the
// callbacks of LibraryLinks, which the shell fills.
//
// ---- What a renderer must do for this window (beyond what every window needs) ---------------
// Slot list `Lib_Slots` (Kind::List):
//  1. multiSelect: extended selection (QAbstractItemView::ExtendedSelection). After every
//     selection change by the user write `selectedRows` (ascending) and `listIndex` (the current
//     row; -1 when none) and fire onClick once. On refresh apply both (selectedRows empty: only
//     listIndex is selected). The logic moves the selection for the arrow and page keys itself
//     (its onKeyDown marks them handled), so the widget's own key navigation is not needed.
//  2. dragRows: a press and drag on a selected row starts a drag of `selectedRows` (or
//     listIndex); acceptDrops: a drop on a list shows the gap between rows while dragging and
//     fires the target's onDrop with DropEvent{source list, rows, before = the row index the
//     gap is before (items.size() below the last row), shift}. A drop onto another form's list
//     (another Library window) works the same; the renderer moves nothing itself.
//  3. Key events: KeyEvent::autoRepeat = QKeyEvent::isAutoRepeat() for key presses; key
//     releases that belong to auto-repeat are not delivered (as today).
//  4. onMouseDown/onMouseUp after the list's own press handling (as today for lists), so a
//     release ends a check note; a release that ends a drag is delivered as onMouseUp too.
// The progress bar is two Shapes (frame and fill, the fill's width follows the progress): no
// new control kind. Menu shortcuts ("Ctrl+Shift+Z", "Del", "F2") as for every form; a focused
// text box keeps its own edit keys (Qt's line edit does so through ShortcutOverride).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/bank_send.h"
#include "library/library.h"
#include "library/tone_compare.h"
#include "library/window_parts.h"
#include "platform/host.h"
#include "platform/ui.h"

namespace zephyra {

// A tone with its patch values (none when the slot has no patch message).
struct LibraryTone {
  ToneValues tone{};
  std::optional<PatchValues> patch;
  bool operator==(const LibraryTone&) const = default;
};

// Why the window loads a tone into the Editor.
enum class ToneLoad {
  Audition,  // a slot selected: shown for listening; Escape or closing the window puts back the tone before
  Take,      // Enter or double click: the slot's tone becomes the current tone for good
  Restore,   // Escape: the tone that was current before auditioning began comes back
};

// What the file dialog's preview options ask to play after a tone has been loaded.
enum class PreviewMode {
  Off,        // Auto Play off (or MIDI off)
  CheckNote,  // Auto Play with Soundcheck: the check note, one display period after the load
  Sequence,   // Auto Play with Sequencer: the sequence, at once
};

// The Editor's side of a window that auditions tones (the Library's and the collection's): its
// tone, loading a tone into it and sending it, MIDI and Auto Send, the check note, the tone file
// dialog, and the window's end. Every callback may be left empty: the window then does without
// (no tone is loaded, nothing is sent, no dialog comes).
struct AuditionLinks {
  // The Editor's tone and patch values right now.
  std::function<LibraryTone()> currentTone;
  // Shows `tone` in the Editor (and the patch panel), as loading a tone file does; sends
  // nothing (the window calls sendTone itself). Audition loads do not make the tone file
  // "changed"; Take does what File > Tone > Open does with a loaded tone; Restore puts the
  // earlier tone back as the file dialog's Cancel does.
  std::function<void(const LibraryTone& tone, ToneLoad why)> loadTone;
  // Sends the Editor's tone to the synthesizer (Tone/Send). Called after a load when
  // autoSend() and midiEnabled() are true.
  std::function<void()> sendTone;
  // MidiEnabled = 1: the send commands are available and auditions are heard.
  std::function<bool()> midiEnabled;
  // AutoSend = 1 (the file dialog's "Auto Send Tone").
  std::function<bool()> autoSend;
  // Plays the check note (SoundcheckNote at SoundcheckVelocity), the output opened as needed.
  std::function<void()> playCheckNote;
  // Ends the check note (All Notes Off on the tone's channel).
  std::function<void()> endPreview;
  // The program's own tone file dialog (with its preview) in mode "Open", "SaveAs" or
  // "Folder"; returns the chosen path, "" when cancelled. In "Open" and "Folder" the dialog
  // only returns the path (it loads nothing into the Editor); a typed folder path confirmed
  // with Enter or OK is returned as it is, and the window opens every tone file in it.
  std::function<std::string(const std::string& mode, const std::string& caption)> showToneDialog;
  // The window has closed (after onUnload); the shell may destroy it (posted, not from inside).
  std::function<void()> onClosed;
};

// The Library window's way into the rest of the program, beyond the Editor's side.
struct LibraryLinks : AuditionLinks {
  // The file dialog's Auto Play options (AutoPlay, Soundcheck, a sequence to play).
  std::function<PreviewMode()> previewMode;
  // Starts the sequence as the file dialog's start button does (nothing when it runs already).
  std::function<void()> startSequence;
  // Stops a sequence that startSequence started (the file dialog's stop button).
  std::function<void()> stopSequence;
  // Hands one SysEx message to the MIDI output (opened as needed); false when it failed. The
  // bank send and A/B go through it; the window paces the bank send itself.
  std::function<bool(const Bytes& message)> sendRaw;
  // Sends a program change (program 0..63) on the tone's channel, the output opened as needed;
  // false when MIDI is off or the send failed.
  std::function<bool(int program)> selectMemory;
  // Opens the MIDI output for a bank send when it is closed; true when it opened just now (the
  // send then waits a moment for the new connection before its first message).
  std::function<bool()> openOutput;
  // The MIDI channel of the messages, 0..15 (MidiChannel - 1).
  std::function<int()> midiChannel;
  // Opens the collection window (Windows > Collection...).
  std::function<void()> openCollection;
  // Cut and copied slots, shared by every Library window the shell opens (so slots paste
  // from one library into another). Null: the window keeps its own.
  std::shared_ptr<LibraryClipboard> clipboard;
};

class LibraryWindow : public ui::Form {
 public:
  LibraryWindow(platform::Host& host, LibraryLinks links);
  ~LibraryWindow() override;

  // ---- controls ------------------------------------------------------------------------------
  ui::Control Lib_Open{*this, "Lib_Open", ui::Kind::Button};
  ui::Control Lib_Save{*this, "Lib_Save", ui::Kind::Button};
  ui::Control Lib_SaveAs{*this, "Lib_SaveAs", ui::Kind::Button};
  ui::Control Lib_Export{*this, "Lib_Export", ui::Kind::Button};
  ui::Control Lib_Send{*this, "Lib_Send", ui::Kind::Button};
  ui::Control Lib_Store{*this, "Lib_Store", ui::Kind::Button};
  ui::Control Lib_Rename{*this, "Lib_Rename", ui::Kind::Button};
  ui::Control Lib_Compare{*this, "Lib_Compare", ui::Kind::Button};
  ui::Control Lib_AB{*this, "Lib_AB", ui::Kind::Button};
  ui::Control Label_Filter{*this, "Label_Filter", ui::Kind::Label};
  ui::Control Lib_Filter{*this, "Lib_Filter", ui::Kind::TextBox};
  ui::Control Lib_Slots{*this, "Lib_Slots", ui::Kind::List};
  ui::Control Lib_Status{*this, "Lib_Status", ui::Kind::Label};
  ui::Control Lib_Progress{*this, "Lib_Progress", ui::Kind::Shape};          // the bar's frame
  ui::Control Lib_Progress_Bar{*this, "Lib_Progress_Bar", ui::Kind::Shape};  // its fill
  ui::Control Lib_Cancel{*this, "Lib_Cancel", ui::Kind::Button};
  ui::Control Label_Compare{*this, "Label_Compare", ui::Kind::Label};
  ui::Control Lib_Differences{*this, "Lib_Differences", ui::Kind::List};

  // ---- menus ---------------------------------------------------------------------------------
  ui::MenuItem Menu_Lib_File{"Menu_Lib_File", "&File"};
  ui::MenuItem Menu_Lib_Open{"Menu_Lib_Open", "&Open...", "Ctrl+O"};
  ui::MenuItem Menu_Lib_Save{"Menu_Lib_Save", "&Save", "Ctrl+S"};
  ui::MenuItem Menu_Lib_SaveAs{"Menu_Lib_SaveAs", "Save &As...", "Ctrl+Shift+S"};
  ui::MenuItem Menu_Lib_SaveCart{"Menu_Lib_SaveCart", "Save as &Cartridge..."};
  ui::MenuItem Menu_Lib_Export{"Menu_Lib_Export", "&Export Single Files..."};
  ui::MenuItem Menu_Lib_Sep1{"Menu_Lib_Sep1", "-"};
  ui::MenuItem Menu_Lib_Send{"Menu_Lib_Send", "Send &Bank to JX-8P..."};
  ui::MenuItem Menu_Lib_SelectMemory{"Menu_Lib_SelectMemory", "Select &Memory on JX-8P"};
  ui::MenuItem Menu_Lib_Sep2{"Menu_Lib_Sep2", "-"};
  ui::MenuItem Menu_Lib_Close{"Menu_Lib_Close", "&Close"};
  ui::MenuItem Menu_Lib_Edit{"Menu_Lib_Edit", "&Edit"};
  ui::MenuItem Menu_Lib_Undo{"Menu_Lib_Undo", "&Undo", "Ctrl+Z"};
  ui::MenuItem Menu_Lib_Redo{"Menu_Lib_Redo", "&Redo", "Ctrl+Shift+Z"};
  ui::MenuItem Menu_Lib_Sep3{"Menu_Lib_Sep3", "-"};
  ui::MenuItem Menu_Lib_Cut{"Menu_Lib_Cut", "Cu&t", "Ctrl+X"};
  ui::MenuItem Menu_Lib_Copy{"Menu_Lib_Copy", "&Copy", "Ctrl+C"};
  ui::MenuItem Menu_Lib_Paste{"Menu_Lib_Paste", "&Paste", "Ctrl+V"};
  ui::MenuItem Menu_Lib_Delete{"Menu_Lib_Delete", "&Delete", "Del"};
  ui::MenuItem Menu_Lib_SelectAll{"Menu_Lib_SelectAll", "Select A&ll", "Ctrl+A"};
  ui::MenuItem Menu_Lib_Sep4{"Menu_Lib_Sep4", "-"};
  ui::MenuItem Menu_Lib_Store{"Menu_Lib_Store", "&Store Current Tone"};
  ui::MenuItem Menu_Lib_Rename{"Menu_Lib_Rename", "Re&name...", "F2"};
  ui::MenuItem Menu_Lib_Sep5{"Menu_Lib_Sep5", "-"};
  ui::MenuItem Menu_Lib_Compare{"Menu_Lib_Compare", "Co&mpare with Current Tone"};
  ui::MenuItem Menu_Lib_AB{"Menu_Lib_AB", "&A/B"};
  ui::MenuItem Menu_Lib_Sep6{"Menu_Lib_Sep6", "-"};
  ui::MenuItem Menu_Lib_RemoveDups{"Menu_Lib_RemoveDups", "Remove D&uplicates"};
  ui::MenuItem Menu_Lib_Collection{"Menu_Lib_Collection", "C&ollection..."};

  // ---- the library -----------------------------------------------------------------------------
  Library& library() { return library_; }
  const Library& library() const { return library_; }

  // Opens a file or (a path that is a folder) every tone file of a folder, after the "save
  // first?" question when the library has changes. On an error the box says why and the open
  // library stays. True when opened.
  bool openPath(const std::string& path);
  // The "Save actual LIBRARY first?" question when the library has changes (Yes saves). False
  // when the user cancelled or the save failed: the window stays open. The shell asks it
  // before the program ends.
  bool confirmClose();

  // ---- the list --------------------------------------------------------------------------------
  // Per list row: the slot it shows, or -1 for a bank heading ("BANK 2 (033-064)").
  const std::vector<int>& rowSlots() const { return rowSlot_; }
  // The row of a slot (-1 when the filter hides it).
  int rowOf(std::size_t slot) const;
  // The slot of the current row (nullopt when none).
  std::optional<std::size_t> currentSlot() const;
  // The selected slots, ascending (the current one when no row is marked).
  std::vector<std::size_t> selectedSlots() const;
  // Selects one slot as a click does (auditioning it).
  void selectSlot(std::size_t slot);
  // The slots some rows show, ascending (bank headings and rows out of range count for none).
  std::vector<std::size_t> slotsOfRows(const std::vector<int>& rows) const;

  // ---- commands (menus, buttons, keys) -------------------------------------------------------
  void Open();
  bool Save();
  bool SaveAs(std::optional<LibraryFormat> format = std::nullopt);
  void Export();
  void SendBank();
  // Selects on the synthesizer the memory the current slot goes into with Send Bank (memories 1
  // to 32: the slot's place in its bank) with a program change; the JX-8P (and the built-in
  // JX-8P) then plays that memory's tone.
  void SelectMemory();
  void CancelSend();
  void Cut();
  void Copy();
  void Paste();
  void Delete();
  // Every slot the list shows (the filter's matches) selected; the current slot stays.
  void SelectAll();
  // Every slot whose tone (name ignored) an earlier slot holds goes; one Undo step.
  void RemoveDuplicates();
  void Undo();
  void Redo();
  void StoreCurrentTone();
  void Rename();
  void Compare();
  void AB();
  // Enter, double click: the auditioned slot becomes the current tone for good.
  void Take();
  // ---- for the windows that make tones (breed parents, morph ends, storing a found tone) ------
  // The selected slots with their rows' texts ("005 BRIGHT").
  std::vector<std::pair<std::string, ToneValues>> selectedTones() const;
  // Compare's A and B while the window compares.
  std::optional<std::pair<LibraryTone, LibraryTone>> comparedTones() const;
  // Stores a tone (its patch values as the current slot has them) in the current slot (appended
  // when none is current), as "Store Current Tone" stores the Editor's. The status text, or
  // nullopt when the library refused (full): its box has told why.
  std::optional<std::string> storeTone(const ToneValues& tone);
  // Escape: the tone that was current before auditioning began comes back.
  void RestoreTone();
  // The Editor's tone changed from elsewhere (File > New, an open, Undo, Random...): a shown
  // comparison takes it as its A.
  void CurrentToneChanged();

  // ---- state for the shell and tests -----------------------------------------------------------
  bool auditioning() const { return backup_.has_value(); }
  const BankSender* sender() const { return sender_.get(); }
  bool comparing() const { return Lib_Differences.visible; }
  // Which tone A/B last sent: 0 none yet, 'A' the current tone, 'B' the compared slot.
  char abPlaying() const { return abPlaying_; }
  // Brings title, rows, enabled states and the progress display in step with the library.
  void refreshView();

  // ---- events ----------------------------------------------------------------------------------
  void Lib_Slots_Click();
  void Lib_Slots_DblClick();
  void Lib_Slots_KeyDown(ui::KeyEvent& e);
  void Lib_Slots_KeyUp(ui::KeyEvent& e);
  void Lib_Slots_MouseDown(const ui::MouseEvent& e);
  void Lib_Slots_MouseUp(const ui::MouseEvent& e);
  void Lib_Slots_Drop(const ui::DropEvent& e);
  void Lib_Filter_Change();
  void Form_KeyDown(ui::KeyEvent& e);
  void Form_QueryUnload(bool& cancel);
  void Form_Unload();

  // The text of a slot's row: "005 BRIGHT" and, for a tone that other slots hold byte for byte,
  // "  dup 2" (its duplicate group).
  static std::string SlotRowText(std::size_t slot, const std::string& name, int duplicateGroup);

 private:
  library_look::ProgressBar progress() { return {Lib_Progress, Lib_Progress_Bar, Lib_Cancel}; }
  enum class PreviewPhase { Idle, Waiting, Held, Sounding };

  void buildMenus();
  void layout();
  void rebuildRows();
  void updateTitle();
  void updateCommands();
  void showStatus(const std::string& text);
  bool confirmDiscard();
  bool openNow(const std::string& path);
  bool saveTo(const std::string& path, LibraryFormat format);
  std::optional<std::size_t> slotOfRow(int row) const;
  // The insertion point in slot terms for "before row `row`".
  std::size_t slotBeforeRow(int row) const;
  void selectSlots(const std::vector<std::size_t>& slots, std::optional<std::size_t> current);
  void moveCurrent(int keyCode, bool extend, bool repeat);
  // The selection settled on `slot`: load it for listening (and send, and preview).
  void audition(std::size_t slot, bool repeat);
  // Edits made in the Editor to an auditioned tone make it the current tone for good.
  void settleEdits();
  LibraryTone currentForGood();
  LibraryTone slotTone(std::size_t slot) const;
  bool sendsAllowed();
  void sendEditorTone();
  void schedulePreview(bool repeat);
  void previewTick();
  void release();
  void endNote();
  void stopPreview();
  void sendTick();
  void finishSend();
  bool sendingNow() const;
  void afterEdit(const std::vector<std::size_t>& select, std::optional<std::size_t> current);
  // After an edit that changed the number of slots of a bank or cartridge: what Save will do
  // with the memories now ("" when the count is the file's).
  std::string sizeNote() const;
  void pasteAt(const LibraryClipboard& clip, std::size_t at);
  void closeCompare();
  void showComparison(std::size_t slot);

  platform::Host& host_;
  LibraryLinks links_;
  std::shared_ptr<LibraryClipboard> clipboard_;
  Library library_;

  std::vector<int> rowSlot_;
  int anchorRow_ = -1;  // Shift+arrow extends the selection from here

  // Auditioning.
  std::optional<LibraryTone> backup_;        // the tone current before auditioning began
  std::optional<LibraryTone> auditionTone_;  // the tone the last audition loaded
  std::optional<std::size_t> auditionSlot_;  // its slot (until the next edit)
  std::unique_ptr<platform::Timer> previewTimer_;
  PreviewPhase phase_ = PreviewPhase::Idle;
  bool held_ = false;    // the press (mouse or key) that selected the slot is still down
  int heldKey_ = 0;      // that key
  bool noteOn_ = false;  // the check note sounds
  bool sequenceStarted_ = false;

  // The bank send.
  std::unique_ptr<BankSender> sender_;
  std::unique_ptr<platform::Timer> sendTimer_;
  std::size_t sendFirst_ = 0, sendCount_ = 0;
  bool sendStartPending_ = false;  // the output opened just now: the first message waits

  // Compare and A/B.
  std::optional<std::size_t> compareSlot_;
  LibraryTone compareA_, compareB_;
  char abPlaying_ = 0;

  bool closing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zephyra
