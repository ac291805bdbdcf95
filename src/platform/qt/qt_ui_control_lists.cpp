#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "platform/qt/qt_ui_controls.h"

namespace zephyra::platform {

using ui::Control;

namespace {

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

// A list box: items, listIndex, topIndex. onClick when the user changes the selection.
class ListAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* create(QtUi::Impl&, Control*, QWidget* parent, QWidget*& viewport) const override {
    auto* lw = new QListWidget(parent);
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
    if (selectedRow(lw) != idx || lw->currentRow() != idx) {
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
