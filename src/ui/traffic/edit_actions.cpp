/*
 * Each command becomes a QAction owned by the view, carrying its object name, shortcuts and
 * callback, and joins the view's own action list, which serves both the keyboard and the context
 * menu.
 */
#include "ui/traffic/edit_actions.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace trelvani {
namespace {

void AddAction(QWidget& view, const QString& text, const QString& name, QKeySequence::StandardKey key,
               const std::function<void()>& run) {
  auto* action = new QAction(text, &view);
  action->setObjectName(name);
  action->setShortcuts(key);
  // The default window-wide context would make Ctrl+C ambiguous as soon as two views in one window
  // had the action.
  action->setShortcutContext(Qt::WidgetShortcut);
  QObject::connect(action, &QAction::triggered, &view, run);
  view.addAction(action);
}

}  // namespace

void AddEditActions(QWidget& view, const QString& name, const std::function<void()>& copy,
                    const std::function<void()>& selectAll) {
  AddAction(view, QStringLiteral("コピー(&C)"), name + QStringLiteral("Copy"), QKeySequence::Copy, copy);
  AddAction(view, QStringLiteral("すべて選択(&A)"), name + QStringLiteral("SelectAll"), QKeySequence::SelectAll,
            selectAll);
  view.setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace trelvani
