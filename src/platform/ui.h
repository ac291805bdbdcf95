#pragma once
// Windows, controls and menus as data. A window class (Editor, Patch, File_Syx, ...) derives
// from Form and declares its controls as Control members; their properties are plain fields
// and their events are callbacks. The renderer (Qt for the program, headless for tests) shows
// any Form from that data, keeps its widgets in step after every callback (ui().refresh()), and
// feeds mouse, key, click, change and focus events back into the callbacks.
//
// Coordinates are pixels relative to the form's client area (or the container control); a form
// shown zoomed (Form::zoomable, Ui::setZoom) keeps them: they are its units, pixels at 100 %.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zephyra::platform {
class Host;
}

namespace zephyra::ui {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};
constexpr Color rgb(int r, int g, int b) {
  return Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}
namespace colors {
inline constexpr Color Black = rgb(0, 0, 0);
inline constexpr Color White = rgb(255, 255, 255);
inline constexpr Color DarkGrey = rgb(128, 128, 128);  // dialogs, tool windows, workspace
inline constexpr Color LightGrey = rgb(192, 192, 192);
inline constexpr Color Cyan = rgb(0, 255, 255);         // captions of labels, checks, options
inline constexpr Color Green = rgb(0, 255, 0);          // value displays
inline constexpr Color Red = rgb(255, 0, 0);
}  // namespace colors

// Mouse buttons (bit mask) and shift state (bit mask), as the classic toolkit numbers them.
enum MouseButton : int { LeftButton = 1, RightButton = 2, MiddleButton = 4 };
enum ShiftMask : int { ShiftKey = 1, CtrlKey = 2, AltKey = 4 };

// Key codes (the classic virtual key numbers).
namespace keys {
inline constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27,
                     Space = 32, PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38,
                     Right = 39, Down = 40, Insert = 45, Delete = 46, Numpad0 = 96, Multiply = 106,
                     Add = 107, Subtract = 109, Decimal = 110, Divide = 111, F1 = 112;
// Letters 'A'..'Z' are 65..90 and digits '0'..'9' are 48..57.
}  // namespace keys

struct MouseEvent {
  int button = 0;  // MouseButton bits
  int shift = 0;   // ShiftMask bits
  int x = 0, y = 0;  // pixels relative to the control
};

struct KeyEvent {
  int keyCode = 0;  // keys::..., letters upper case
  int shift = 0;    // ShiftMask bits
  bool handled = false;  // set to swallow the key (keyCode = 0 in the classic toolkit)
  // Key down: the keyboard's auto-repeat of a key held down (not a new press).
  bool autoRepeat = false;
};

// A picture of the picture store: a name and, for picture arrays, an index (-1 for none).
// The renderer draws it by name (the artwork is the renderer's); the logic only passes it on.
struct PictureRef {
  std::string name;
  int index = -1;
  bool empty() const { return name.empty(); }
  friend bool operator==(const PictureRef&, const PictureRef&) = default;
};

// Named pictures with their sizes. The main window registers the store at start-up.
class PictureStore {
 public:
  struct Info {
    int width = 0, height = 0;
  };
  void add(const std::string& name, int index, int width, int height) { pics_[{name, index}] = {width, height}; }
  std::optional<Info> find(const PictureRef& p) const {
    auto it = pics_.find({p.name, p.index});
    if (it == pics_.end()) return std::nullopt;
    return it->second;
  }
  bool contains(const PictureRef& p) const { return find(p).has_value(); }
  const std::map<std::pair<std::string, int>, Info>& all() const { return pics_; }

  // Texts a picture's artwork prints, by key: the Editor's panel has each element's caption
  // (its words) under "caption:" and the element's control name, and each lever's position
  // legends (lowest position first) under the lever's control name, from the tone parameter
  // table. The window that registers the picture sets them; the artwork prints nothing for a key
  // it was not given.
  using Texts = std::map<std::string, std::vector<std::string>>;
  void setTexts(const std::string& name, Texts texts) { texts_[name] = std::move(texts); }
  const std::map<std::string, Texts>& allTexts() const { return texts_; }

