/*
 * Keeps the text of a control and its edit widget equal in both directions: a user's edit is
 * stored in the data before onChange runs, and sync writes the data's text back only where the
 * widget shows something else. The widget class is fixed in create, so the later methods ask the
 * widget which one it is.
 */
#include <QLineEdit>
#include <QPlainTextEdit>

#include "hosts/qt/qt_ui_controls.h"

namespace zephyra::platform {

using ui::Control;

namespace {

// A one-line box (QLineEdit) or, multiLine, a text area (QPlainTextEdit). onChange on every edit.
class TextBoxAdapter : public ControlAdapter {
 public:
  using ControlAdapter::ControlAdapter;
  QWidget* create(QtUi::Impl&, Control* c, QWidget* parent, QWidget*& viewport) const override {
    if (!c->multiLine) return new QLineEdit(parent);
    auto* te = new QPlainTextEdit(parent);
    viewport = te->viewport();
    return te;
  }
  void connect(QtUi::Impl& r, Control* c, QWidget* w) const override {
    auto edited = [&r, c](const QString& t) {
      // textChanged also fires when sync sets the text, so this check must keep such changes from
      // reaching onChange.
      if (!r.byUser(c)) return;
      c->text = t.toStdString();
      if (c->onChange) r.run(c->onChange);
    };
    if (auto* te = qobject_cast<QPlainTextEdit*>(w))
      QObject::connect(te, &QPlainTextEdit::textChanged, &r, [edited, te] { edited(te->toPlainText()); });
    else
      QObject::connect(static_cast<QLineEdit*>(w), &QLineEdit::textChanged, &r, edited);
  }
  void syncLook(QWidget* w, const Control& c) const override {
    setBoxColors(w, c, true);
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
      le->setMaxLength(c.maxLength > 0 ? c.maxLength : 32767);
      le->setReadOnly(c.locked);
      le->setAlignment(hAlign(c.alignment) | Qt::AlignVCenter);
    } else if (auto* te = qobject_cast<QPlainTextEdit*>(w)) {
      te->setReadOnly(c.locked);
    }
  }
  void sync(CtlView& cv, const Snap&, bool fresh) const override {
    const Control& c = *cv.c;
    if (auto* le = qobject_cast<QLineEdit*>(cv.w.data())) {
      const QString t = qs(c.text);
      // Setting equal text again would still drop the cursor position, selection and undo history.
      if (le->text() != t) le->setText(t);
      // Applied once per serial, so a refresh keeps what the user selects later; it follows
      // setText, which clears the selection.
      if (fresh || c.selectionSerial != cv.selectionSerial) {
        cv.selectionSerial = c.selectionSerial;
        if (c.selLength > 0) le->setSelection(c.selStart, c.selLength);
      }
    } else if (auto* te = qobject_cast<QPlainTextEdit*>(cv.w.data())) {
      // The widget reports line ends as \n; a stored "a\r\nb" compared unconverted would differ at
      // every refresh.
      const QString t = qtext(c.text);
      if (te->toPlainText() != t) te->setPlainText(t);
    }
  }
  bool takesReturn(const Control& c) const override { return c.multiLine; }
  bool takesTyping(const Control&) const override { return true; }
};

}  // namespace

const ControlAdapter& textBoxAdapter() {
  static const TextBoxAdapter a(ControlAdapter::Traits{});
  return a;
}

}  // namespace zephyra::platform
