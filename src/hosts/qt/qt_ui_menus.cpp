// Menu bars from form.menus, and the window list of a workspace.
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "hosts/qt/qt_ui_canvas.h"
#include "hosts/qt/qt_ui_impl.h"

namespace zephyra::platform {

using ui::Form;
using ui::MenuItem;

namespace {

// The menu tree's shape: when it changes, the menu bar is built anew.
void flattenMenus(const std::vector<MenuItem*>& items, std::vector<const void*>& out) {
  for (const MenuItem* m : items) {
    out.push_back(m);
    flattenMenus(m->children, out);
    out.push_back(nullptr);
  }
}

}  // namespace

void QtUi::Impl::createMenus(FormView& v) {
  v.menuBar->clear();
  v.menuNodes.clear();
  v.windowListActions.clear();
  v.menuShape.clear();
  flattenMenus(v.form->menus, v.menuShape);
  for (MenuItem* top : v.form->menus) {
    QMenu* m = v.menuBar->addMenu(qs(top->caption));
    v.menuNodes[top] = MenuNode{m->menuAction(), m, {}};
    connectPopup(v.form, top, m);
    addMenuChildren(v, m, *top);
  }
}

// A menu that opens: the item's onClick first (it sets the states of the entries), then the
// window list when the menu shows one.
void QtUi::Impl::connectPopup(Form* f, const MenuItem* item, QMenu* m) {
  QObject::connect(m, &QMenu::aboutToShow, this, [this, f, item, m] {
    if (!alive(f)) return;
    if (item->onClick) run(item->onClick);
    if (item->windowList && alive(f)) fillWindowList(*view(f), m);
  });
}

void QtUi::Impl::addMenuChildren(FormView& v, QMenu* m, const MenuItem& parent) {
  Form* f = v.form;
  for (MenuItem* item : parent.children) {
    if (item->isSeparator()) {
      v.menuNodes[item] = MenuNode{m->addSeparator(), nullptr, {}};
    } else if (!item->children.empty()) {
      QMenu* sub = m->addMenu(qs(item->caption));
      v.menuNodes[item] = MenuNode{sub->menuAction(), sub, {}};
      connectPopup(f, item, sub);
      addMenuChildren(v, sub, *item);
    } else {
      QAction* a = m->addAction(qs(item->caption));
      v.menuNodes[item] = MenuNode{a, nullptr, {}};
      QObject::connect(a, &QAction::triggered, this, [this, f, item] {
        if (!alive(f)) return;
        if (item->onClick) run(item->onClick);
      });
    }
  }
}

// The window list: the child windows shown in this form's workspace.
void QtUi::Impl::fillWindowList(FormView& v, QMenu* m) {
  for (auto& a : v.windowListActions)
    if (a) delete a.data();
  v.windowListActions.clear();
  std::vector<FormView*> children;
  for (auto& [cf, cv] : views)
    if (cf->mdiParent == v.form && cv->client && cf->visible) children.push_back(cv.get());
  if (children.empty()) return;
  bool anyVisible = false;
  for (QAction* a : m->actions()) anyVisible = anyVisible || a->isVisible();
  if (anyVisible) v.windowListActions.emplace_back(m->addSeparator());
  int n = 1;
  for (FormView* cv : children) {
    QAction* a = m->addAction(QStringLiteral("&%1 %2").arg(n++).arg(qs(cv->form->caption.empty() ? cv->form->name
                                                                                                 : cv->form->caption)));
    a->setCheckable(true);
    a->setChecked(cv->client->isAncestorOf(QApplication::focusWidget()));
    QPointer<FormClient> client = cv->client;
    QObject::connect(a, &QAction::triggered, this, [client] {
      if (!client) return;
      client->raise();
      client->setFocus(Qt::OtherFocusReason);
    });
    v.windowListActions.emplace_back(a);
  }
}

void QtUi::Impl::syncMenus(FormView& v) {
  std::vector<const void*> shape;
  flattenMenus(v.form->menus, shape);
  if (shape != v.menuShape) createMenus(v);
  for (MenuItem* top : v.form->menus) syncMenuItem(v, *top, true);
}

// parentOn: every menu above is enabled and visible (otherwise a shortcut must not fire).
void QtUi::Impl::syncMenuItem(FormView& v, const MenuItem& m, bool parentOn) {
  auto it = v.menuNodes.find(&m);
  if (it == v.menuNodes.end()) return;
  MenuNode& n = it->second;
  QAction* a = n.action;
  if (!m.isSeparator()) {
    const bool on = parentOn && m.enabled;
    // Only a command that can run takes its shortcut; a disabled one still shows it, greyed with
    // its caption (the menu draws the text after a tab in the shortcut column).
    const std::string sc = (on && m.visible) ? m.shortcut : std::string();
    if (!n.textApplied || n.textOn != on || n.textCaption != m.caption || n.textShortcut != m.shortcut) {
      QString text = qs(m.caption);
      if (!n.menu && !on && !m.shortcut.empty())
        text += QLatin1Char('\t') +
                QKeySequence::fromString(qs(m.shortcut), QKeySequence::PortableText).toString(QKeySequence::NativeText);
      if (a->text() != text) {
        a->setText(text);
        if (n.menu) n.menu->setTitle(text);
      }
      n.textApplied = true;
      n.textOn = on;
      n.textCaption = m.caption;
      n.textShortcut = m.shortcut;
    }
    if (a->isEnabled() != on) a->setEnabled(on);
    if (!n.menu && sc != n.shortcut) {
      a->setShortcut(sc.empty() ? QKeySequence() : QKeySequence::fromString(qs(sc), QKeySequence::PortableText));
      n.shortcut = sc;
    }
    if (!n.menu) {
      if (a->isCheckable() != m.checked) a->setCheckable(m.checked);
      if (a->isChecked() != m.checked) a->setChecked(m.checked);
    }
  }
  if (a->isVisible() != m.visible) a->setVisible(m.visible);
  for (const MenuItem* child : m.children) syncMenuItem(v, *child, parentOn && m.enabled && m.visible);
}

}  // namespace zephyra::platform
