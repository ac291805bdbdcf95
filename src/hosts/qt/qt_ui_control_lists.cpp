#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <optional>

#include "hosts/qt/qt_ui_controls.h"

namespace zephyra::platform {

using ui::Control;

namespace {

// A list box that drags its selected rows and takes rows dropped on it (dragRows, acceptDrops).
// The drag is the renderer's own, between the lists of this program: a press on a row (a row not
// marked yet becomes the selection first, as a click makes it) and a move past the drag distance
// start it, never a drag selection; while the button is held, the list under the pointer
// shows the gap the rows would go into; the release over a list that takes drops reports them to
// that list's logic (onDrop), which rearranges the items itself. (No window-system drag: it would
// need the platform's drag support and its own event loop, and gains nothing inside one program.)
class RowList : public QListWidget {
 public:
  RowList(QtUi::Impl& r, Control* c, QWidget* parent) : QListWidget(parent), r_(r), c_(c) {}
  ~RowList() override {
    if (hover_) hover_->showGap(std::nullopt);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    endDrag();
    const QModelIndex idx = indexAt(e->position().toPoint());
    armed_ = r_.alive(c_) && c_->dragRows && e->button() == Qt::LeftButton &&
             !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && idx.isValid();
    pressPos_ = e->position().toPoint();
    QListWidget::mousePressEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!dragging_ && armed_ && (e->buttons() & Qt::LeftButton) &&
        (e->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance() &&
        r_.alive(c_)) {
      rows_ = c_->selectedRows;
      if (rows_.empty() && c_->listIndex >= 0) rows_.push_back(c_->listIndex);
      dragging_ = !rows_.empty();
      if (dragging_) viewport()->setCursor(Qt::DragMoveCursor);
    }
    if (dragging_) {
      track(e->globalPosition().toPoint());
      return;
    }
    if (armed_ && (e->buttons() & Qt::LeftButton)) return;  // no drag selection from a row
    QListWidget::mouseMoveEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!dragging_) {
      armed_ = false;
      QListWidget::mouseReleaseEvent(e);
      return;
    }
    const QPoint global = e->globalPosition().toPoint();
    RowList* target = listAt(global);
    const std::vector<int> rows = rows_;
    endDrag();
    // The view's own press ends here: no click, no selection by this release.
    setState(NoState);
    stopAutoScroll();
    if (!target || !target->accepting()) return;
    ui::DropEvent ev;
    ev.source = c_;
    ev.rows = rows;
    ev.before = target->gapAt(target->viewport()->mapFromGlobal(global));
    ev.shift = QtUi::classicShift(static_cast<int>(e->modifiers()));
    Control* c = target->c_;
    r_.run([c, ev] { if (c->onDrop) c->onDrop(ev); });
  }
  void paintEvent(QPaintEvent* e) override {
    QListWidget::paintEvent(e);
    if (gap_ < 0) return;
    QPainter painter(viewport());
    painter.setPen(QPen(qc(ui::colors::Cyan), 2));
    const int y = gapY(gap_);
    painter.drawLine(2, y, viewport()->width() - 3, y);
  }

 private:
  bool accepting() const { return r_.alive(c_) && c_->acceptDrops && c_->enabled && isEnabled() && isVisible(); }
  // The list (of this renderer) under a point of the screen, if any.
  static RowList* listAt(const QPoint& global) {
    QWidget* w = QApplication::widgetAt(global);
    if (!w) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->geometry().contains(global)) {
          w = top->childAt(top->mapFromGlobal(global));
          if (w) break;
        }
    }
    for (; w; w = w->parentWidget())
      if (auto* list = dynamic_cast<RowList*>(w)) return list;
    return nullptr;
  }
  void track(const QPoint& global) {
    RowList* target = listAt(global);
    if (target && !target->accepting()) target = nullptr;
    if (hover_ && hover_ != target) hover_->showGap(std::nullopt);
    hover_ = target;
    if (target) target->showGap(target->viewport()->mapFromGlobal(global));
  }
  void endDrag() {
    if (hover_) hover_->showGap(std::nullopt);
    hover_ = nullptr;
    if (dragging_) viewport()->unsetCursor();
    dragging_ = armed_ = false;
    rows_.clear();
  }
  // The row the gap at a point of the viewport is before (count(): below the last row).
  int gapAt(const QPoint& pos) const {
    const QModelIndex idx = indexAt(pos);
    if (!idx.isValid()) {
      if (count() > 0 && pos.y() < visualRect(model()->index(0, 0)).top()) return 0;
      return count();
    }
    const QRect rect = visualRect(idx);
    return pos.y() < rect.center().y() ? idx.row() : idx.row() + 1;
  }
  int gapY(int before) const {
    if (count() == 0) return 1;
    if (before < count()) return std::max(1, visualRect(model()->index(before, 0)).top());
    return visualRect(model()->index(count() - 1, 0)).bottom() + 1;
  }
  void showGap(std::optional<QPoint> pos) {
    const int g = pos ? gapAt(*pos) : -1;
    if (g == gap_) return;
    gap_ = g;
    viewport()->update();
  }

  QtUi::Impl& r_;
  Control* c_;
  int gap_ = -1;  // the row the shown gap is before; -1: none shown
  bool armed_ = false, dragging_ = false;
  QPoint pressPos_;
  std::vector<int> rows_;
  QPointer<RowList> hover_;  // the list that shows the gap
};

