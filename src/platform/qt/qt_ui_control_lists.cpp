#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <optional>

#include "platform/qt/qt_ui_controls.h"

namespace zephyra::platform {

using ui::Control;

namespace {

// Rows dragged from a list of this renderer: the list control and its rows, in a format of the
// program's own (the rows are moved or copied by the logic, never by the widget).
const QString RowsMime = QStringLiteral("application/x-zephyra-list-rows");

QByteArray encodeRows(const Control* source, const std::vector<int>& rows) {
  QByteArray b = QByteArray::number(static_cast<qulonglong>(reinterpret_cast<quintptr>(source)));
  for (int r : rows) b += ' ' + QByteArray::number(r);
  return b;
}

// The source list (only one that is still alive) and its rows.
bool decodeRows(const QtUi::Impl& r, const QMimeData* m, Control*& source, std::vector<int>& rows) {
  if (!m || !m->hasFormat(RowsMime)) return false;
  const QList<QByteArray> parts = m->data(RowsMime).split(' ');
  if (parts.isEmpty()) return false;
  bool ok = false;
  auto* c = reinterpret_cast<Control*>(static_cast<quintptr>(parts.first().toULongLong(&ok)));
  if (!ok || !r.alive(c)) return false;
  source = c;
  rows.clear();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const int row = parts[i].toInt(&ok);
    if (ok) rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return true;
}

// A list box that drags its selected rows and takes rows dropped on it (dragRows, acceptDrops):
// while rows are dragged over it, a line shows the gap they would go into; the drop is reported
// to the logic (onDrop), which rearranges the items itself.
class RowList : public QListWidget {
 public:
  RowList(QtUi::Impl& r, Control* c, QWidget* parent) : QListWidget(parent), r_(r), c_(c) {}

 protected:
  void startDrag(Qt::DropActions) override {
    if (!r_.alive(c_) || !c_->dragRows) return;
    std::vector<int> rows = c_->selectedRows;
    if (rows.empty() && c_->listIndex >= 0) rows.push_back(c_->listIndex);
    if (rows.empty()) return;
    auto* mime = new QMimeData;
    mime->setData(RowsMime, encodeRows(c_, rows));
    QPointer<RowList> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (!self) return;
    // The release that ended the drag went to the drag, not to the list: the logic still hears
    // of it (a held check note ends).
    if (r_.pressCtl == c_) r_.pressCtl = nullptr;
    Control* c = c_;
    ui::MouseEvent ev;
    ev.button = ui::LeftButton;
    ev.shift = QtUi::classicShift(static_cast<int>(QApplication::keyboardModifiers()));
    const QPoint pos = mapFromGlobal(QCursor::pos());
    ev.x = pos.x();
    ev.y = pos.y();
    if (r_.alive(c) && c->onMouseUp) r_.run([c, ev] { if (c->onMouseUp) c->onMouseUp(ev); });
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (!accepts(e)) return e->ignore();
    e->acceptProposedAction();
    showGap(e->position().toPoint());
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (!accepts(e)) return e->ignore();
    e->acceptProposedAction();
    showGap(e->position().toPoint());
  }
  void dragLeaveEvent(QDragLeaveEvent*) override { showGap(std::nullopt); }
  void dropEvent(QDropEvent* e) override {
    const int before = gapAt(e->position().toPoint());
    showGap(std::nullopt);
    Control* source = nullptr;
    std::vector<int> rows;
    if (!accepts(e) || !decodeRows(r_, e->mimeData(), source, rows)) return e->ignore();
    // Nothing for the source's widget to remove: the logic has done what the drop means.
    e->setDropAction(Qt::CopyAction);
    e->accept();
    ui::DropEvent ev;
    ev.source = source;
    ev.rows = std::move(rows);
    ev.before = before;
    ev.shift = QtUi::classicShift(static_cast<int>(e->modifiers()));
    Control* c = c_;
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
  bool accepts(const QDropEvent* e) const {
    Control* source = nullptr;
    std::vector<int> rows;
    return r_.alive(c_) && c_->acceptDrops && c_->enabled && decodeRows(r_, e->mimeData(), source, rows);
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
  void syncLook(QWidget* w, const Control& c) const override { setBoxColors(w, c, true); }
  void sync(CtlView& cv, const Snap& old, bool fresh) const override {
    const Control& c = *cv.c;
    auto* lw = static_cast<QListWidget*>(cv.w.data());
    const bool itemsChanged = fresh || c.items != old.items;
    if (itemsChanged) {
      lw->clear();
      for (const auto& it : c.items) lw->addItem(qs(it));
    }
    const int idx = c.listIndex >= 0 && c.listIndex < lw->count() ? c.listIndex : -1;
    syncDragDrop(lw, c);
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
  static void syncDragDrop(QListWidget* lw, const Control& c) {
    const auto mode = c.multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    if (lw->selectionMode() != mode) lw->setSelectionMode(mode);
    if (lw->dragEnabled() != c.dragRows) lw->setDragEnabled(c.dragRows);
    if (lw->viewport()->acceptDrops() != c.acceptDrops) {
      lw->setAcceptDrops(c.acceptDrops);
      lw->viewport()->setAcceptDrops(c.acceptDrops);
      lw->setDropIndicatorShown(false);  // RowList draws its own gap
    }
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
