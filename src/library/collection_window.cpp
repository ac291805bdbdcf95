/*
 * Drives a window that lists, searches, auditions and annotates the tones held in a Collection
 * database. Work on the database goes through ask(): the job runs on the worker, and its answer
 * comes back through host.post and is turned into rows, status text or the next request. rows_
 * stands line for line beside the list box, and view_ tells whether those rows are a search, a
 * similarity result or duplicates. indexing_, report_ and updateAgain_ tie updates, the folder
 * watcher and the status line together. A click only lends a tone to the Editor; auditioning_
 * remembers that until Take keeps it or RestoreTone gives the old one back.
 */
#include "library/collection_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "library/window_parts.h"

namespace zephyra {

namespace {

using namespace collection;
using namespace library_look;
using ui::place;
constexpr int SearchDelayMs = 250;  // typing pauses this long before the search runs
constexpr int ProgressMs = 100;
constexpr int SimilarCount = 50;
constexpr unsigned DefaultPreviewRate = 48000;  // until the audio output runs (it plays any rate)
constexpr int PrefetchAfter = 3, PrefetchBefore = 1;  // rows made ready around a click
constexpr const char* PreviewPreference = "preview-from-cache";

// Makes s exactly w bytes long, so that the columns of the monospaced rows line up. Cutting comes
// first; otherwise w - s.size() would wrap round to a huge unsigned count.
std::string fit(std::string s, std::size_t w) {
  if (s.size() > w) s.resize(w);
  s.append(w - s.size(), ' ');
  return s;
}

// The spaces go in front, so numbers line up on their last digit: "7" in a width of 3 becomes two
// spaces and "7".
std::string fitRight(const std::string& s, std::size_t w) { return s.size() >= w ? s.substr(0, w) : std::string(w - s.size(), ' ') + s; }

// Splits on commas, trims spaces at both ends of each piece and drops pieces that hold nothing
// else. " warm, , old pad " gives "warm" and "old pad"; the space inside a tag stays.
std::vector<std::string> splitTags(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    // npos means the piece is empty or all spaces. With one non-space found, find_last_not_of must
    // succeed too, so the length below is at least 1.
    const auto b = cur.find_first_not_of(' ');
    if (b != std::string::npos) out.push_back(cur.substr(b, cur.find_last_not_of(' ') - b + 1));
    cur.clear();
  };
  for (char c : s) {
    if (c == ',')
      flush();
    else
      cur.push_back(c);
  }
  // The last tag has no comma after it, so it is still in cur when the loop ends.
  flush();
  return out;
}

// A phase without a text of its own gives an empty string, never null, so progressTick can build a
// std::string from the result.
const char* phaseText(int phase) {
  switch (phase) {
    case Progress::Scanning: return "Looking for tone files";
    case Progress::Reading: return "Reading";
    case Progress::Sounds: return "Describing the sounds";
    default: return "";
  }
}

}  // namespace

// One list line in fixed columns: name at 0, category at 11, favourite at 20, rating at 22,
// brightness at 28, attack at 36, decay at 44, place count at 52, tags at 56. placeHeadings
// repeats these numbers, so a changed width here must be changed there as well.
std::string CollectionWindow::ToneRowText(const ToneRow& t, double distance) {
  std::string s;
  // A negative distance means there is none to show. Otherwise the number and its space take 6
  // characters for distances below 100, which is the shift showRows gives the headings in the
  // Similar view.
  if (distance >= 0) {
    char d[16];
    std::snprintf(d, sizeof d, "%5.2f ", distance);
    s += d;
  }
  s += fit(t.name.empty() ? "(no name)" : t.name, 10) + " ";
  std::string cat = t.category;
  // The mark uses up one of the 8 characters, so a suggested category shows at most its first 7.
  if (t.categoryOrigin == "sound") cat = "~" + cat;  // the sound's suggestion
  s += fit(cat, 8) + " ";
  s += t.favourite ? '*' : ' ';
  s += ' ';
  // The rating is drawn as plus signs, 3 as "+++" and two spaces. The clamp keeps a negative
  // rating from becoming an enormous string length in the cast.
  s += fit(std::string(static_cast<std::size_t>(std::clamp(t.rating, 0, 5)), '+'), 5) + " ";
  if (t.sound) {
    char b[48];
    std::snprintf(b, sizeof b, "%5.0fHz %5.0fms %5.0fms", BrightnessHz(*t.sound), AttackMs(*t.sound), DecayMs(*t.sound));
    s += b;
  } else {
    // These 23 characters are as wide as the three measured values (7 + 1 + 7 + 1 + 7), with each
    // dash under the last character of its column, so the place count stays at column 52.
    s += "      -       -       -";
  }
  s += " " + fitRight(std::to_string(t.placeCount), 3);
  if (!t.tags.empty()) s += " " + t.tags;
  return s;
}