// A drop-down list: items, listIndex and text. A combo box chosen from gets onClick, a drive list
// onChange. An editable combo box takes typed text.
class ComboAdapter : public ControlAdapter {
 public:
  constexpr ComboAdapter(Traits t, bool driveList) : ControlAdapter(t), driveList_(driveList) {}
  QWidget* create(QtUi::Impl&, Control* c, QWidget* parent, QWidget*&) const override {
    auto* cb = new QComboBox(parent);
    cb->setEditable(!driveList_ && c->editable);
    if (cb->isEditable()) {
      cb->setInsertPolicy(QComboBox::NoInsert);
      cb->setCompleter(nullptr);
    }
    return cb;
  }
  void connect(QtUi::Impl& r, Control* c, QWidget* w) const override {
    auto* cb = static_cast<QComboBox*>(w);
    if (cb->isEditable()) {
      // The typed text goes into the data as it is typed (the entry it names, if any, is for the
      // logic to find), then onChange.
      QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, &r, [&r, c](const QString& t) {
        if (!r.byUser(c)) return;
        c->text = t.toStdString();
        c->listIndex = -1;
        if (c->onChange) r.run(c->onChange);
      });
    }
    QObject::connect(cb, &QComboBox::activated, &r, [&r, c, drive = driveList_](int i) {
      if (!r.byUser(c)) return;
      c->listIndex = i;
      if (i >= 0 && i < static_cast<int>(c->items.size())) c->text = c->items[static_cast<std::size_t>(i)];
      r.run([c, drive] {
        auto& fn = drive ? c->onChange : c->onClick;
        if (fn) fn();
      });
    });
  }
  void syncLook(QWidget* w, const Control& c) const override { setBoxColors(w, c, false); }
  void sync(CtlView& cv, const Snap& old, bool fresh) const override {
    const Control& c = *cv.c;
    auto* cb = static_cast<QComboBox*>(cv.w.data());
    if (fresh || c.items != old.items) {
      cb->clear();
      for (const auto& it : c.items) cb->addItem(qs(it));
    }
    const int idx = c.listIndex >= 0 && c.listIndex < cb->count() ? c.listIndex : -1;
    if (cb->currentIndex() != idx) cb->setCurrentIndex(idx);
    if (cb->isEditable()) {
      if (cb->currentText() != qs(c.text)) cb->setEditText(qs(c.text));
    } else if (idx < 0 && cb->placeholderText() != qs(c.text)) {
      cb->setPlaceholderText(qs(c.text));
    }
  }
  bool takesTyping(const Control& c) const override { return !driveList_ && c.editable; }

 private:
  bool driveList_;
};

