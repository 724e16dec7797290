// The copy and select-all commands of a view that shows text to read: コピー(&C)
// on Ctrl+C and すべて選択(&A) on Ctrl+A while the view has the focus, and
// both in its context menu. The actions are named `name` + "Copy" and
// `name` + "SelectAll".
//
// Threads: the user-interface thread.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace trelvani {

void AddEditActions(QWidget& view, const QString& name, const std::function<void()>& copy,
                    const std::function<void()>& selectAll);

}  // namespace trelvani
