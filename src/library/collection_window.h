#pragma once
// The "Library - Collection" window: every tone of the folders the user added
// (collection/collection.h), with its columns (name, category, favourite, rating, brightness,
// attack, decay, places, tags), searched as the query language says (collection/query.h),
// sorted by a click on a column's heading, the duplicates, "Find Similar" by sound, and the
// user's favourites, ratings, tags, categories and notes. A tool window beside the Library, in
// the program's look.
//
// Opening the window brings the collection up to date (files changed since, by size and time,
// then content), and while it is open it follows the folders: tone files that come, change,
// move or go bring an update by themselves, a moment after the last change (as Update does, on
// the worker; the selected tone stays selected). The database is used on a worker thread only (collection/collection_worker.h): opening,
// indexing, searching and every edit run there and come back through host.post, so the window
// never waits; indexing shows a progress bar and stops at Cancel.
//
// Selecting a tone loads it into the Editor for listening (and sends it when Auto Send is on),
// as the Library does; Enter or a double click takes it for good; Escape puts back the tone
// from before. "To Library" puts the selected tones, one copy each, into the Library window as
// a new library (to save as a bank, a cartridge or single files); "Open File" opens the file of
// the selected place there. The collection's files are never written.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collection/collection.h"
#include "collection/collection_worker.h"
#include "collection/folder_watch.h"
#include "collection/preview.h"
#include "library/library_window.h"
#include "platform/host.h"
#include "platform/ui.h"

namespace zephyra {

// The Editor's side is the Library's (AuditionLinks; showToneDialog in "Folder" mode chooses the
// folders to add); the rest is the collection's own.
struct CollectionLinks : AuditionLinks {
  // Puts tones into the Library window as a new library.
  std::function<void(const std::vector<LibrarySlot>& slots)> toLibrary;
  // Opens a file in the Library window.
  std::function<void(const std::string& path)> openInLibrary;
  // Previews from the cache. outputIsBuiltin: MIDI is on and its output is the built-in JX-8P
  // (a click then plays the tone's clip: it is how the voice sounds). playClip: hands a clip
  // (null: stop) at its rate to the built-in voice's audio output. audioRate: the rate that
  // output runs at (0 while it does not run).
  std::function<bool()> outputIsBuiltin;
  std::function<bool(collection::Clip clip, unsigned rate)> playClip;
  std::function<unsigned()> audioRate;
  // The database file; "" for the default ($XDG_DATA_HOME/zephyra/collection.db).
  std::string databasePath;
  // Where the clips are kept; "" for the default ($XDG_CACHE_HOME/zephyra/previews).
  std::string previewDir;
};

class CollectionWindow : public ui::Form {
 public:
  CollectionWindow(platform::Host& host, CollectionLinks links);
  ~CollectionWindow() override;