// A list box: items, listIndex, topIndex. onClick when the user changes the selection. With
// multiSelect several rows (selectedRows) and the current one (listIndex); with dragRows and
// acceptDrops the rows are dragged and dropped (RowList).
class ListAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* create(QtUi::Impl& r, Control* c, QWidget* parent, QWidget*& viewport) const override {
    auto* lw = new RowList(r, c, parent);
    lw->setSelectionMode(QAbstractItemView::SingleSelection);
    lw->setUniformItemSizes(true);
    viewport = lw->viewport();
    return lw;
  }
  void connect(QtUi::Impl& r, Control* c, QWidget* w) const override {
    auto* lw = static_cast<QListWidget*>(w);
    // The selection, not the current row: an item view that gets the focus makes its first
    // row current without selecting it, and that is no choice of the user's.
    QObject::connect(lw, &QListWidget::itemSelectionChanged, &r, [&r, c, lw] {
      if (!r.byUser(c)) return;
      if (c->multiSelect) {
        const std::vector<int> rows = selectedRows(lw);
        const int current = rows.empty() ? -1 : lw->currentRow();
        if (rows == c->selectedRows && current == c->listIndex) return;
        c->selectedRows = rows;
        c->listIndex = current;
        if (c->onClick) r.run(c->onClick);
        return;
      }
      const int row = selectedRow(lw);
      if (row == c->listIndex) return;
      c->listIndex = row;
      if (c->onClick) r.run(c->onClick);
    });
  }
  void syncLook(QWidget* w, const Control& c) const override {
    setBoxColors(w, c, true);
    // A list in a value display's colours (light text on black) marks its rows inverted, in its
    // own colours, not in the style's highlight.
    const QColor back = qc(c.backColor);
    if (back.lightness() < 64) {
      QPalette pal = w->palette();
      setRole(pal, QPalette::Highlight, qc(c.foreColor));
      setRole(pal, QPalette::HighlightedText, back);
      w->setPalette(pal);
    }
  }
  void sync(CtlView& cv, const Snap& old, bool fresh) const override {
    const Control& c = *cv.c;
    auto* lw = static_cast<QListWidget*>(cv.w.data());
    const bool itemsChanged = fresh || c.items != old.items;
    if (itemsChanged) {
      lw->clear();
      for (const auto& it : c.items) lw->addItem(qs(it));
    }
    const int idx = c.listIndex >= 0 && c.listIndex < lw->count() ? c.listIndex : -1;
    syncSelectionMode(lw, c);
    if (c.multiSelect) {
      syncRows(lw, c, idx);
    } else if (selectedRow(lw) != idx || lw->currentRow() != idx) {
      if (idx < 0) {
        lw->clearSelection();
        lw->setCurrentRow(-1);
      } else {
        lw->setCurrentRow(idx, QItemSelectionModel::ClearAndSelect);
      }
    }
    if ((itemsChanged || c.topIndex != old.topIndex) && c.topIndex >= 0 && c.topIndex < lw->count())
      lw->scrollToItem(lw->item(c.topIndex), QAbstractItemView::PositionAtTop);
  }

 private:
  static int selectedRow(const QListWidget* lw) {
    const QList<QListWidgetItem*> sel = lw->selectedItems();
    return sel.isEmpty() ? -1 : lw->row(sel.first());
  }
  static std::vector<int> selectedRows(const QListWidget* lw) {
    std::vector<int> rows;
    for (const QModelIndex& i : lw->selectionModel()->selectedIndexes()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
  }
  static void syncSelectionMode(QListWidget* lw, const Control& c) {
    const auto mode = c.multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    if (lw->selectionMode() != mode) lw->setSelectionMode(mode);
  }
  // The data's rows and current row (none marked: just the current one), when the widget shows
  // others.
  static void syncRows(QListWidget* lw, const Control& c, int current) {
    std::vector<int> want;
    for (int row : c.selectedRows)
      if (row >= 0 && row < lw->count()) want.push_back(row);
    if (want.empty() && current >= 0) want.push_back(current);
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    if (selectedRows(lw) == want && lw->currentRow() == current) return;
    QItemSelection sel;
    for (int row : want) {
      const QModelIndex i = lw->model()->index(row, 0);
      sel.select(i, i);
    }
    QItemSelectionModel* sm = lw->selectionModel();
    sm->setCurrentIndex(current >= 0 ? lw->model()->index(current, 0) : QModelIndex(), QItemSelectionModel::NoUpdate);
    sm->select(sel, QItemSelectionModel::ClearAndSelect);
    if (current >= 0) lw->scrollToItem(lw->item(current), QAbstractItemView::EnsureVisible);
  }
};

}  // namespace

const ControlAdapter& comboAdapter() {
  static const ComboAdapter a({}, false);
  return a;
}
const ControlAdapter& driveListAdapter() {
  static const ComboAdapter a({}, true);
  return a;
}
const ControlAdapter& listAdapter() {
  static const ListAdapter a({.selectsRows = true});
  return a;
}

}  // namespace zephyra::platform
