/*
 * Runs an interactive search for a tone: it fills a grid with mutants of a start tone, plays the
 * one the user picks and breeds the next grid from those kept. Mouse, key and button handlers lead
 * to a few commands, which change candidates_, the Keep boxes and current_ and redraw through
 * showCells. current_ is -1 or an index into candidates_, so code that replaces the list also
 * resets it. Audition stores the Editor's tone in before_ ahead of loading a candidate; StartOver,
 * Take and closing the window work from that snapshot.
 */
#include "generate/search_window.h"

#include <algorithm>

#include "generate/window_look.h"
#include "tone/tone_model.h"

namespace zephyra {

namespace {

constexpr int CellW = 122, CellH = 48, PitchX = 128, PitchY = 74, GridLeft = 8, GridTop = 8;

}  // namespace

SearchWindow::SearchWindow(ToneContext& p, GenerateLinks links, GenerateSettings& settings)
    : ui::Form("Search", "Guided Search"), p_(p), links_(std::move(links)), settings_(settings) {
  look::toolWindow(*this);
  origin_ = p_.tone.ToneData;
  // layout creates the cell and check box controls, so it has to run before the handlers below are
  // attached through those pointers. The 9 tones option is also set there while it has no onClick
  // yet.
  layout();

  Srch_Size9.onClick = [this] {
    if (Srch_Size9.value) SetGridSize(9);
  };
  Srch_Size16.onClick = [this] {
    if (Srch_Size16.value) SetGridSize(16);
  };
  // settings_ is a reference, so the caller sees the new amount too. It takes effect with the next
  // grid; the candidates on show stay as they are.
  auto amountChanged = [this] { settings_.amountPercent = look::readAmount(Srch_Amount, Srch_Amount_Text); };
  Srch_Amount.onChange = amountChanged;
  Srch_Amount.onScroll = amountChanged;
  Srch_Next.onClick = [this] { NextGeneration(); };
  Srch_Restart.onClick = [this] { StartOver(); };
  Srch_Take.onClick = [this] { Take(); };
  Srch_Store.onClick = [this] { StoreInLibrary(); };
  for (int k = 0; k < MaxCells; ++k) {
    ui::Control& cell = *Srch_Cell[static_cast<std::size_t>(k)];
    cell.onMouseDown = [this, k](const ui::MouseEvent& e) {
      if (e.button & ui::LeftButton) Audition(k);
    };
    cell.onMouseUp = [this](const ui::MouseEvent&) { Release(); };
    cell.onDblClick = [this, k] {
      Release();
      if (current_ == k) Take();
    };
    cell.onKeyDown = [this, k](ui::KeyEvent& e) { cellKey(k, e); };
    // A key-up marked as auto-repeat comes while the key is still held down, so it must not cut
    // the note.
    cell.onKeyUp = [this](ui::KeyEvent& e) {
      if (!e.autoRepeat) Release();
    };
    cell.onLostFocus = [this] { Release(); };
    Srch_Keep[static_cast<std::size_t>(k)]->onClick = [this] { showCells(); };
  }
  onKeyDown = [this](ui::KeyEvent& e) { look::closeOnEscape(*this, e); };
  // The note ends first, then the tone goes back, and onClosed comes last so that its receiver
  // finds both done.
  onUnload = [this] {
    Release();
    putBackIfListening();
    if (links_.onClosed) links_.onClosed();
  };
  firstGeneration();
}

SearchWindow::~SearchWindow() = default;

void SearchWindow::layout() {
  for (int k = 0; k < MaxCells; ++k) {
    const auto i = static_cast<std::size_t>(k);
    Srch_Cell[i] = std::make_unique<ui::Control>(*this, "Srch_Cell", ui::Kind::Picture, k);
    Srch_Keep[i] = std::make_unique<ui::Control>(*this, "Srch_Keep", ui::Kind::CheckBox, k);
  }
  const int gridW = 4 * PitchX;
  width = GridLeft + gridW + 2;
  // This is 8 + 296 + 4 = 308, under the room of four rows. The 3 x 3 grid is centred in the same
  // room, so nothing below moves when the size changes.
  const int below = GridTop + 4 * PitchY + 4;
  ui::place(Srch_Size9, 8, below, 80, 18);
  look::caption(Srch_Size9, "&9 tones");
  // look::caption switches tabStop off, so a control the Tab key must reach turns it on again
  // afterwards.
  Srch_Size9.tabStop = true;
  Srch_Size9.value = 1;
  ui::place(Srch_Size16, 90, below, 80, 18);
  look::caption(Srch_Size16, "1&6 tones");
  Srch_Size16.tabStop = true;
  ui::place(Label_Amount, 180, below + 1, 56, 16);
  look::caption(Label_Amount, "Amount:");
  ui::place(Srch_Amount, 238, below, 220, 18);
  ui::place(Srch_Amount_Text, 464, below, 50, 18);
  look::amountBar(Srch_Amount, Srch_Amount_Text, settings_.amountPercent);

  const int row2 = below + 28;
  struct B {
    ui::Control* c;
    const char* text;
    int x, w;
  };
  const B buttons[] = {{&Srch_Next, "&Next Generation", 8, 130},
                       {&Srch_Restart, "Start &Over", 144, 100},
                       {&Srch_Take, "&Take into Editor", 250, 130},
                       {&Srch_Store, "&Store in Library", 386, 128}};
  for (const B& b : buttons) {
    ui::place(*b.c, b.x, row2, b.w, 26);
    b.c->caption = b.text;
  }
  ui::place(Srch_Status, 8, row2 + 34, gridW - 6, 18);
  look::statusLine(Srch_Status);
  height = row2 + 60;
  int tab = 0;
  for (int k = 0; k < MaxCells; ++k) Srch_Cell[static_cast<std::size_t>(k)]->tabIndex = tab++;
  Srch_Size9.tabIndex = tab++;
  Srch_Size16.tabIndex = tab++;
  Srch_Amount.tabIndex = tab++;
  for (ui::Control* c : {&Srch_Next, &Srch_Restart, &Srch_Take, &Srch_Store}) c->tabIndex = tab++;
}

double SearchWindow::amount() const { return std::clamp(settings_.amountPercent, 0, 100) / 100.0; }

void SearchWindow::firstGeneration() {
  generation_ = 1;
  candidates_.clear();
  for (int k = 0; k < cells_; ++k) {
    // Each cell has a generator of its own; adding k keeps the seeds apart even if two FreshSeed
    // calls return the same number.
    ToneRng rng(FreshSeed(p_.host) + static_cast<std::uint64_t>(k));
    candidates_.push_back(MutateTone(origin_, amount(), settings_.locked, rng));
  }
  for (auto& keep : Srch_Keep) keep->value = 0;
  current_ = -1;
  showCells();
  showStatus("Generation 1 from " + (PrintableToneName(origin_).empty() ? std::string("the tone") : PrintableToneName(origin_)) +
             ": click to listen, keep the ones you like");
}

void SearchWindow::SetGridSize(int cells) {
  cells = cells == 16 ? 16 : 9;
  Srch_Size9.value = cells == 9;
  Srch_Size16.value = cells == 16;
  if (cells == cells_) return;
  // The kept candidates go on into the new grid; the rest is grown anew from them or the origin.
  cells_ = cells;
  // NextGeneration counts up and the next line takes that back, so a change of size keeps the
  // generation number. Going from 16 to 9 with 12 kept leaves the first nine of them and breeds
  // none.
  NextGeneration();
  generation_ = std::max(1, generation_ - 1);
  showStatus("Generation " + std::to_string(generation_) + ", " + std::to_string(cells_) + " tones");
}

void SearchWindow::showCells() {
  const int cols = cells_ == 16 ? 4 : 3;
  for (int k = 0; k < MaxCells; ++k) {
    const auto i = static_cast<std::size_t>(k);
    ui::Control& cell = *Srch_Cell[i];
    ui::Control& keep = *Srch_Keep[i];
    const bool shown = k < cells_;
    cell.visible = shown;
    keep.visible = shown;
    if (!shown) {
      keep.value = 0;
      continue;
    }
    const int col = k % cols, row = k / cols;
    // The 3 x 3 grid sits in the middle of the 4 x 4 one's room.
    const int offX = cols == 3 ? PitchX / 2 : 0, offY = cols == 3 ? PitchY / 2 : 0;
    ui::place(cell, GridLeft + offX + col * PitchX, GridTop + offY + row * PitchY, CellW, CellH);
    ui::place(keep, GridLeft + offX + col * PitchX + 2, GridTop + offY + row * PitchY + CellH + 2, 70, 18);
    look::caption(keep, "Keep");
    keep.tabStop = true;
    drawCell(k);
  }
  bool anyKept = false;
  for (int k = 0; k < cells_; ++k) anyKept = anyKept || kept(k);
  Srch_Take.enabled = current_ >= 0;
  Srch_Store.enabled = current_ >= 0 && static_cast<bool>(links_.storeInLibrary);
  (void)anyKept;
}

void SearchWindow::drawCell(int k) {
  ui::Control& cell = *Srch_Cell[static_cast<std::size_t>(k)];
  cell.backColor = ui::colors::Black;
  cell.border = true;
  const bool on = k == current_;
  cell.borderColor = on ? ui::colors::Cyan : look::DisplayFrame;
  cell.fontName = look::MonoFont;
  cell.fontSize = 9;
  cell.cls();
  if (k >= static_cast<int>(candidates_.size())) return;
  const ToneArray& t = candidates_[static_cast<std::size_t>(k)];
  auto text = [&cell](int x, int y, ui::Color c, std::string s) {
    ui::DrawOp d;
    d.type = ui::DrawOp::Type::Text;
    d.x1 = x;
    d.y1 = y;
    d.color = c;
    d.text = std::move(s);
    cell.drawing.push_back(std::move(d));
  };
  const ui::Color c = on ? ui::colors::Cyan : ui::colors::Green;
  text(6, 4, c, std::to_string(k + 1) + (kept(k) ? "  KEPT" : ""));
  text(6, 18, c, PrintableToneName(t).empty() ? "-" : PrintableToneName(t));
  // Counted against origin_, not the parent, so the number tells the distance from the start of
  // the search over all generations.
  const std::size_t changes = ChangedParams(origin_, t).size();
  text(6, 32, ui::colors::LightGrey, std::to_string(changes) + (changes == 1 ? " change" : " changes"));
  if (on) {
    ui::DrawOp frame;
    frame.type = ui::DrawOp::Type::Rect;
    frame.x1 = 1;
    frame.y1 = 1;
    frame.x2 = CellW - 2;
    frame.y2 = CellH - 2;
    frame.color = ui::colors::Cyan;
    cell.drawing.push_back(frame);
  }
}

void SearchWindow::showStatus(const std::string& text) { Srch_Status.caption = " " + text; }

void SearchWindow::Audition(int k) {
  if (k < 0 || k >= cells_ || k >= static_cast<int>(candidates_.size())) return;
  // Edits made in the Editor to a candidate listened to make it the user's tone: listening
  // starts afresh from it.
  if (before_ && current_ >= 0 && p_.tone.ToneData != candidates_[static_cast<std::size_t>(current_)]) before_.reset();
  // A snapshot already there stays, so stepping through many candidates still leads back to the
  // tone from before the first one. It must be taken ahead of ListenToTone, which replaces the
  // Editor's tone.
  if (!before_) before_ = SnapshotOf(p_);
  Release();
  current_ = k;
  ListenToTone(p_, candidates_[static_cast<std::size_t>(k)]);
  if (links_.playNote && p_.midi.MidiEnabled == 1) {
    links_.playNote();
    noteOn_ = true;
  }
  showCells();
  showStatus("Listening to " + std::to_string(k + 1) + (kept(k) ? " (kept)" : "") +
             ": Space keeps it, Enter takes it into the Editor");
}

void SearchWindow::Release() {
  if (!noteOn_) return;
  // Mouse-up, key-up and lost focus can all report the end of one note; with the flag cleared
  // first, endNote runs once.
  noteOn_ = false;
  if (links_.endNote) links_.endNote();
}

void SearchWindow::ToggleKeep(int k) {
  if (k < 0 || k >= cells_) return;
  ui::Control& keep = *Srch_Keep[static_cast<std::size_t>(k)];
  keep.value = keep.value ? 0 : 1;
  showCells();
}

void SearchWindow::NextGeneration() {
  std::vector<ToneArray> keptTones;
  // Goes by the length of the old list, not by cells_, because SetGridSize has already changed
  // cells_ while candidates_ still has its old size.
  for (int k = 0; k < static_cast<int>(candidates_.size()) && k < MaxCells; ++k)
    if (kept(k)) keptTones.push_back(candidates_[static_cast<std::size_t>(k)]);
  if (keptTones.size() > static_cast<std::size_t>(cells_)) keptTones.resize(static_cast<std::size_t>(cells_));
  // Nothing kept: the candidate listened to last is the parent, else the origin.
  std::vector<ToneArray> parents = keptTones;
  if (parents.empty())
    parents.push_back(current_ >= 0 && current_ < static_cast<int>(candidates_.size())
                          ? candidates_[static_cast<std::size_t>(current_)]
                          : origin_);
  ToneRng rng(FreshSeed(p_.host));
  std::vector<ToneArray> next = keptTones;
  while (static_cast<int>(next.size()) < cells_) {
    if (parents.size() == 1) {
      next.push_back(MutateTone(parents[0], amount(), settings_.locked, rng));
    } else {
      const int a = rng.between(0, static_cast<int>(parents.size()) - 1);
      int b = rng.between(0, static_cast<int>(parents.size()) - 2);
      // b comes from a range one shorter and steps over a, so the two parents are different
      // entries: with three parents and a = 1, a drawn 0 stays 0 and a drawn 1 becomes 2.
      if (b >= a) ++b;
      const ToneArray child = BreedTones({parents[static_cast<std::size_t>(a)], parents[static_cast<std::size_t>(b)]},
                                         settings_.whole, rng);
      next.push_back(MutateTone(child, amount() / 2, settings_.locked, rng));
    }
  }
  candidates_ = std::move(next);
  // The kept tones sit at the front of the new list, so the first boxes are ticked and these tones
  // stay parents until the user clears them.
  for (int k = 0; k < MaxCells; ++k) Srch_Keep[static_cast<std::size_t>(k)]->value = k < static_cast<int>(keptTones.size());
  current_ = -1;
  ++generation_;
  showCells();
  showStatus("Generation " + std::to_string(generation_) + ": " +
             (keptTones.empty() ? std::string("mutants of ") + (parents[0] == origin_ ? "the start" : "the last one heard")
                                : std::to_string(keptTones.size()) + " kept, the rest grown from them"));
}

void SearchWindow::StartOver() {
  Release();
  // While listening, the Editor holds a candidate, so the start is the snapshot's tone. After Take
  // there is no snapshot, and the tone now in the Editor becomes the new origin.
  origin_ = before_ ? before_->tone : p_.tone.ToneData;
  firstGeneration();
}

void SearchWindow::Take() {
  if (current_ < 0 || current_ >= static_cast<int>(candidates_.size())) return;
  Release();
  const ToneArray chosen = candidates_[static_cast<std::size_t>(current_)];
  // The tone from before listening is what Undo gives back, as after Random.
  if (before_) {
    // Puts the earlier tone back unsent, so that the backup made in TakeMadeTone holds it and not
    // the candidate; the synthesizer gets just the chosen tone.
    PutBack(p_, *before_, false);
    before_.reset();
  }
  // Generation and cell, both counted from 1: current_ 4 in generation 3 gives "Search 3.5".
  TakeMadeTone(p_, chosen, "Search " + std::to_string(generation_) + "." + std::to_string(current_ + 1));
  showStatus("Took " + std::to_string(current_ + 1) + " into the Editor");
}

void SearchWindow::StoreInLibrary() {
  if (current_ < 0 || !links_.storeInLibrary) return;
  const auto done = links_.storeInLibrary(candidates_[static_cast<std::size_t>(current_)]);
  showStatus(done ? *done : "Nothing stored: select a slot in the Library");
}

void SearchWindow::putBackIfListening() {
  if (!before_) return;
  // A candidate edited meanwhile is the user's tone now.
  if (current_ >= 0 && p_.tone.ToneData == candidates_[static_cast<std::size_t>(current_)]) PutBack(p_, *before_, true);
  before_.reset();
}

void SearchWindow::cellKey(int k, ui::KeyEvent& e) {
  const int cols = cells_ == 16 ? 4 : 3;
  int to = -1;
  switch (e.keyCode) {
    case ui::keys::Left: to = k - 1; break;
    case ui::keys::Right: to = k + 1; break;
    case ui::keys::Up: to = k - cols; break;
    case ui::keys::Down: to = k + cols; break;
    case ui::keys::Space:
      e.handled = true;
      if (!e.autoRepeat) ToggleKeep(k);
      return;
    case ui::keys::Return:
      e.handled = true;
      // Take works on current_, so a cell not yet listened to is loaded first, and its note ends
      // at once.
      if (current_ != k) Audition(k), Release();
      Take();
      return;
    default: return;
  }
  e.handled = true;
  // Left and Right run on across row ends: in a 3 x 3 grid, Left from cell 3 goes to 2. Up from 1
  // gives -2 and Down from 7 gives 10, and both are refused.
  if (e.autoRepeat || to < 0 || to >= cells_) return;
  // Focus moves first: the old cell's onLostFocus calls Release, which would end the new note if
  // Audition had already started it.
  Srch_Cell[static_cast<std::size_t>(to)]->setFocus();
  Audition(to);
}

}  // namespace zephyra
