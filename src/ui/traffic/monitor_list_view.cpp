#include "ui/traffic/monitor_list_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "ui/traffic/edit_actions.h"

namespace trelvani {

CMonitorListView::CMonitorListView(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformItemSizes(true);                                // a 1024-line list lays out at once
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);  // the scroll bar counts lines

  AddEditActions(
      *this, QStringLiteral("Monitor"), [this] { CopySelection(); }, [this] { selectAll(); });

  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CMonitorListView::OnScrolled);
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &CMonitorListView::OnRangeChanged);
}

void CMonitorListView::OnScrolled(int value) {
  if (changing_) return;  // only the user scrolls the view away from or back to the bottom
  const bool atBottom = value >= verticalScrollBar()->maximum();
  if (atBottom == following_) return;
  following_ = atBottom;
  if (following_) ShowLinesGoneBy(0);
  Q_EMIT FollowingChanged(following_);
}

void CMonitorListView::FollowNewest() {
  scrollToBottom();
}

// End and Ctrl+End go to the newest line even when the last row shown is
// current already (the list's own End would not move then).
void CMonitorListView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_End && !event->modifiers().testFlag(Qt::ShiftModifier)) {
    FollowNewest();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void CMonitorListView::ShowLinesGoneBy(std::uint64_t count) {
  if (count == linesGoneBy_) return;
  linesGoneBy_ = count;
  Q_EMIT LinesGoneByChanged(count);
}

// New lines made the list longer: a following view goes down with them. A
// list that became short enough to show its end (cleared, say) follows again.
void CMonitorListView::OnRangeChanged(int, int maximum) {
  if (changing_) return;
  if (following_) {
    verticalScrollBar()->setValue(maximum);
  } else {
    OnScrolled(verticalScrollBar()->value());
  }
}

void CMonitorListView::BeginChange() {
  changing_ = true;
  placeBeforeChange_ = verticalScrollBar()->value();
}

void CMonitorListView::EndChange(int removedAtTop) {
  changing_ = false;
  if (following_) return;  // the new range takes the view to the bottom
  doItemsLayout();         // the scroll bar's range for the lines as they are now
  verticalScrollBar()->setValue(std::max(0, placeBeforeChange_ - removedAtTop));
  OnScrolled(verticalScrollBar()->value());  // a list too short to scroll follows again
}

QString CMonitorListView::SelectedText() const {
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.append(index.row());
  std::sort(rows.begin(), rows.end());
  QString text;
  for (const int row : rows) {
    QString line = item(row)->text();
    while (line.endsWith(QLatin1Char(' '))) line.chop(1);
    text += line + QLatin1Char('\n');
  }
  return text;
}

void CMonitorListView::CopySelection() const {
  const QString text = SelectedText();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

}  // namespace trelvani