  // ---- controls ------------------------------------------------------------------------------
  ui::Control Label_Search{*this, "Label_Search", ui::Kind::Label};
  ui::Control Col_Search{*this, "Col_Search", ui::Kind::TextBox};
  ui::Control Col_Saved{*this, "Col_Saved", ui::Kind::Combo};
  ui::Control Col_SaveSearch{*this, "Col_SaveSearch", ui::Kind::Button};
  ui::Control Col_SortName{*this, "Col_SortName", ui::Kind::Button};
  ui::Control Col_SortCategory{*this, "Col_SortCategory", ui::Kind::Button};
  ui::Control Col_SortRating{*this, "Col_SortRating", ui::Kind::Button};
  ui::Control Col_SortBright{*this, "Col_SortBright", ui::Kind::Button};
  ui::Control Col_SortAttack{*this, "Col_SortAttack", ui::Kind::Button};
  ui::Control Col_SortDecay{*this, "Col_SortDecay", ui::Kind::Button};
  ui::Control Col_SortPlaces{*this, "Col_SortPlaces", ui::Kind::Button};
  ui::Control Col_SortTags{*this, "Col_SortTags", ui::Kind::Label};
  ui::Control Col_Tones{*this, "Col_Tones", ui::Kind::List};
  ui::Control Col_Rules{*this, "Col_Rules", ui::Kind::TextBox};  // the category rules, over the list
  ui::Control Col_Detail{*this, "Col_Detail", ui::Kind::Label};
  ui::Control Col_Status{*this, "Col_Status", ui::Kind::Label};
  ui::Control Col_Progress{*this, "Col_Progress", ui::Kind::Shape};
  ui::Control Col_Progress_Bar{*this, "Col_Progress_Bar", ui::Kind::Shape};
  ui::Control Col_Cancel{*this, "Col_Cancel", ui::Kind::Button};
  ui::Control Col_AddFolder{*this, "Col_AddFolder", ui::Kind::Button};
  ui::Control Col_Update{*this, "Col_Update", ui::Kind::Button};
  ui::Control Col_Similar{*this, "Col_Similar", ui::Kind::Button};
  ui::Control Col_Duplicates{*this, "Col_Duplicates", ui::Kind::Button};
  ui::Control Col_ToLibrary{*this, "Col_ToLibrary", ui::Kind::Button};
  ui::Control Col_OpenFile{*this, "Col_OpenFile", ui::Kind::Button};
  ui::Control Col_Play{*this, "Col_Play", ui::Kind::Button};
  ui::Control Col_Favourite{*this, "Col_Favourite", ui::Kind::Button};
  ui::Control Col_Rating{*this, "Col_Rating", ui::Kind::Button};
  ui::Control Col_Tags{*this, "Col_Tags", ui::Kind::Button};
  ui::Control Col_Category{*this, "Col_Category", ui::Kind::Button};
  ui::Control Col_Notes{*this, "Col_Notes", ui::Kind::Button};
  ui::Control Col_EditRules{*this, "Col_EditRules", ui::Kind::Button};

  // ---- menus ---------------------------------------------------------------------------------
  ui::MenuItem Menu_Col_File{"Menu_Col_File", "&File"};
  ui::MenuItem Menu_Col_AddFolder{"Menu_Col_AddFolder", "&Add Folder..."};
  ui::MenuItem Menu_Col_Update{"Menu_Col_Update", "&Update", "F5"};
  ui::MenuItem Menu_Col_Sep1{"Menu_Col_Sep1", "-"};
  ui::MenuItem Menu_Col_Close{"Menu_Col_Close", "&Close"};
  ui::MenuItem Menu_Col_Tone{"Menu_Col_Tone", "&Tone"};
  ui::MenuItem Menu_Col_Similar{"Menu_Col_Similar", "Find &Similar", "Ctrl+F"};
  ui::MenuItem Menu_Col_Duplicates{"Menu_Col_Duplicates", "&Duplicates", "Ctrl+D"};
  ui::MenuItem Menu_Col_ToLibrary{"Menu_Col_ToLibrary", "To &Library"};
  ui::MenuItem Menu_Col_OpenFile{"Menu_Col_OpenFile", "&Open File in Library"};
  ui::MenuItem Menu_Col_Sep2{"Menu_Col_Sep2", "-"};
  ui::MenuItem Menu_Col_Favourite{"Menu_Col_Favourite", "&Favourite"};
  ui::MenuItem Menu_Col_Rating{"Menu_Col_Rating", "&Rating..."};
  ui::MenuItem Menu_Col_Tags{"Menu_Col_Tags", "&Tags..."};
  ui::MenuItem Menu_Col_Category{"Menu_Col_Category", "&Category..."};
  ui::MenuItem Menu_Col_Notes{"Menu_Col_Notes", "&Notes..."};
  ui::MenuItem Menu_Col_Sep3{"Menu_Col_Sep3", "-"};
  ui::MenuItem Menu_Col_PreviewCache{"Menu_Col_PreviewCache", "&Preview from Cache"};
  ui::MenuItem Menu_Col_Search{"Menu_Col_Search", "&Search"};
  ui::MenuItem Menu_Col_SaveSearch{"Menu_Col_SaveSearch", "&Save Search..."};
  ui::MenuItem Menu_Col_DeleteSearch{"Menu_Col_DeleteSearch", "&Delete Saved Search"};
  ui::MenuItem Menu_Col_EditRules{"Menu_Col_EditRules", "Category &Rules"};

