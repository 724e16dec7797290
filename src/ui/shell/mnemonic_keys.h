// Mnemonics as the user expects them from a form and its menus:
//
// - In the main window, Alt with the underlined character of a form button's
//   caption presses that button, also when a menu of the menu bar has the same
//   character (Send(&S) and 設定(&S)): a form's own mnemonic goes first, as in
//   a dialog. While the button is disabled or hidden the key stays the menu
//   bar's. The focus stays where it is, so the user can go on typing.
// - In an open menu, a character that several items share, of which only one
//   is enabled, chooses that item at once (the Run menu's start and stop share
//   X, and only one of them is ever enabled); otherwise the menu behaves as
//   Qt's own.
//
// Threads: the user-interface thread.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QKeyEvent;
class QMenu;

namespace trelvani {

class CMnemonicKeys : public QObject {
 public:
  // Watches the keys of `window` (the form's `buttons`) and of `menus`.
  CMnemonicKeys(QWidget& window, const QList<QAbstractButton*>& buttons, const QList<QMenu*>& menus);
  ~CMnemonicKeys() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractButton* FormButtonFor(QObject* receiver, const QKeyEvent& key) const;
  static bool ChooseOnlyEnabledItem(QMenu& menu, const QKeyEvent& key);

  QWidget& window_;
  QList<QPointer<QAbstractButton>> buttons_;
  QList<QPointer<QMenu>> menus_;
};

}  // namespace trelvani
