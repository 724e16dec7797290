#include "ui/shell/mnemonic_keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

namespace trelvani {
namespace {

// The key of the character marked with "&" in `text`, or 0.
int MnemonicKey(const QString& text) {
  const QKeySequence mnemonic = QKeySequence::mnemonic(text);
  return mnemonic.isEmpty() ? 0 : mnemonic[0].key();
}

bool IsAltKey(const QKeyEvent& key) {
  return (key.modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

// A character typed into an open menu: alone, with Shift or with Alt.
int TypedMenuKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier && modifiers != Qt::AltModifier) return 0;
  if (key.text().size() != 1) return 0;
  return key.text().at(0).toUpper().unicode();
}

}  // namespace

CMnemonicKeys::CMnemonicKeys(QWidget& window, const QList<QAbstractButton*>& buttons, const QList<QMenu*>& menus)
    : QObject(&window), window_(window) {
  for (QAbstractButton* button : buttons) buttons_.append(button);
  for (QMenu* menu : menus) menus_.append(menu);
  // The keys are taken before the focused control sees them (an edit would
  // type the character) and before Qt looks for a shortcut.
  qApp->installEventFilter(this);
}

CMnemonicKeys::~CMnemonicKeys() {
  qApp->removeEventFilter(this);
}

QAbstractButton* CMnemonicKeys::FormButtonFor(QObject* receiver, const QKeyEvent& key) const {
  const auto* widget = qobject_cast<QWidget*>(receiver);
  if (widget == nullptr || widget->window() != &window_ || !IsAltKey(key)) return nullptr;
  for (QAbstractButton* button : buttons_) {
    if (button != nullptr && button->isVisible() && button->isEnabled() && MnemonicKey(button->text()) == key.key()) {
      return button;
    }
  }
  return nullptr;
}

bool CMnemonicKeys::ChooseOnlyEnabledItem(QMenu& menu, const QKeyEvent& key) {
  const int typed = TypedMenuKey(key);
  if (typed == 0) return false;
  int sharing = 0;
  QAction* enabled = nullptr;
  int enabledCount = 0;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator() || !action->isVisible() || MnemonicKey(action->text()) != typed) continue;
    ++sharing;
    if (action->isEnabled()) {
      enabled = action;
      ++enabledCount;
    }
  }
  if (sharing < 2 || enabledCount != 1) return false;
  // As if the user had moved to the item and pressed Enter: the menus close
  // the way they always do.
  menu.setActiveAction(enabled);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&menu, &enter);
  return true;
}

bool CMnemonicKeys::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
  const auto& key = static_cast<const QKeyEvent&>(*event);
  if (auto* menu = qobject_cast<QMenu*>(watched);
      menu != nullptr && type == QEvent::KeyPress && menus_.contains(menu)) {
    return ChooseOnlyEnabledItem(*menu, key);
  }
  QAbstractButton* button = FormButtonFor(watched, key);
  if (button == nullptr) return false;
  event->accept();  // a ShortcutOverride accepted: no shortcut, the key comes as a key press
  if (type == QEvent::KeyPress) button->click();
  return true;
}

}  // namespace trelvani