 private:
  std::map<std::pair<std::string, int>, Info> pics_;
  std::map<std::string, Texts> texts_;
};

// Drawing on a picture control (lines, boxes, text), kept as a list the renderer replays.
struct DrawOp {
  enum class Type { Line, Rect, FillRect, Ellipse, FillEllipse, Text, Picture };
  Type type = Type::Line;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Line: end points; boxes: left, top, right, bottom
  Color color;
  int width = 1;
  std::string text;    // Text
  PictureRef picture;  // Picture (drawn at x1, y1)
};

enum class Kind {
  Picture,    // picture box: shows `picture`, `drawing`, takes mouse and keys
  Image,      // picture without focus
  Label,
  TextBox,
  Button,
  CheckBox,   // value 0 / 1
  Option,     // value 0 / 1; one per group (same container) is 1
  Combo,      // drop-down list: items, listIndex, text
  List,       // list box: items, listIndex
  HScroll,    // value in min..max
  VScroll,
  Shape,      // rectangle frame (borderColor, fill)
  Line,       // from (left, top) to (x2, y2)
  Frame,      // group box with a caption; container of other controls
  DriveList,  // drive list: items, listIndex (filled by the logic)
  DirList,    // folder list: items, listIndex (filled by the logic)
  FileList,   // file list: items, listIndex (filled by the logic)
};

class Form;
class Control;

// Rows of a list dragged and dropped onto a list (the same one or another form's).
struct DropEvent {
  Control* source = nullptr;  // the list the rows were dragged from
  std::vector<int> rows;      // the dragged rows of `source`, ascending
  int before = 0;             // the row of the target list the rows were dropped before (items.size(): the end)
  int shift = 0;              // ShiftMask bits held at the drop
};

class Control {
 public:
  Control(Form& form, std::string name, Kind kind, int index = -1);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Form& form() const { return *form_; }
  const std::string name;  // e.g. "DCO1_Range"
  const int index;         // index in a control array, -1 when not an array
  const Kind kind;

  Control* container = nullptr;  // null: the form itself

  int left = 0, top = 0, width = 0, height = 0;
  int x2 = 0, y2 = 0;  // Line: second end point
  bool visible = true;
  bool enabled = true;
  std::string caption;  // Label, Button, CheckBox, Option, Frame
  std::string text;     // TextBox, Combo
  std::string tag;
  PictureRef picture;
  Color foreColor = colors::Black;
  Color backColor = colors::LightGrey;
  bool transparent = false;  // label / picture without background
  Color borderColor = colors::Black;
  bool border = false;       // draw a 1-pixel frame
  std::string fontName;      // empty: the program's sans-serif
  double fontSize = 8.25;    // points
  bool fontBold = false;
  int alignment = 0;         // 0 left, 1 right, 2 centre
  int maxLength = 0;         // TextBox: 0 = unlimited
  bool multiLine = false;
  bool locked = false;       // TextBox read-only
  // TextBox: the selection. selectAll() selects the whole text (the renderer applies it once,
  // on its next refresh, so typing is not disturbed afterwards).
  int selStart = 0, selLength = 0;
  unsigned selectionSerial = 0;
  void selectAll() {
    selStart = 0;
    selLength = static_cast<int>(text.size());
    ++selectionSerial;
  }
  // Combo: a drop-down combo box that also takes typed text. Picking an entry sets listIndex and
  // text and fires onClick (as for every Combo); typing sets text, leaves listIndex -1 and fires
  // onChange.
  bool editable = false;

