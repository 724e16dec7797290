// The Log monitor's list widget. It follows the traffic (the newest line in
// view) until the user scrolls up; then it keeps the lines the user is reading
// where they are, even while the oldest lines are dropped at the top, and
// says it has paused, until the user scrolls back to the bottom. Lines can be
// selected (several, with Shift and Ctrl) and copied as text (Ctrl+C, or the
// context menu).
//
// Threads: the user-interface thread.
#pragma once

#include <QListWidget>

namespace trelvani {

class CMonitorListView : public QListWidget {
  Q_OBJECT

 public:
  explicit CMonitorListView(QWidget* parent = nullptr);

  // True while the newest line is kept in view: the user has not scrolled
  // up from the bottom.
  bool Following() const { return following_; }
  // `count` lines were removed at the top: while paused, the lines in view
  // stay in view.
  void KeepPlaceAfterTopRemoved(int count);
  // The selected lines, top first, without their trailing blanks, each ended
  // by a line feed; put on the clipboard by the copy command.
  QString SelectedText() const;
  void CopySelection() const;

 Q_SIGNALS:
  void FollowingChanged(bool following);

 private:
  void OnScrolled(int value);
  void OnRangeChanged(int minimum, int maximum);

  bool following_ = true;
};

}  // namespace trelvani
