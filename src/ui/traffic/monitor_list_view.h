// The Log monitor's list widget. It follows the traffic (the newest line in
// view) until the user scrolls up; then it keeps the rows it shows as they
// are, however fast lines come, says it has paused and how many lines went
// by meanwhile (CMonitorListBox counts them), until the user scrolls back to
// the bottom or presses End or Ctrl+End. Lines can be selected (several, with
// Shift and Ctrl) and copied as text (Ctrl+C, or the context menu).
//
// Threads: the user-interface thread.
#pragma once

#include <QListWidget>
#include <cstdint>

namespace trelvani {

class CMonitorListView : public QListWidget {
  Q_OBJECT

 public:
  explicit CMonitorListView(QWidget* parent = nullptr);

  // True while the newest line is kept in view: the user has not scrolled
  // up from the bottom.
  bool Following() const { return following_; }
  // Scrolls to the bottom: the view follows the traffic again.
  void FollowNewest();
  // While paused: `count` lines went by since the rows shown were published.
  void ShowLinesGoneBy(std::uint64_t count);
  std::uint64_t LinesGoneBy() const { return linesGoneBy_; }
  // The list's lines change between these two calls; `removedAtTop` of them
  // were removed at the top. Whatever the changes do to the scroll bar on
  // their way (a flood can empty the list before refilling it), a paused
  // view stays paused, with the lines it showed still in view, or its top
  // in view once they are all gone.
  void BeginChange();
  void EndChange(int removedAtTop);
  // The selected lines, top first, without their trailing blanks, each ended
  // by a line feed; put on the clipboard by the copy command.
  QString SelectedText() const;
  void CopySelection() const;

 Q_SIGNALS:
  void FollowingChanged(bool following);
  void LinesGoneByChanged(quint64 count);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnScrolled(int value);
  void OnRangeChanged(int minimum, int maximum);

  bool following_ = true;
  bool changing_ = false;
  int placeBeforeChange_ = 0;  // the scroll bar's value at BeginChange
  std::uint64_t linesGoneBy_ = 0;
};

}  // namespace trelvani