// Builds the controls, then the helpers that call back into the window, then the handlers, and
// last asks the worker to open the database. The constructor does not wait for that: the first
// rows arrive later, through the callback of the open job.
CollectionWindow::CollectionWindow(platform::Host& host, CollectionLinks links)
    : ui::Form("Collection", "Library - Collection"), host_(host), links_(std::move(links)) {
  border = Border::FixedTool;
  backColor = ui::colors::DarkGrey;
  keyPreview = true;
  layout();
  buildMenus();

  // Posted calls can still be queued when the window is destroyed. They hold this weak pointer and
  // do nothing once alive_ is gone, so they never reach a dead window through their captured this.
  std::weak_ptr<bool> alive = alive_;
  worker_ = std::make_unique<CollectionWorker>([&host, alive](std::function<void()> fn) {
    host.post([alive, fn = std::move(fn)] {
      if (alive.lock()) fn();
    });
  });
  preview_ = std::make_unique<PreviewPlayer>(
      std::make_unique<PreviewCache>(links_.previewDir.empty() ? PreviewCache::DefaultDir() : links_.previewDir),
      [&host, alive](std::function<void()> fn) {
        host.post([alive, fn = std::move(fn)] {
          if (alive.lock()) fn();
        });
      },
      [this](Clip clip, unsigned rate) { return links_.playClip && links_.playClip(std::move(clip), rate); });
  // Fires once for each burst of folder changes, since the handler switches its own timer off. A
  // change noticed while an index runs is only noted in updateAgain_, because Update returns at
  // once while indexing_ is set; the running update starts the next one when it ends.
  followTimer_ = host_.createTimer();
  followTimer_->setInterval(FollowDelayMs);
  followTimer_->onTick = [this] {
    followTimer_->setEnabled(false);
    if (indexing_)
      updateAgain_ = true;
    else
      Update();
  };
  // The watcher only posts; the timer is touched later, in the posted call. Off and on again
  // restarts the delay, so a folder into which many files are being copied is read after the
  // changes pause and not once for each file.
  watch_ = std::make_unique<FolderWatch>([&host, alive, this] {
    host.post([alive, this] {
      if (!alive.lock()) return;
      followTimer_->setEnabled(false);  // the delay starts again
      followTimer_->setEnabled(true);
    });
  });
  progressTimer_ = host_.createTimer();
  progressTimer_->setInterval(ProgressMs);
  progressTimer_->onTick = [this] { progressTick(); };
  searchTimer_ = host_.createTimer();
  searchTimer_->setInterval(SearchDelayMs);
  // A one-shot as well: without switching itself off it would repeat the search every
  // SearchDelayMs.
  searchTimer_->onTick = [this] {
    searchTimer_->setEnabled(false);
    Search();
  };

  // Each change of the text restarts the wait, so a word typed quickly costs one search and not
  // one for each letter.
  Col_Search.onChange = [this] {
    searchTimer_->setEnabled(false);
    searchTimer_->setEnabled(true);
  };
  Col_Search.onKeyDown = [this](ui::KeyEvent& e) {
    if (e.keyCode == ui::keys::Return) {
      e.handled = true;
      // Return searches now; a wait still running from the typing would repeat the same search a
      // moment later.
      searchTimer_->setEnabled(false);
      Search();
    }
  };
  Col_Saved.onClick = [this] {
    if (Col_Saved.listIndex < 0 || static_cast<std::size_t>(Col_Saved.listIndex) >= saved_.size()) return;
    Col_Search.text = saved_[static_cast<std::size_t>(Col_Saved.listIndex)].second;
    Search();
  };
  Col_SaveSearch.onClick = [this] { SaveSearch(); };
  Col_SortName.onClick = [this] { SortBy(SortBy::Name); };
  Col_SortCategory.onClick = [this] { SortBy(SortBy::Category); };
  Col_SortRating.onClick = [this] { SortBy(SortBy::Rating); };
  Col_SortBright.onClick = [this] { SortBy(SortBy::Brightness); };
  Col_SortAttack.onClick = [this] { SortBy(SortBy::Attack); };
  Col_SortDecay.onClick = [this] { SortBy(SortBy::Decay); };
  Col_SortPlaces.onClick = [this] { SortBy(SortBy::Places); };
  Col_Tones.onClick = [this] { Col_Tones_Click(); };
  Col_Tones.onDblClick = [this] { Take(); };
  Col_Cancel.onClick = [this] { Cancel(); };
  Col_AddFolder.onClick = [this] { AddFolder(); };
  Col_Update.onClick = [this] { Update(); };
  Col_Similar.onClick = [this] { FindSimilar(); };
  Col_Duplicates.onClick = [this] { ShowDuplicates(); };
  Col_ToLibrary.onClick = [this] { ToLibrary(); };
  Col_OpenFile.onClick = [this] { OpenFile(); };
  // The note lasts as long as the button is held: it starts on mouse down and onMouseUp ends it.
  // That is why Play has no onClick.
  Col_Play.onMouseDown = [this](const ui::MouseEvent&) {
    if (!currentRow() || !links_.playCheckNote) return;
    preview_->stop();  // the check note alone
    // The selected tone is the Editor's (the click loaded it); without Auto Send it goes out now.
    if (links_.autoSend && !links_.autoSend() && links_.sendTone) links_.sendTone();
    links_.playCheckNote();
  };
  Col_Play.onMouseUp = [this](const ui::MouseEvent&) {
    if (links_.endPreview) links_.endPreview();
  };
  Col_Favourite.onClick = [this] { ToggleFavourite(); };
  Col_Rating.onClick = [this] { Rate(); };
  Col_Tags.onClick = [this] { EditTags(); };
  Col_Category.onClick = [this] { EditCategory(); };
  Col_Notes.onClick = [this] { EditNotes(); };
  Col_EditRules.onClick = [this] { ToggleRules(); };
  onKeyDown = [this](ui::KeyEvent& e) { Form_KeyDown(e); };
  // Closing the window while a tone is only on audition puts the Editor's own tone back. After
  // Take the flag is false and the taken tone stays.
  onQueryUnload = [this](bool&) {
    if (auditioning_) RestoreTone();
  };
  onUnload = [this] {
    Cancel();
    preview_->stop();
    if (links_.onClosed) links_.onClosed();
  };

  // Open the database, then show everything in it.
  const std::string path = links_.databasePath.empty() ? Collection::DefaultPath() : links_.databasePath;
  setStatus("Opening the collection...");
  ask<std::string>([path](Collection& c) { return c.open(path); },
                   [this](std::string error) {
                     // An empty error means the database opened. The text is kept because
                     // updateCommands, Search, ShowDuplicates, AddFolder and Update test it to
                     // refuse work on a collection that is not open.
                     openError_ = error;
                     if (!error.empty()) {
                       setStatus(error);
                       host_.messageBox(error, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
                       updateCommands();
                       return;
                     }
                     // These requests are made in here, after a successful open, because they read
                     // the database. The stored rows are asked for before the folder check, so the
                     // list need not wait for an update.
                     reloadSaved();
                     ask<bool>([](Collection& c) { return c.preference(PreviewPreference) == "1"; },
                               [this](bool on) {
                                 previewFromCache_ = on;
                                 Menu_Col_PreviewCache.checked = on;
                               });
                     Search();
                     // What changed in the folders since the last time (quick when nothing did).
                     ask<bool>([](Collection& c) { return !c.folders().empty(); },
                               [this](bool any) {
                                 // With no folders there is nothing to index, but the watcher is
                                 // still given the list, empty as it is.
                                 if (any) Update();
                                 followFolders();
                               });
                   });
  updateCommands();
}

// The helpers hold callbacks that use this window, so they are ended here by hand, while its
// members still exist, and not left to the order in which the members are declared.
CollectionWindow::~CollectionWindow() {
  *alive_ = false;
  watch_.reset();
  preview_.reset();
  worker_.reset();  // joins the worker before the controls go
}

// Runs job on the worker and done with its result in a posted call. The job must not touch the
// window or its controls: whatever it needs is captured by value beforehand. done may use the
// window freely, and may call ask again, as the chain in the constructor does.
template <class R>
void CollectionWindow::ask(std::function<R(Collection&)> job, std::function<void(R)> done) {
  // Counts the jobs asked for and not yet answered. It goes down before done runs, so a request
  // made inside done is counted on its own.
  ++pending_;
  worker_->ask<R>(std::move(job), [this, done = std::move(done)](R r) {
    --pending_;
    done(std::move(r));
    // Answers arrive outside any user action, so the changed controls are redrawn from here. ui()
    // can be null, which is why it is tested first.
    if (ui::Ui* u = ui()) u->refresh();
  });
}

void CollectionWindow::layout() {
  width = 640;
  height = 600;
  place(Label_Search, 8, 10, 44, 16);
  styleLabel(Label_Search, "Search:");
  place(Col_Search, 54, 6, 360, 22);
  Col_Search.backColor = ui::colors::White;
  Col_Search.foreColor = ui::colors::Black;
  Col_Search.tabIndex = 0;
  place(Col_Saved, 420, 6, 150, 22);
  Col_Saved.backColor = ui::colors::White;
  Col_Saved.tabIndex = 1;
  place(Col_SaveSearch, 576, 5, 56, 24);
  Col_SaveSearch.caption = "Save";

  placeHeadings(0);
  styleLabel(Col_SortTags, "Tags");

  place(Col_Tones, 8, 54, 624, 340);
  display(Col_Tones);
  Col_Tones.fontName = ListFont;
  Col_Tones.fontSize = 9;
  Col_Tones.multiSelect = true;
  Col_Tones.tabIndex = 2;
  // The rules editor lies exactly over the tone list. ToggleRules shows one and hides the other,
  // so the two rectangles must stay the same.
  place(Col_Rules, 8, 54, 624, 340);
  Col_Rules.multiLine = true;
  Col_Rules.fontName = ListFont;
  Col_Rules.fontSize = 9;
  Col_Rules.backColor = ui::colors::White;
  Col_Rules.foreColor = ui::colors::Black;
  Col_Rules.visible = false;

  place(Col_Detail, 8, 400, 624, 48);
  display(Col_Detail);
  Col_Detail.fontSize = 8;
  Col_Detail.tabStop = false;
  placeStatus(Col_Status, 8, 452, 624);
  progress().place(8, 476, 624);

  placeButtons({{&Col_AddFolder, "Add Folder", 84}, {&Col_Update, "Update", 84}, {&Col_Similar, "Find Similar", 84},
                {&Col_Duplicates, "Duplicates", 84}, {&Col_ToLibrary, "To Library", 84}, {&Col_OpenFile, "Open File", 84},
                {&Col_Play, "Play", 84}},
               8, 504, 24, 5);
  placeButtons({{&Col_Favourite, "Favourite", 84}, {&Col_Rating, "Rating", 84}, {&Col_Tags, "Tags", 84},
                {&Col_Category, "Category", 84}, {&Col_Notes, "Notes", 84}, {&Col_EditRules, "Rules", 84}},
               8, 534, 24, 5);
}

void CollectionWindow::placeHeadings(int shift) {
  // The column headings sit over the columns of the list's monospaced rows (7 pixels a character);
  // Find Similar's distance comes first and moves them `shift` characters to the right.
  struct Head {
    ui::Control* c;
    const char* caption;
    int col, chars;
  };
  // col and chars are counted in characters of ToneRowText's line. Fav/Rating starts at the
  // favourite star (20) and spans the 7 characters up to the end of the plus signs (26).
  const Head heads[] = {{&Col_SortName, "Name", 0, 10},    {&Col_SortCategory, "Category", 11, 8},
                        {&Col_SortRating, "Fav/Rating", 20, 7}, {&Col_SortBright, "Bright", 28, 7},
                        {&Col_SortAttack, "Attack", 36, 7}, {&Col_SortDecay, "Decay", 44, 7},
                        {&Col_SortPlaces, "In", 52, 3}};
  for (const Head& h : heads) {
    // Category without a shift starts at 10 + 11 * 7 = 87 and is 8 * 7 + 4 = 60 wide. With the
    // Similar view's shift of 6 it starts at 10 + 17 * 7 = 129.
    place(*h.c, 10 + (h.col + shift) * 7, 34, h.chars * 7 + 4, 18);
    h.c->caption = h.caption;
    h.c->fontSize = 7.5;
    h.c->tabStop = false;
  }
  place(Col_SortTags, 10 + (56 + shift) * 7, 36, 60, 16);
}

void CollectionWindow::buildMenus() {
  Menu_Col_File.children = {&Menu_Col_AddFolder, &Menu_Col_Update, &Menu_Col_Sep1, &Menu_Col_Close};
  Menu_Col_Tone.children = {&Menu_Col_Similar, &Menu_Col_Duplicates, &Menu_Col_ToLibrary, &Menu_Col_OpenFile, &Menu_Col_Sep2,
                            &Menu_Col_Favourite, &Menu_Col_Rating, &Menu_Col_Tags, &Menu_Col_Category, &Menu_Col_Notes,
                            &Menu_Col_Sep3,      &Menu_Col_PreviewCache};
  Menu_Col_Search.children = {&Menu_Col_SaveSearch, &Menu_Col_DeleteSearch, &Menu_Col_EditRules};
  menus = {&Menu_Col_File, &Menu_Col_Tone, &Menu_Col_Search};
  Menu_Col_AddFolder.onClick = [this] { AddFolder(); };
  Menu_Col_Update.onClick = [this] { Update(); };
  Menu_Col_Close.onClick = [this] {
    if (ui::Ui* u = ui()) u->close(*this);
  };
  Menu_Col_Similar.onClick = [this] { FindSimilar(); };
  Menu_Col_Duplicates.onClick = [this] { ShowDuplicates(); };
  Menu_Col_ToLibrary.onClick = [this] { ToLibrary(); };
  Menu_Col_OpenFile.onClick = [this] { OpenFile(); };
  Menu_Col_Favourite.onClick = [this] { ToggleFavourite(); };
  Menu_Col_Rating.onClick = [this] { Rate(); };
  Menu_Col_Tags.onClick = [this] { EditTags(); };
  Menu_Col_Category.onClick = [this] { EditCategory(); };
  Menu_Col_Notes.onClick = [this] { EditNotes(); };
  Menu_Col_PreviewCache.onClick = [this] { TogglePreviewFromCache(); };
  Menu_Col_SaveSearch.onClick = [this] { SaveSearch(); };
  Menu_Col_DeleteSearch.onClick = [this] { DeleteSearch(); };
  Menu_Col_EditRules.onClick = [this] { ToggleRules(); };
}

// ---- the view ---------------------------------------------------------------------------------

void CollectionWindow::setStatus(const std::string& text) { Col_Status.caption = text; }

// Replaces the whole list. rows_ and Col_Tones.items must be filled together and in the same
// order, because currentRow and selectedRows use the list's index as an index into rows_.
void CollectionWindow::showRows(std::vector<Row> rows, View view) {
  // The selected row stays selected when it is there again (an update, an edit).
  std::optional<Row> was;
  // A copy and not the pointer, since the assignment to rows_ below destroys the row it points to.
  // When the view changes nothing is remembered, and the new list starts without a selection.
  if (const Row* r = currentRow(); r && view == view_) was = *r;
  const int top = Col_Tones.topIndex;
  rows_ = std::move(rows);
  view_ = view;
  placeHeadings(view == View::Similar ? 6 : 0);
  Col_Tones.items.clear();
  for (const Row& r : rows_) {
    switch (r.kind) {
      case Row::Kind::Tone: Col_Tones.items.push_back(ToneRowText(r.tone, r.distance)); break;
      case Row::Kind::Heading: Col_Tones.items.push_back(r.place.name); break;
      case Row::Kind::Place: Col_Tones.items.push_back("   " + fit(r.place.name, 10) + " " + r.place.where()); break;
    }
  }
  Col_Tones.selectedRows.clear();
  Col_Tones.listIndex = -1;
  Col_Tones.topIndex = 0;
  for (std::size_t i = 0; was && i < rows_.size(); ++i) {
    const Row& r = rows_[i];
    // The tone's id is enough for a search or similarity row. In the duplicates one tone has
    // several rows with the same id, so there the file path and the slot decide as well.
    if (r.kind != was->kind || r.tone.id != was->tone.id) continue;
    if (r.kind == Row::Kind::Place && (r.place.path != was->place.path || r.place.slot != was->place.slot)) continue;
    Col_Tones.listIndex = static_cast<int>(i);
    Col_Tones.selectedRows = {static_cast<int>(i)};
    // Keeps the old scroll position, but never below the selected row. If the list was scrolled to
    // 40 and the row is now at 12, the top becomes 12.
    Col_Tones.topIndex = std::clamp(top, 0, static_cast<int>(i));
    updateCommands();
    // Leaves before the detail text is cleared, since it still belongs to the row just selected
    // again.
    return;
  }
  Col_Detail.caption.clear();
  updateCommands();
}

// Null when nothing is selected, when the index lies outside rows_, and on a heading, which has no
// tone. The pointer goes into rows_ and is valid only until the next showRows, so anything an ask
// callback needs later is copied first.
const CollectionWindow::Row* CollectionWindow::currentRow() const {
  const int i = Col_Tones.listIndex;
  if (i < 0 || static_cast<std::size_t>(i) >= rows_.size()) return nullptr;
  const Row& r = rows_[static_cast<std::size_t>(i)];
  return r.kind == Row::Kind::Heading ? nullptr : &r;
}

std::vector<const CollectionWindow::Row*> CollectionWindow::selectedRows() const {
  std::vector<const Row*> out;
  std::vector<int> sel = Col_Tones.selectedRows;
  // With no multiple selection the current line counts as the selection, so To Library also works
  // after a plain click.
  if (sel.empty() && Col_Tones.listIndex >= 0) sel.push_back(Col_Tones.listIndex);
  for (int i : sel)
    if (i >= 0 && static_cast<std::size_t>(i) < rows_.size() && rows_[static_cast<std::size_t>(i)].kind != Row::Kind::Heading)
      out.push_back(&rows_[static_cast<std::size_t>(i)]);
  return out;
}

// Sets buttons and menu items from three facts: the database is open, there is a current tone, at
// least one tone is selected. It has to run again after a change of the rows, the selection,
// indexing_ or the saved searches.
void CollectionWindow::updateCommands() {
  const bool open = openError_.empty();
  const bool one = currentRow() != nullptr;
  const bool any = !selectedRows().empty();
  for (ui::Control* c : {&Col_Similar, &Col_OpenFile, &Col_Play, &Col_Favourite, &Col_Rating, &Col_Tags, &Col_Category, &Col_Notes})
    c->enabled = open && one;
  Col_ToLibrary.enabled = open && any;
  for (ui::Control* c : {&Col_AddFolder, &Col_Update, &Col_Duplicates, &Col_SaveSearch, &Col_EditRules, &Col_Search})
    c->enabled = open;
  // Overrides the loop above for these two: a second index must not be started while one runs.
  Col_AddFolder.enabled = Col_Update.enabled = open && !indexing_;
  Menu_Col_AddFolder.enabled = Col_AddFolder.enabled;
  Menu_Col_Update.enabled = Col_Update.enabled;
  Menu_Col_Similar.enabled = Menu_Col_OpenFile.enabled = Menu_Col_Favourite.enabled = Menu_Col_Rating.enabled =
      Menu_Col_Tags.enabled = Menu_Col_Category.enabled = Menu_Col_Notes.enabled = open && one;
  Menu_Col_ToLibrary.enabled = open && any;
  Menu_Col_Duplicates.enabled = Menu_Col_SaveSearch.enabled = Menu_Col_EditRules.enabled = open;
  Menu_Col_DeleteSearch.enabled = open && Col_Saved.listIndex >= 0;
  progress().show(indexing_);
}

void CollectionWindow::reloadSaved() {
  ask<std::vector<std::pair<std::string, std::string>>>([](Collection& c) { return c.savedSearches(); },
                                                        [this](std::vector<std::pair<std::string, std::string>> s) {
                                                          saved_ = std::move(s);
                                                          Col_Saved.items.clear();
                                                          for (const auto& [name, q] : saved_) Col_Saved.items.push_back(name);
                                                          // Clearing the choice also makes updateCommands
                                                          // disable Delete Search until a saved search is
                                                          // picked again.
                                                          Col_Saved.listIndex = -1;
                                                          updateCommands();
                                                        });
}

// Runs the current view's query again after an update or new category rules have changed the data.
void CollectionWindow::refreshView() {
  switch (view_) {
    case View::Search: Search(); break;
    case View::Duplicates: ShowDuplicates(); break;
    case View::Similar: break;  // kept as found
  }
}

// ---- searching ----------------------------------------------------------------------------------

void CollectionWindow::Search() {
  if (!openError_.empty()) return;
  struct Result {
    std::vector<ToneRow> rows;
    std::string error;
    std::int64_t tones = 0, places = 0;
  };
  const std::string query = Col_Search.text;
  const collection::SortBy sort = sort_;
  const bool desc = descending_;
  ask<Result>(
      [query, sort, desc](Collection& c) {
        Result r;
        // The rows and both counts come from one job, so no other job of this window can run
        // between them.
        r.rows = c.search(query, sort, desc, &r.error);
        r.tones = c.toneCount();
        r.places = c.placeCount();
        return r;
      },
      [this](Result r) {
        std::vector<Row> rows;
        // The -1 is the distance: ToneRowText then leaves that column out.
        for (ToneRow& t : r.rows) rows.push_back(Row{Row::Kind::Tone, std::move(t), {}, -1});
        showRows(std::move(rows), View::Search);
        // The status line goes to the first of these that applies: an error in the query, the
        // report of an update that has just ended, the counts. While an index runs the counts are
        // held back, because progressTick writes its own text there.
        if (!r.error.empty()) {
          setStatus(r.error);
        } else if (!report_.empty()) {
          setStatus(report_);  // what the update just did
          // Shown once. The next search goes back to the counts.
          report_.clear();
        } else if (!indexing_) {
          setStatus(std::to_string(rows_.size()) + " of " + std::to_string(r.tones) + " tones (" + std::to_string(r.places) +
                    " places)");
        }
      });
}

// The parameter type needs its namespace, because plain SortBy finds this method inside the class.
// In SortBy::Rating it works without, since only types and namespaces are looked up before the two
// colons.
void CollectionWindow::SortBy(collection::SortBy key) {
  // The same heading again reverses the order. A new one starts ascending, except for rating and
  // places, which start with the highest.
  if (sort_ == key)
    descending_ = !descending_;
  else
    descending_ = key == SortBy::Rating || key == SortBy::Places;  // the most first
  sort_ = key;
  // Search rows are sorted by the collection, so a new query is needed. In the duplicates view the
  // key is only remembered and takes effect at the next search.
  if (view_ == View::Search) {
    Search();
    return;
  }
  if (view_ == View::Similar) {
    // The found tones, sorted here (they are few).
    std::stable_sort(rows_.begin(), rows_.end(), [key, desc = descending_](const Row& a, const Row& b) {
      auto value = [key](const Row& r) -> double {
        const auto& s = r.tone.sound;
        switch (key) {
          // A tone without sound values counts as 0, so it comes first going up and last going
          // down.
          case SortBy::Brightness: return s ? BrightnessHz(*s) : 0;
          case SortBy::Attack: return s ? AttackMs(*s) : 0;
          case SortBy::Decay: return s ? DecayMs(*s) : 0;
          case SortBy::Rating: return r.tone.rating;
          case SortBy::Places: return r.tone.placeCount;
          default: return r.distance;
        }
      };
      if (key == SortBy::Name || key == SortBy::Category || key == SortBy::File) {
        const std::string& x = key == SortBy::Category ? a.tone.category : a.tone.name;
        const std::string& y = key == SortBy::Category ? b.tone.category : b.tone.name;
        return desc ? y < x : x < y;
      }
      // The descending order swaps the two sides. Negating the result would make equal values each
      // come before the other, which std::stable_sort does not allow.
      return desc ? value(b) < value(a) : value(a) < value(b);
    });
    // The move leaves rows_ empty, so showRows finds no current row and clears the selection. The
    // list's index still dates from before the sort and would now point to another tone.
    std::vector<Row> rows = std::move(rows_);
    showRows(std::move(rows), View::Similar);
  }
}

void CollectionWindow::FindSimilar() {
  const Row* r = currentRow();
  if (!r) return;
  // Copied out of the row, because the job runs later. A place row uses its own bytes, a tone row
  // those of the tone's first place.
  const ToneBytes tone = r->kind == Row::Kind::Place ? r->place.bytes : r->tone.first.bytes;
  // Kept in a member, since the result callback names the tone again after the selection may have
  // moved.
  similarTo_ = ToneName(tone);
  setStatus("Listening for tones like " + similarTo_ + "...");
  ask<std::vector<SimilarHit>>([tone](Collection& c) { return c.similar(tone, SimilarCount, true); },
                               [this](std::vector<SimilarHit> hits) {
                                 std::vector<Row> rows;
                                 for (SimilarHit& h : hits) rows.push_back(Row{Row::Kind::Tone, std::move(h.tone), {}, h.distance});
                                 showRows(std::move(rows), View::Similar);
                                 setStatus("The " + std::to_string(rows_.size()) + " tones nearest to " + similarTo_ +
                                           " by sound (distance first)");
                               });
}

void CollectionWindow::ShowDuplicates() {
  if (!openError_.empty()) return;
  ask<std::vector<std::vector<Place>>>([](Collection& c) { return c.duplicates(); },
                                       [this](std::vector<std::vector<Place>> groups) {
                                         std::vector<Row> rows;
                                         for (auto& g : groups) {
                                           // A heading carries its text in place.name, where
                                           // showRows looks for it. currentRow and selectedRows
                                           // pass over it, so no command acts on it.
                                           Row h;
                                           h.kind = Row::Kind::Heading;
                                           h.place.name = "-- " + std::to_string(g.size()) + " places of one tone --";
                                           rows.push_back(std::move(h));
                                           for (Place& p : g) {
                                             Row r;
                                             r.kind = Row::Kind::Place;
                                             // The id lets a click look up all places of the tone,
                                             // and the name is what that detail text compares the
                                             // names of the places with.
                                             r.tone.id = p.toneId;
                                             r.tone.name = p.name;
                                             r.tone.first = p;
                                             // Must stay the last use of p: the lines above copy
                                             // from it, and the move empties it.
                                             r.place = std::move(p);
                                             rows.push_back(std::move(r));
                                           }
                                         }
                                         showRows(std::move(rows), View::Duplicates);
                                         setStatus(std::to_string(groups.size()) +
                                                   " tones found in more than one place (names ignored)");
                                       });
}

// ---- indexing -----------------------------------------------------------------------------------

void CollectionWindow::AddFolder() {
  if (!openError_.empty() || indexing_ || !links_.showToneDialog) return;
  const std::string folder = links_.showToneDialog("Folder", "Add a Folder to the Collection");
  if (folder.empty()) return;
  ask<std::string>([folder](Collection& c) { return c.addFolder(folder); },
                   [this](std::string error) {
                     if (!error.empty()) {
                       host_.messageBox(error, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
                       return;
                     }
                     Update();
                     followFolders();
                   });
}

// Starts an index run unless one is going. indexing_ is set here, before the job is even queued,
// so a second call cannot slip in between, and it is cleared only when the report arrives.
void CollectionWindow::Update() {
  if (!openError_.empty() || indexing_) return;
  indexing_ = true;
  // Cancel leaves this flag set, so it has to be cleared before the job is queued, or one
  // cancelled update would stop the next one too.
  worker_->progress().cancel = false;
  progressTimer_->setEnabled(true);
  setStatus("Looking for tone files...");
  updateCommands();
  Progress* progress = &worker_->progress();
  ask<IndexReport>([progress](Collection& c) { return c.index(progress); },
                   [this](IndexReport r) {
                     indexing_ = false;
                     progressTimer_->setEnabled(false);
                     updateCommands();
                     std::string text = std::to_string(r.tones) + " tones in " + std::to_string(r.places) + " places; " +
                                        std::to_string(r.read + r.touched) + " of " + std::to_string(r.files) +
                                        " files read, " + std::to_string(r.rendered) + " sounds described";
                     if (r.failed) text += ", " + std::to_string(r.failed) + " without a tone";
                     if (r.cancelled) text = "Cancelled. " + text;
                     setStatus(text);
                     // refreshView below starts a search whose answer would overwrite this text
                     // with the counts. Search finds it in report_ and shows it again.
                     if (view_ == View::Search) report_ = text;
                     refreshView();
                     if (updateAgain_) {
                       // Cleared before the new run, so that changes noticed during that run can
                       // set it again and are not lost.
                       updateAgain_ = false;
                       Update();
                     }
                   });
}

// Gives the watcher the complete list of folders from the database each time, after opening and
// after a folder was added.
void CollectionWindow::followFolders() {
  ask<std::vector<std::string>>([](Collection& c) { return c.folders(); },
                                [this](std::vector<std::string> folders) { watch_->watch(std::move(folders)); });
}

// Only sets a flag for the index to see. indexing_ stays true and Update stays disabled until the
// job returns its report, which then begins with "Cancelled."
void CollectionWindow::Cancel() {
  if (indexing_) worker_->progress().cancel = true;
}

void CollectionWindow::progressTick() {
  const Progress& p = worker_->progress();
  // Read once into locals, because the worker goes on counting: the bar and the text then show the
  // same numbers.
  const int total = p.total, done = p.done;
  progress().set(done, total);
  // In the Idle phase the status line is left alone, so the text set by Update stays until the
  // index has begun.
  if (p.phase != Progress::Idle)
    setStatus(std::string(phaseText(p.phase)) + "... " + std::to_string(done) + " of " + std::to_string(total));
  if (ui::Ui* u = ui()) u->refresh();
}

// ---- the tones ----------------------------------------------------------------------------------

void CollectionWindow::Col_Tones_Click() {
  updateCommands();
  const Row* r = currentRow();
  if (!r) return;
  const ToneBytes bytes = r->kind == Row::Kind::Place ? r->place.bytes : r->tone.first.bytes;
  // The details: every place the tone occurs, its category and where it came from.
  const std::int64_t id = r->tone.id;
  // Copies for the callback below, since r is no longer valid once showRows has replaced the rows.
  const std::string category = r->tone.category, origin = r->tone.categoryOrigin, notes = r->tone.notes;
  const std::string byName = r->tone.nameCategory, bySound = r->tone.soundCategory;
  ask<std::vector<Place>>([id](Collection& c) { return c.places(id); },
                          [this, id, category, origin, notes, byName, bySound](std::vector<Place> places) {
                            const Row* now = currentRow();
                            // The user may have clicked on while the places were fetched. An
                            // answer for a tone that is no longer the current one is dropped.
                            if (!now || now->tone.id != id) return;
                            std::string text = "In " + std::to_string(places.size()) + (places.size() == 1 ? " place: " : " places: ");
                            // Lists at most four places, with the name in brackets where it
                            // differs from the row's. A tone in six places reads "In 6 places:",
                            // four of them, then ", ...".
                            for (std::size_t i = 0; i < places.size() && i < 4; ++i)
                              text += (i ? ", " : "") + places[i].where() + (places[i].name != now->tone.name ? " (" + places[i].name + ")" : "");
                            if (places.size() > 4) text += ", ...";
                            text += "\nCategory: " + (category.empty() ? std::string("none") : category);
                            if (origin == "user") text += " (yours)";
                            if (origin == "name") text += " (from the name)";
                            if (origin == "sound") text += " (from the sound)";
                            // A suggestion is mentioned only where it differs from the category in
                            // use, so the text does not say the same thing twice.
                            if (!bySound.empty() && bySound != category) text += "; the sound suggests " + bySound;
                            if (!byName.empty() && byName != category) text += "; the name suggests " + byName;
                            if (!notes.empty()) text += "\nNotes: " + notes;
                            Col_Detail.caption = text;
                          });
  if (!links_.loadTone) return;
  LibraryTone t;
  t.tone = bytes;
  links_.loadTone(t, ToneLoad::Audition);
  auditioning_ = true;
  // The links are optional callbacks, and calling an empty std::function throws, so each is tested
  // before it is called. The tone goes to the synthesizer only with MIDI enabled and Auto Send on.
  if (links_.midiEnabled && links_.midiEnabled() && links_.autoSend && links_.autoSend() && links_.sendTone) links_.sendTone();
  previewClip(bytes);
}

// The output's own rate, or the default when there is no audioRate link or it answers 0.
unsigned CollectionWindow::previewRate() const {
  const unsigned rate = links_.audioRate ? links_.audioRate() : 0;
  return rate ? rate : DefaultPreviewRate;
}

// Plays the tone's clip when the built-in output is in use or the preview option is on, then has
// the neighbouring rows prepared so that the next step can sound sooner.
void CollectionWindow::previewClip(const ToneBytes& tone) {
  const bool builtin = links_.outputIsBuiltin && links_.outputIsBuiltin();
  if (!links_.playClip || !(builtin || previewFromCache_)) return;
  const unsigned rate = previewRate();
  preview_->play(tone, rate);
  // The rows around it, for the arrow keys.
  std::vector<ToneBytes> ahead;
  const int at = Col_Tones.listIndex, n = static_cast<int>(rows_.size());
  // Skips indexes outside the list and headings. From row 10 the order is 11, 12, 13, 9; at the
  // top of a list of three tones only rows 1 and 2 are added.
  const auto add = [&](int i) {
    if (at < 0 || i < 0 || i >= n) return;
    const Row& r = rows_[static_cast<std::size_t>(i)];
    if (r.kind != Row::Kind::Heading) ahead.push_back(r.kind == Row::Kind::Place ? r.place.bytes : r.tone.first.bytes);
  };
  for (int d = 1; d <= PrefetchAfter; ++d) add(at + d);
  for (int d = 1; d <= PrefetchBefore; ++d) add(at - d);
  preview_->prefetch(std::move(ahead), rate);
}

void CollectionWindow::TogglePreviewFromCache() {
  previewFromCache_ = !previewFromCache_;
  Menu_Col_PreviewCache.checked = previewFromCache_;
  // Switching the option off silences a clip that is playing, except with the built-in output,
  // where clips are played whatever the option says.
  if (!previewFromCache_ && !(links_.outputIsBuiltin && links_.outputIsBuiltin())) preview_->stop();
  const std::string value = previewFromCache_ ? "1" : "0";
  ask<bool>(
      [value](Collection& c) {
        c.setPreference(PreviewPreference, value);
        return true;
      },
      [](bool) {});
}

// Loads the current tone for good. Clearing auditioning_ is what makes it stay: Escape and closing
// the window then no longer bring the earlier tone back.
void CollectionWindow::Take() {
  const Row* r = currentRow();
  if (!r || !links_.loadTone) return;
  LibraryTone t;
  t.tone = r->kind == Row::Kind::Place ? r->place.bytes : r->tone.first.bytes;
  links_.loadTone(t, ToneLoad::Take);
  auditioning_ = false;
  if (links_.midiEnabled && links_.midiEnabled() && links_.autoSend && links_.autoSend() && links_.sendTone) links_.sendTone();
}

// Ends an audition. The LibraryTone passed is empty; ToneLoad::Restore tells the link what is
// wanted. With Auto Send on the tone is sent again, so that the synthesizer does not keep the
// auditioned one.
void CollectionWindow::RestoreTone() {
  if (!auditioning_ || !links_.loadTone) return;
  auditioning_ = false;
  preview_->stop();
  links_.loadTone(LibraryTone{}, ToneLoad::Restore);
  if (links_.midiEnabled && links_.midiEnabled() && links_.autoSend && links_.autoSend() && links_.sendTone) links_.sendTone();
}

void CollectionWindow::Form_KeyDown(ui::KeyEvent& e) {
  // In the rules editor and the search box, Return and Escape belong to the text. Without this
  // test, Return in the search box could also take the selected tone.
  if (Col_Rules.visible || (ui() && ui()->focused() == &Col_Search)) return;
  if (e.keyCode == ui::keys::Return && currentRow()) {
    e.handled = true;
    Take();
  } else if (e.keyCode == ui::keys::Escape && auditioning_) {
    e.handled = true;
    RestoreTone();
  }
}

// Hands the selected tones over as library slots, in the order of the selection and at most
// LibraryMaxSlots of them. With nothing usable selected the link is not called.
void CollectionWindow::ToLibrary() {
  if (!links_.toLibrary) return;
  std::vector<LibrarySlot> slots;
  std::set<Fingerprint> seen;
  for (const Row* r : selectedRows()) {
    const ToneBytes bytes = r->kind == Row::Kind::Place ? r->place.bytes : r->tone.first.bytes;
    // insert reports false in second when the fingerprint is already there, so several selected
    // places of one tone give one slot.
    if (!seen.insert(FingerprintOf(bytes)).second) continue;  // one copy of each tone
    LibrarySlot s;
    s.tone = bytes;
    slots.push_back(std::move(s));
    if (slots.size() == LibraryMaxSlots) break;
  }
  if (!slots.empty()) links_.toLibrary(slots);
}

void CollectionWindow::OpenFile() {
  const Row* r = currentRow();
  if (!r || !links_.openInLibrary) return;
  // In the duplicates view the file of the chosen place opens, elsewhere that of the tone's first
  // place.
  links_.openInLibrary(r->kind == Row::Kind::Place ? r->place.path : r->tone.first.path);
}

// The common path of the commands that change a tone. change runs on the worker and gets the id
// taken here, so the edit reaches this tone even if the selection moves meanwhile. It must capture
// plain values, not rows or controls.
void CollectionWindow::edit(std::function<void(Collection&, std::int64_t)> change) {
  const Row* r = currentRow();
  if (!r) return;
  const std::int64_t id = r->tone.id;
  const int keep = Col_Tones.listIndex;
  ask<bool>(
      [change = std::move(change), id](Collection& c) {
        change(c, id);
        return true;
      },
      [this, keep](bool) {
        if (view_ != View::Search) return;
        // The rows again, the same row selected.
        Search();
        // This job does nothing; it only waits its turn behind the one Search has just queued. The
        // selection is set in its callback, which relies on the worker answering in the order it
        // was asked, so that the new rows are already there.
        ask<bool>([](Collection&) { return true; }, [this, keep](bool) {
          if (keep >= 0 && static_cast<std::size_t>(keep) < rows_.size()) Col_Tones.listIndex = keep;
          updateCommands();
        });
      });
}

void CollectionWindow::ToggleFavourite() {
  const Row* r = currentRow();
  if (!r) return;
  const bool on = !r->tone.favourite;
  edit([on](Collection& c, std::int64_t id) { c.setFavourite(id, on); });
}

void CollectionWindow::Rate() {
  const Row* r = currentRow();
  if (!r) return;
  const auto answer = host_.inputBox("Rating of " + r->tone.name + " (0 to 5):", "Rating", std::to_string(r->tone.rating));
  if (!answer) return;
  // Exactly one character from '0' to '5' is accepted, so "3" becomes '3' - '0' = 3, while an
  // empty answer, "10" and "4.5" get the message.
  if (answer->size() != 1 || (*answer)[0] < '0' || (*answer)[0] > '5') {
    host_.messageBox("A rating is a number from 0 to 5.", platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return;
  }
  const int rating = (*answer)[0] - '0';
  edit([rating](Collection& c, std::int64_t id) { c.setRating(id, rating); });
}

void CollectionWindow::EditTags() {
  const Row* r = currentRow();
  if (!r) return;
  const auto answer = host_.inputBox("Tags of " + r->tone.name + " (separated by commas):", "Tags", r->tone.tags);
  if (!answer) return;
  // The answer replaces the whole set: the box starts with the present tags, and one that was
  // emptied gives an empty list.
  const std::vector<std::string> tags = splitTags(*answer);
  edit([tags](Collection& c, std::int64_t id) { c.setTags(id, tags); });
}

void CollectionWindow::EditCategory() {
  const Row* r = currentRow();
  if (!r) return;
  // Only a category the user chose is offered for editing. A suggested one leaves the box empty,
  // so that OK without typing does not turn the suggestion into the user's own choice.
  const std::string current = r->tone.categoryOrigin == "user" ? r->tone.category : std::string{};
  const auto answer = host_.inputBox("Category of " + r->tone.name + " (empty: the suggestion):", "Category", current);
  if (!answer) return;
  const std::string category = *answer;
  edit([category](Collection& c, std::int64_t id) { c.setCategory(id, category); });
}

void CollectionWindow::EditNotes() {
  const Row* r = currentRow();
  if (!r) return;
  const auto answer = host_.inputBox("Notes on " + r->tone.name + ":", "Notes", r->tone.notes);
  if (!answer) return;
  const std::string notes = *answer;
  edit([notes](Collection& c, std::int64_t id) { c.setNotes(id, notes); });
}

void CollectionWindow::SaveSearch() {
  if (Col_Search.text.empty()) return;
  const auto name = host_.inputBox("Name of the search \"" + Col_Search.text + "\":", "Save Search", "");
  if (!name || name->empty()) return;
  // Both texts are copied for the worker. The list of saved searches is read again once the job is
  // done, which also clears the choice in it.
  const std::string n = *name, q = Col_Search.text;
  ask<bool>(
      [n, q](Collection& c) {
        c.saveSearch(n, q);
        return true;
      },
      [this](bool) { reloadSaved(); });
}

void CollectionWindow::DeleteSearch() {
  if (Col_Saved.listIndex < 0 || static_cast<std::size_t>(Col_Saved.listIndex) >= saved_.size()) return;
  // saved_ and the drop-down are filled in the same order by reloadSaved, so the chosen index
  // gives the name under which the search is stored.
  const std::string n = saved_[static_cast<std::size_t>(Col_Saved.listIndex)].first;
  ask<bool>(
      [n](Collection& c) {
        c.deleteSearch(n);
        return true;
      },
      [this](bool) { reloadSaved(); });
}

// Whether the editor is visible decides what the button does. The first press fetches the rules
// and changes over only when they arrive; the second stores the text and shows the list again.
// There is no way to leave without storing.
void CollectionWindow::ToggleRules() {
  if (!Col_Rules.visible) {
    ask<std::string>([](Collection& c) { return c.categoryRules(); },
                     [this](std::string rules) {
                       Col_Rules.text = rules;
                       Col_Rules.visible = true;
                       Col_Tones.visible = false;
                       Col_EditRules.caption = "Apply Rules";
                       Menu_Col_EditRules.checked = true;
                       setStatus("Category rules: CATEGORY: WORDS (the first rule whose word a name holds wins)");
                     });
    return;
  }
  const std::string text = Col_Rules.text;
  Col_Rules.visible = false;
  Col_Tones.visible = true;
  Col_EditRules.caption = "Rules";
  Menu_Col_EditRules.checked = false;
  ask<bool>(
      [text](Collection& c) {
        c.setCategoryRules(text);
        // New rules can change the categories shown, so a search or the duplicates are fetched
        // again; the rows of Find Similar stay as they were found.
        return true;
      },
      [this](bool) { refreshView(); });
}

}  // namespace zephyra