  int value = 0;  // CheckBox, Option (0/1), scroll bars
  int min = 0, max = 32767, smallChange = 1, largeChange = 1;
  std::vector<std::string> items;  // Combo, List, DriveList, DirList, FileList
  int listIndex = -1;
  int topIndex = 0;  // first visible list row
  // List: several rows can be selected (Ctrl+click toggles a row, Shift+click extends from the
  // current row). `selectedRows` holds them ascending and `listIndex` is the current row. A
  // change of either fires onClick. Empty `selectedRows` means just `listIndex`.
  bool multiSelect = false;
  std::vector<int> selectedRows;
  // List: the selected rows can be dragged (`dragRows`); a list that accepts drops
  // (`acceptDrops`) reports them with onDrop.
  bool dragRows = false;
  bool acceptDrops = false;

  int tabIndex = -1;  // -1: not in the tab order
  bool tabStop = true;
  // False: a click gives the control no focus (Tab still does, when it is in the tab order), so
  // the keys stay with the control that had them (a tool window's list beside its buttons).
  bool clickFocus = true;
  bool defaultButton = false;  // Return presses it
  bool cancelButton = false;   // Escape presses it

  std::vector<DrawOp> drawing;  // Picture: replayed after the picture

  std::function<void(const MouseEvent&)> onMouseDown, onMouseMove, onMouseUp;
  std::function<void()> onClick, onDblClick, onChange, onScroll, onGotFocus, onLostFocus;
  std::function<void(KeyEvent&)> onKeyDown, onKeyUp;
  std::function<void(int& ascii)> onKeyPress;  // set ascii to 0 to swallow the character
  std::function<void(const DropEvent&)> onDrop;  // List with acceptDrops

  // Move the keyboard focus here (through the form's Ui once the form is shown).
  void setFocus();
  bool hasFocus() const;
  // Clear the drawing list (the classic Cls).
  void cls() { drawing.clear(); }

 private:
  Form* form_;
};

struct MenuItem {
  MenuItem(std::string name_, std::string caption_, std::string shortcut_ = {})
      : name(std::move(name_)), caption(std::move(caption_)), shortcut(std::move(shortcut_)) {}
  std::string name;      // "Menu_File_Save"
  std::string caption;   // "&Save"; "-" is a separator
  std::string shortcut;  // "Ctrl+S", "F1", empty for none
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  bool windowList = false;  // lists the open child windows
  std::vector<MenuItem*> children;
  // A command: its action. A top-level menu: runs when the menu opens.
  std::function<void()> onClick;
  bool isSeparator() const { return caption == "-"; }
};

class Ui;

class Form {
 public:
  enum class Border { None, Fixed, Sizable, FixedTool, Dialog };
  Form(std::string name, std::string caption);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string name;
  std::string caption;
  int left = 0, top = 0;       // pixels on the screen (or in the parent's client area)
  int width = 0, height = 0;   // client area, pixels
  bool visible = false;
  bool enabled = true;
  Color backColor = colors::DarkGrey;
  PictureRef picture;  // background artwork drawn at 0, 0
  Border border = Border::Fixed;
  Form* mdiParent = nullptr;  // a child window inside this form's workspace
  bool keyPreview = false;    // the form's onKeyDown sees keys before the controls
  bool hourglass = false;     // mouse pointer: hourglass over this form
  int windowState = 0;        // top-level windows: 0 normal, 1 minimized, 2 maximized
  // A panel that grows with the Ui's zoom (the Editor, the patch, sequencer and oscillator
  // windows). Its data stays in its own units (pixels at 100 %) at every zoom; other forms
  // (dialogs, the main window's frame) are shown at 100 %.
  bool zoomable = false;
  std::vector<MenuItem*> menus;  // the menu bar (top-level items)

  std::function<void()> onActivate, onDeactivate;
  std::function<void(bool& cancel)> onQueryUnload;  // the user closes the window
  std::function<void()> onUnload;
  std::function<void(KeyEvent&)> onKeyDown;
  std::function<void(const MouseEvent&)> onMouseDown;  // on the form (workspace) itself

  const std::vector<Control*>& controls() const { return controls_; }
  Control* find(const std::string& name, int index = -1) const;
  Ui* ui() const { return ui_; }
  void setUi(Ui* u) { ui_ = u; }
  Control* activeControl() const { return active_; }

