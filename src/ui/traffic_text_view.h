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
// the user scrolls back to the bottom.
//
// Search (text_search.h) shows its match here: the view scrolls to it and
// draws it in the highlight colour, and the other places in view with the
// same text in a paler one.
//
// Assistive technology reads the lines in view as the widget's text, as it
// reads a read-only text box's (QAccessibleTextInterface).
//
// Threads: the user-interface thread.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstdint>
#include <optional>

#include "ui/traffic_text_lines.h"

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

 Q_SIGNALS:
  void FollowingChanged(bool following);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnScrolled(int value);
  void PlaceScrollBars();
  void SetFollowing(bool following);
  void DrawHighlights(QPainter& painter, const TrafficLine& line, std::uint64_t number, int y);

  TrafficTextLines lines_;
  std::uint64_t top_ = 0;
  std::uint64_t publishedRevision_ = UINT64_MAX;
  bool following_ = true;
  bool placing_ = false;  // the view moves the scroll bar itself
  std::optional<TrafficMatch> match_;
  QString highlightText_;
  Qt::CaseSensitivity highlightCase_ = Qt::CaseInsensitive;
};

}  // namespace trelvani