  // What a list row shows.
  struct Row {
    enum class Kind { Tone, Place, Heading } kind = Kind::Tone;
    collection::ToneRow tone;   // Tone rows (and the tone of a Place row)
    collection::Place place;    // Place rows
    double distance = -1;       // Find Similar: the distance
  };
  enum class View { Search, Similar, Duplicates };

  const std::vector<Row>& rows() const { return rows_; }
  View view() const { return view_; }
  collection::CollectionWorker& worker() { return *worker_; }
  collection::PreviewPlayer& preview() { return *preview_; }
  // Folders the window watches now, subfolders included (tests).
  int watchedFolders() const { return watch_ ? watch_->watchedCount() : 0; }
  // Files changed a moment ago: waits this long after the last change before it updates.
  static constexpr int FollowDelayMs = 700;
  // The text of a tone's row (the columns, fixed widths for the list's monospaced font).
  static std::string ToneRowText(const collection::ToneRow& t, double distance);

  // ---- commands --------------------------------------------------------------------------------
  void AddFolder();
  // Brings the collection up to date (the progress bar, Cancel).
  void Update();
  void Cancel();
  // Runs the search box's query (the rows come when the worker has them).
  void Search();
  void FindSimilar();
  void ShowDuplicates();
  void ToLibrary();
  void OpenFile();
  void ToggleFavourite();
  void Rate();
  void EditTags();
  void EditCategory();
  void EditNotes();
  void SaveSearch();
  void DeleteSearch();
  void ToggleRules();
  void SortBy(collection::SortBy key);
  void Take();
  void RestoreTone();
  // "Preview from Cache": a click plays the tone's clip through the built-in voice's audio
  // output whatever the MIDI output is (kept with the collection).
  void TogglePreviewFromCache();
  bool previewFromCache() const { return previewFromCache_; }

  // ---- events ----------------------------------------------------------------------------------
  void Col_Tones_Click();
  void Form_KeyDown(ui::KeyEvent& e);

  // True while the worker has jobs (tests wait for it).
  bool busy() const { return pending_ > 0 || preview_->busy(); }

 private:
  void layout();
  library_look::ProgressBar progress() { return {Col_Progress, Col_Progress_Bar, Col_Cancel}; }
  void placeHeadings(int shift);
  void buildMenus();
  void showRows(std::vector<Row> rows, View view);
  void setStatus(const std::string& text);
  void progressTick();
  void updateCommands();
  std::vector<const Row*> selectedRows() const;
  const Row* currentRow() const;
  // Runs a job on the worker; `done` gets its result on the window's thread (not when the window
  // is gone).
  template <class R>
  void ask(std::function<R(collection::Collection&)> job, std::function<void(R)> done);
  void refreshView();
  void reloadSaved();
  void edit(std::function<void(collection::Collection&, std::int64_t)> change);
  // A click's clip: plays when the output is the built-in voice or "Preview from Cache" is on;
  // the rows after it are made ready.
  void previewClip(const collection::ToneBytes& tone);
  // Watches the collection's folders (again, after a folder was added).
  void followFolders();
  unsigned previewRate() const;

  platform::Host& host_;
  CollectionLinks links_;
  std::unique_ptr<collection::CollectionWorker> worker_;
  std::unique_ptr<collection::PreviewPlayer> preview_;
  std::unique_ptr<collection::FolderWatch> watch_;
  std::unique_ptr<platform::Timer> followTimer_;
  bool updateAgain_ = false;  // files changed while an update ran
  bool previewFromCache_ = false;
  std::unique_ptr<platform::Timer> progressTimer_, searchTimer_;
  std::vector<Row> rows_;
  View view_ = View::Search;
  collection::SortBy sort_ = collection::SortBy::Name;
  bool descending_ = false;
  std::string similarTo_;
  std::vector<std::pair<std::string, std::string>> saved_;
  bool indexing_ = false;
  bool auditioning_ = false;
  int pending_ = 0;
  std::string openError_;
  std::string report_;  // the last update's result, shown once its rows are there
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zephyra