 private:
  friend class Control;
  friend class Ui;
  std::vector<Control*> controls_;
  Ui* ui_ = nullptr;
  Control* active_ = nullptr;
};

// What a top-level window adds around its client area on the screen (pixels): the frame, the
// title bar and the menu bar.
struct WindowMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return left + right; }
  int height() const { return top + bottom; }
};

// The renderer. The logic calls it to show, hide and unload forms and to move the focus; the
// renderer calls back into the controls' and forms' callbacks.
class Ui {
 public:
  virtual ~Ui() = default;

  // The zoom of the zoomable forms (1.0 is 100 %), kept within MinZoom..MaxZoom (a value that is
  // no number gives 100 %). The renderer scales their geometry, fonts and painting and maps the
  // mouse back into their units, so that the logic sees the same coordinates at every zoom.
  static constexpr double MinZoom = 0.25, MaxZoom = 8.0;
  void setZoom(double z);
  double zoom() const { return zoom_; }
  // The factor at which a form is shown: the zoom for a zoomable form, else 1.
  double scaleOf(const Form& f) const { return f.zoomable ? zoom_ : 1.0; }
  // What the form's top-level window adds around its client area; a renderer without windows
  // adds nothing. Where the window system has not framed the window yet, an estimate.
  virtual WindowMargins windowMargins(Form&) { return {}; }

  virtual void show(Form& f) = 0;
  virtual void hide(Form& f) = 0;
  // Forget the form (its widgets are destroyed); the logic may then destroy the form.
  virtual void unload(Form& f) = 0;
  // Bring the widgets in step with the data (the Qt renderer also does it after each callback).
  virtual void refresh() {}
  // Bring one control in step: for a change that touches nothing else (the selection blink).
  virtual void refreshControl(Control&) { refresh(); }
  // Whether the form's window is seen: shown, not minimised (nor is the window it sits in).
  virtual bool onScreen(const Form& f) const { return f.visible; }
  // Runs fn once the shown form's window is on the screen and painted, for work that is not to
  // hold up the first sight of it; also after a moment when the window does not come up by then
  // (a start minimised), and at once where showing is immediate or the form is not shown.
  virtual void whenShown(Form& f, std::function<void()> fn) {
    (void)f;
    if (fn) fn();
  }
  // Close a form as the user would: onQueryUnload, then (unless cancelled) onUnload and unload.
  // Returns true when it closed.
  bool close(Form& f);
  // Render a form (without showing it on screen) to a PNG file. False when not supported.
  virtual bool renderToPng(Form&, const std::string& /*path*/) { return false; }

  // Focus. The renderer reports a focus change with focusChanged(); the logic sets it with
  // setFocus(). Both fire onLostFocus of the old and onGotFocus of the new control.
  void setFocus(Control& c);
  void focusChanged(Control* c);
  Control* focused() const { return focused_; }
  // Move the focus to the next (or previous) control of the tab order of c's form.
  void tab(Form& f, bool backwards = false);
  // A control or a form is going away: forget it (a renderer also drops its widgets).
  virtual void forget(Control& c);
  virtual void forget(Form& f);

  PictureStore pictures;

 protected:
  virtual void applyFocus(Control&) {}

 private:
  Control* focused_ = nullptr;
  double zoom_ = 1.0;
};

// ---- placing controls ------------------------------------------------------------------------

// Places a control in pixels.
void place(Control& c, int left, int top, int width, int height);
// A length in twips (1440 per inch) as pixels at `twipsPerPixel`, to the nearest pixel.
int twipsToPixels(double twips, double twipsPerPixel);
// Places a control from a layout in twips, each number to the nearest pixel of the host's screen.
void placeTwips(const platform::Host& host, Control& c, int left, int top, int width, int height);

// The look of every dialog's captions (labels, check boxes, option buttons): cyan text on the
// dark grey, drawn over what lies behind it.
void styleCaption(Control& c, const std::string& caption);

}  // namespace zephyra::ui
