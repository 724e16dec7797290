// The text view: the traffic as lines of text (TrafficTextLines), each
// marked "R: " or "S: ", after its time "HH:MM:SS.mmm " when it carries one,
// in a fixed-pitch font, sent lines in the link colour. Only the lines in
// view are drawn, so a full scroll-back costs no more to show than an empty
// one; Publish() is called at most once a frame by the view's monitor
// refresh.
//
// It follows the traffic (the newest line in view) until the user scrolls
// up; then the lines the user reads stay in view, whatever the rate at which
// lines come and the oldest are dropped, and it says it has paused, until
// the user scrolls back to the bottom or presses End or Ctrl+End (Home and
// Ctrl+Home go to the oldest line).
//
// Search (text_search.h) shows its match here: the view scrolls to it and
// draws it in the highlight colour, and the other places in view with the
// same text in a paler one.
//
// Text is selected with the mouse (a drag, Shift+click), Shift with the
// arrow, Home, End and page keys, or Ctrl+A, and copied with Ctrl+C or the
// context menu as it is drawn: marks, <0D> forms and times, each line ended
// by a line feed (which the clipboard turns into the platform's line end).
// The selection is held as positions in the shown text (TrafficTextLines),
// so it stays on its text while lines come and go: when the oldest lines are
// dropped it loses what they held, and it never moves onto other lines.
// Selecting does not stop the view from following the traffic; only
// scrolling away from the bottom does.
//
// Assistive technology reads the whole scroll-back as a read-only text box's
// text (traffic_text_accessible.h), with the selection and the cursor.
//
// Threads: the user-interface thread.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "ui/traffic/traffic_text_lines.h"

namespace trelvani {

// A place found in the text view: characters [start, start + length) of
// line `line`'s text (as LineContent gives it), or, for bytes, lines `line`
// to `lastLine` whole, the match starting `start` bytes into the first.
struct TrafficMatch {
  std::uint64_t line = 0;
  std::uint64_t lastLine = 0;
  int start = 0;
  int length = 0;
  bool bytes = false;
};

class CTrafficTextView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CTrafficTextView(QWidget* parent = nullptr);

  TrafficTextLines& Lines() { return lines_; }
  const TrafficTextLines& Lines() const { return lines_; }

  // Shows the lines as they are now; nothing happens when nothing changed.
  void Publish();
  // Drops every line.
  void Clear();

  // True while the newest line is kept in view.
  bool Following() const { return following_; }
  // Scrolls to the newest line: the view follows the traffic again.
  void FollowNewest();
  // The first line in view.
  std::uint64_t TopLine() const { return top_; }
  // How many lines the view has room for.
  int RowsInView() const;

  // Draws `match` highlighted, scrolled into view (which pauses the view
  // unless it is among the newest lines); every other place in view with
  // `text` paler. No match: no highlight.
  void ShowMatch(const std::optional<TrafficMatch>& match, const QString& text = {},
                 Qt::CaseSensitivity cs = Qt::CaseInsensitive);
  const std::optional<TrafficMatch>& CurrentMatch() const { return match_; }

  // A line as drawn: its time, its direction's mark, its text.
  static QString LineText(const TrafficLine& line);
  // A line's text alone.
  static QString LineContent(const TrafficLine& line);
  // The lines in view, each ended by a line feed.
  QString VisibleText() const;
  // The shown text from position `from` to `to` (TrafficTextLines' shown
  // text), what is kept of it.
  QString ShownText(std::uint64_t from, std::uint64_t to) const;

  // The selection runs from `anchor` to `cursor` (positions in the shown
  // text, either way round); equal: nothing selected, the cursor there.
  void Select(std::uint64_t anchor, std::uint64_t cursor);
  void SelectAll();
  // The selection's start and end, start <= end.
  std::uint64_t SelectionStart() const { return std::min(anchor_, cursor_); }
  std::uint64_t SelectionEnd() const { return std::max(anchor_, cursor_); }
  std::uint64_t CursorPosition() const { return cursor_; }
  QString SelectedText() const;
  // Puts the selected text on the clipboard; nothing selected, nothing done.
  void CopySelection() const;
  // The position of the character at `point` in the viewport (nearest line
  // and gap between characters); ShownEnd() with no lines.
  std::uint64_t PositionAt(const QPoint& point) const;
  // Where the character at `position` is drawn in the viewport; empty when
  // its line is not in view.
  QRect CharacterRect(std::uint64_t position) const;
  // Scrolls line `number` into view (pausing the view unless it is among the newest).
  void ScrollToLine(std::uint64_t number);

 Q_SIGNALS:
  void FollowingChanged(bool following);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnScrolled(int value);
  void PlaceScrollBars();
  std::uint64_t LastTop() const;
  void ScrollTo(std::uint64_t top);
  void ScrollToX(int x);
  void SetFollowing(bool following);
  void KeepSelection();
  bool MoveCursor(int key, Qt::KeyboardModifiers modifiers);
  std::optional<std::uint64_t> CursorMovedBy(int key, Qt::KeyboardModifiers modifiers) const;
  void ShowCursor();
  void SelectionChanged();
  int ColumnX(const QString& text, int column) const;
  void DrawHighlights(QPainter& painter, const TrafficLine& line, std::uint64_t number, int y);
  void DrawSelection(QPainter& painter, const TrafficLine& line, const QString& text, int y);

  TrafficTextLines lines_;
  std::uint64_t top_ = 0;
  std::uint64_t publishedRevision_ = UINT64_MAX;
  bool following_ = true;
  bool placing_ = false;      // the view moves the scroll bar itself
  std::uint64_t anchor_ = 0;  // the selection's fixed end
  std::uint64_t cursor_ = 0;  // its moving end
  bool dragging_ = false;     // the left button went down in the view and is held
  std::optional<TrafficMatch> match_;
  QString highlightText_;
  Qt::CaseSensitivity highlightCase_ = Qt::CaseInsensitive;
};

}  // namespace trelvani
