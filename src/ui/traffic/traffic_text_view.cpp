/*
 * Draws the traffic lines and turns scrolling, mouse and keys into a top line and a selection. The
 * top line is kept as a line number and the selection as two shown positions; both only grow as
 * traffic comes, so after old lines are dropped they need clamping and no shifting. Changes to the
 * lines take effect in Publish(), which trims the selection, places the scroll bars and asks for a
 * repaint. While the view follows, each placing moves the top so that the newest line stays at the
 * bottom, and scrolling away from the end stops that. Painting goes line by line: highlights,
 * text, then the selection over both.
 */
#include "ui/traffic/traffic_text_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextLayout>
#include <algorithm>
#include <string>

#include "ui/traffic/edit_actions.h"
#include "ui/traffic/traffic_text_accessible.h"

namespace trelvani {
namespace {

constexpr int kMargin = 4;  // pixels left of the text
// Out of 255, so a little over a quarter strength: occurrences of the search text stay paler than
// the current match, which is painted in the full colour.
constexpr int kPaleHighlightAlpha = 70;

QString LinePrefix(const TrafficLine& line) {
  std::string prefix;
  AppendLinePrefix(line, prefix);
  // The prefix holds only digits, punctuation, letters and spaces of ASCII, so Latin-1 reads it
  // unchanged.
  return QString::fromLatin1(prefix.data(), static_cast<qsizetype>(prefix.size()));
}

// The line feed that ends each shown line is drawn selected as a space.
constexpr int kLineEndColumns = 1;

}  // namespace

CTrafficTextView::CTrafficTextView(QWidget* parent) : QAbstractScrollArea(parent) {
  QAccessible::installFactory(AccessibleTrafficTextFor);  // Qt keeps one copy however often it is installed
  setObjectName(QStringLiteral("TrafficText"));
  setAccessibleName(QStringLiteral("テキスト表示"));
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setStyleHint(QFont::TypeWriter);
  // A font set in pixels has a point size of -1; the system font's own size is used then.
  fixed.setPointSizeF(font().pointSizeF() > 0 ? font().pointSizeF() : fixed.pointSizeF());
  setFont(fixed);
  setFocusPolicy(Qt::StrongFocus);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(QLatin1Char('0')));
  viewport()->setCursor(Qt::IBeamCursor);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CTrafficTextView::OnScrolled);
  AddEditActions(
      *this, QStringLiteral("Text"), [this] { CopySelection(); }, [this] { SelectAll(); });
}

int CTrafficTextView::RowsInView() const {
  // Only whole rows count: 100 pixels with lines of 16 give 6, and paintEvent() draws the cut one
  // as well. At least 1, so that paging and LastTop() still work in a viewport lower than a line.
  return std::max(1, viewport()->height() / fontMetrics().lineSpacing());
}

void CTrafficTextView::SetFollowing(bool following) {
  // The signal goes out only on a real change, so callers can set the state freely.
  if (following == following_) return;
  following_ = following;
  Q_EMIT FollowingChanged(following_);
}

// Only the user moves the scroll bar away from or back to the bottom.
void CTrafficTextView::OnScrolled(int value) {
  // PlaceScrollBars() changes the range and value itself, and the signals of that must not be
  // taken for the user's scrolling.
  if (placing_) return;
  top_ = lines_.FirstNumber() + static_cast<std::uint64_t>(value);
  SetFollowing(value >= verticalScrollBar()->maximum());
  viewport()->update();
}

void CTrafficTextView::PlaceScrollBars() {
  placing_ = true;
  const auto rows = static_cast<std::uint64_t>(RowsInView());
  const std::uint64_t first = lines_.FirstNumber();
  const std::uint64_t end = lines_.EndNumber();
  const std::uint64_t lastTop = LastTop();
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(0, static_cast<int>(lastTop - first));
  vertical->setPageStep(static_cast<int>(rows));
  // A view that does not follow keeps its line while lines are added below. If that line was
  // dropped, say top 100 with the oldest now 150, it moves to 150.
  top_ = following_ ? lastTop : std::clamp(top_, first, lastTop);
  vertical->setValue(static_cast<int>(top_ - first));
  int widest = 0;
  // Only the lines in view are measured, so the cost does not grow with the scroll-back.
  for (std::uint64_t number = top_; number < std::min(end, top_ + rows); ++number) {
    widest = std::max(widest, fontMetrics().horizontalAdvance(LineText(lines_.Line(number))));
  }
  QScrollBar* horizontal = horizontalScrollBar();
  // The range only widens, so the bar does not jump as long lines leave the view; Clear() sets it
  // back.
  horizontal->setRange(0, std::max(horizontal->maximum(), widest + 2 * kMargin - viewport()->width()));
  horizontal->setPageStep(viewport()->width());
  placing_ = false;
  // A view with nothing left to scroll follows again.
  if (!following_ && vertical->maximum() == 0) SetFollowing(true);
}

// The top line that shows the newest line at the bottom.
std::uint64_t CTrafficTextView::LastTop() const {
  const std::uint64_t end = lines_.EndNumber();
  return end - std::min<std::uint64_t>(static_cast<std::uint64_t>(RowsInView()), end - lines_.FirstNumber());
}

void CTrafficTextView::ScrollTo(std::uint64_t top) {
  top_ = std::clamp(top, lines_.FirstNumber(), LastTop());
  // This must come before PlaceScrollBars(): a view still marked as following would be put back to
  // the newest line there.
  SetFollowing(top_ == LastTop());
  PlaceScrollBars();
}

void CTrafficTextView::ScrollToLine(std::uint64_t number) {
  const auto rows = static_cast<std::uint64_t>(RowsInView());
  if (number < top_) {
    ScrollTo(number);
  } else if (number >= top_ + rows) {
    ScrollTo(number - rows + 1);
  }
}

// Brings the point `x` pixels into the lines into view, a third of the way across.
void CTrafficTextView::ScrollToX(int x) {
  QScrollBar* horizontal = horizontalScrollBar();
  // A point in the last 16 pixels counts as out of view, since little of what starts there could
  // be seen.
  if (x < horizontal->value() || x > horizontal->value() + viewport()->width() - kMargin * 4) {
    horizontal->setValue(std::max(0, x - viewport()->width() / 3));
  }
}

void CTrafficTextView::Publish() {
  // Calls with nothing changed end here, so it can be called often at little cost.
  if (publishedRevision_ == lines_.Revision()) return;
  publishedRevision_ = lines_.Revision();
  KeepSelection();
  PlaceScrollBars();
  viewport()->update();
}

// What was selected of the lines dropped goes with them.
void CTrafficTextView::KeepSelection() {
  const std::uint64_t begin = lines_.ShownBegin();
  if (anchor_ >= begin && cursor_ >= begin) return;
  // SelectionChanged() subtracts ShownBegin() from unsigned positions, so neither end may lie
  // before it. A selection from 100 to 300 with the text now beginning at 200 becomes 200 to 300;
  // one dropped whole becomes empty.
  anchor_ = std::max(anchor_, begin);
  cursor_ = std::max(cursor_, begin);
  SelectionChanged();
}

void CTrafficTextView::Clear() {
  lines_.Clear();
  // The match names a line by number, and that line is gone.
  match_.reset();
  // PlaceScrollBars() never narrows this range, so it is emptied here, before Publish() places the
  // bars.
  horizontalScrollBar()->setRange(0, 0);
  Publish();
}

void CTrafficTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The height decides how many rows fit and so where the last top line is.
  PlaceScrollBars();
}

QString CTrafficTextView::LineContent(const TrafficLine& line) {
  return QString::fromUtf8(line.text.data(), static_cast<qsizetype>(line.text.size()));
}

QString CTrafficTextView::LineText(const TrafficLine& line) {
  return LinePrefix(line) + LineContent(line);
}

QString CTrafficTextView::VisibleText() const {
  QString text;
  const std::uint64_t end = std::min(lines_.EndNumber(), top_ + static_cast<std::uint64_t>(RowsInView()));
  // top_ may name a line already dropped until the next Publish().
  for (std::uint64_t number = std::max(top_, lines_.FirstNumber()); number < end; ++number) {
    text += LineText(lines_.Line(number)) + QLatin1Char('\n');
  }
  return text;
}

// Written straight into a string of the text's length, the lines in view
// and out alike: a million lines cost one string, not a million small ones.
QString CTrafficTextView::ShownText(std::uint64_t from, std::uint64_t to) const {
  from = std::max(from, lines_.ShownBegin());
  to = std::min(to, lines_.ShownEnd());
  if (from >= to) return {};
  // The length holds only because StartLine() and Append() counted the same characters that are
  // written below. If prefix or text came out longer, the writing would run past the end; if
  // shorter, characters never set would remain.
  QString text(static_cast<qsizetype>(to - from), Qt::Uninitialized);
  QChar* at = text.data();
  QStringDecoder utf8(QStringDecoder::Utf8);
  std::string prefix;
  for (std::uint64_t number = lines_.LineOfShown(from); number < lines_.EndNumber(); ++number) {
    const TrafficLine line = lines_.Line(number);
    const std::uint64_t end = lines_.ShownStart(number + 1);
    if (line.shownStart >= to) break;
    // With lines at 0 to 10 and 10 to 25, the range 4 to 20 takes 6 characters of the first, from
    // column 4, and the first 10 of the second.
    if (line.shownStart < from || end > to) {
      // A line the text starts or ends in: only its part.
      const QString whole = LineText(line) + QLatin1Char('\n');
      const std::uint64_t start = std::max(from, line.shownStart);
      const QStringView part = QStringView(whole).mid(static_cast<qsizetype>(start - line.shownStart),
                                                      static_cast<qsizetype>(std::min(to, end) - start));
      at = std::copy(part.begin(), part.end(), at);
      continue;
    }
    prefix.clear();
    AppendLinePrefix(line, prefix);
    at = std::transform(prefix.begin(), prefix.end(), at, [](char c) { return QLatin1Char(c); });
    at = utf8.appendToBuffer(at, QByteArrayView(line.text.data(), static_cast<qsizetype>(line.text.size())));
    *at++ = QLatin1Char('\n');
  }
  return text;
}

void CTrafficTextView::Select(std::uint64_t anchor, std::uint64_t cursor) {
  // Both ends are clamped, so a caller may pass positions of dropped text or past the end. The
  // anchor may lie after the cursor, as when dragging upwards.
  const auto kept = [&](std::uint64_t position) {
    return std::clamp(position, lines_.ShownBegin(), lines_.ShownEnd());
  };
  anchor_ = kept(anchor);
  cursor_ = kept(cursor);
  SelectionChanged();
}

void CTrafficTextView::SelectAll() {
  Select(lines_.ShownBegin(), lines_.ShownEnd());
}

void CTrafficTextView::SelectionChanged() {
  viewport()->update();
  // Without assistive technology at work there is no one to tell, and the event is not built.
  if (!QAccessible::isActive()) return;
  // Offsets count from the oldest line kept, as AccessibleTrafficText gives them.
  QAccessibleTextSelectionEvent selection(this, static_cast<int>(SelectionStart() - lines_.ShownBegin()),
                                          static_cast<int>(SelectionEnd() - lines_.ShownBegin()));
  selection.setCursorPosition(static_cast<int>(cursor_ - lines_.ShownBegin()));
  QAccessible::updateAccessibility(&selection);
}

QString CTrafficTextView::SelectedText() const {
  return ShownText(SelectionStart(), SelectionEnd());
}

void CTrafficTextView::CopySelection() const {
  const QString text = SelectedText();
  // An empty selection leaves what the clipboard holds.
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

int CTrafficTextView::ColumnX(const QString& text, int column) const {
  // The text before the column is measured rather than the column multiplied by a width, because
  // full-width characters take more room than Latin ones.
  return kMargin - horizontalScrollBar()->value() + fontMetrics().horizontalAdvance(text.left(column));
}

std::uint64_t CTrafficTextView::PositionAt(const QPoint& point) const {
  if (lines_.Count() == 0) return lines_.ShownEnd();
  const qint64 row = point.y() < 0 ? -1 : point.y() / fontMetrics().lineSpacing();
  const qint64 wanted = static_cast<qint64>(top_) + row;
  const std::uint64_t number =
      std::clamp(static_cast<std::uint64_t>(std::max<qint64>(wanted, 0)), lines_.FirstNumber(), lines_.EndNumber() - 1);
  const TrafficLine line = lines_.Line(number);
  QTextLayout layout(LineText(line), font());
  layout.beginLayout();
  QTextLine laidOut = layout.createLine();
  // Wide enough that the text is never broken into a second row.
  laidOut.setLineWidth(1e9);
  layout.endLayout();
  const int x = point.x() - kMargin + horizontalScrollBar()->value();
  // xToCursor() gives the nearest place between characters, and the end of the text for a point to
  // the right of it, which is the position of the line feed.
  return line.shownStart + static_cast<std::uint64_t>(laidOut.xToCursor(x));
}

QRect CTrafficTextView::CharacterRect(std::uint64_t position) const {
  const std::uint64_t number = lines_.LineOfShown(position);
  const std::uint64_t end = std::min(lines_.EndNumber(), top_ + static_cast<std::uint64_t>(RowsInView()));
  // The last test is needed because LineOfShown() gives the oldest line for a dropped position,
  // and the column would come out below zero.
  if (number < top_ || number >= end || position < lines_.ShownBegin()) return {};
  const TrafficLine line = lines_.Line(number);
  const QString text = LineText(line) + QLatin1Char(' ');  // the line feed drawn as a space
  const auto column = static_cast<int>(position - line.shownStart);
  const int x = ColumnX(text, column);
  const int y = static_cast<int>(number - top_) * fontMetrics().lineSpacing();
  return QRect(x, y, ColumnX(text, column + 1) - x, fontMetrics().lineSpacing());
}

void CTrafficTextView::ShowMatch(const std::optional<TrafficMatch>& match, const QString& text,
                                 Qt::CaseSensitivity cs) {
  match_ = match;
  highlightText_ = text;
  highlightCase_ = cs;
  if (match_) {
    const auto rows = static_cast<std::uint64_t>(RowsInView());
    if (match_->line < top_ || match_->line >= top_ + rows) {
      // The match a third of the way down, with lines above it to read it in.
      ScrollTo(match_->line - std::min<std::uint64_t>(match_->line - lines_.FirstNumber(), rows / 3));
    }
    // The match must be on a line still kept, as Line() does not check the number.
    const TrafficLine line = lines_.Line(match_->line);
    // The match's start counts from the content, so the prefix is measured before it. A match of
    // bytes is shown as whole rows and has no column to scroll to.
    if (!match_->bytes)
      ScrollToX(fontMetrics().horizontalAdvance(LinePrefix(line) + LineContent(line).left(match_->start)));
  }
  viewport()->update();
}

void CTrafficTextView::DrawHighlights(QPainter& painter, const TrafficLine& line, std::uint64_t number, int y) {
  const QFontMetrics metrics = fontMetrics();
  const int left = kMargin - horizontalScrollBar()->value();
  const QString prefix = LinePrefix(line);
  const QString content = LineContent(line);
  const auto spanRect = [&](int start, int length) {
    const int x = left + metrics.horizontalAdvance(prefix + content.left(start));
    return QRect(x, y, metrics.horizontalAdvance(content.mid(start, length)), metrics.lineSpacing());
  };
  QColor pale = palette().color(QPalette::Highlight);
  pale.setAlpha(kPaleHighlightAlpha);
  // An empty text would be found at each column.
  if (!highlightText_.isEmpty()) {
    // The search goes on one character after each find, so overlapping occurrences are marked too:
    // "aa" in "aaa" is found at 0 and 1, and the shared part is painted twice and comes out
    // darker.
    for (qsizetype at = content.indexOf(highlightText_, 0, highlightCase_); at >= 0;
         at = content.indexOf(highlightText_, at + 1, highlightCase_)) {
      painter.fillRect(spanRect(static_cast<int>(at), static_cast<int>(highlightText_.size())), pale);
    }
  }
  // A match may run over several lines, from line to lastLine.
  if (!match_ || number < match_->line || number > match_->lastLine) return;
  const QColor strong = palette().color(QPalette::Highlight);
  if (match_->bytes) {
    painter.fillRect(QRect(0, y, viewport()->width(), metrics.lineSpacing()), strong);
  } else {
    painter.fillRect(spanRect(match_->start, match_->length), strong);
  }
}

void CTrafficTextView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QFontMetrics metrics = fontMetrics();
  const int left = kMargin - horizontalScrollBar()->value();
  // One row more than fit whole, for the line cut off at the bottom edge.
  const std::uint64_t end = std::min(lines_.EndNumber(), top_ + static_cast<std::uint64_t>(RowsInView()) + 1);
  int y = 0;
  for (std::uint64_t number = std::max(top_, lines_.FirstNumber()); number < end; ++number) {
    const TrafficLine line = lines_.Line(number);
    // Highlights fill their background, so they must be drawn before the text.
    DrawHighlights(painter, line, number, y);
    // Only a match of bytes fills the whole row with the strong colour, so only then does the
    // whole line need the pen that goes with it.
    const bool current = match_ && match_->bytes && number >= match_->line && number <= match_->lastLine;
    painter.setPen(palette().color(current                                     ? QPalette::HighlightedText
                                   : line.direction == TrafficDirection::kSent ? QPalette::Link
                                                                               : QPalette::Text));
    const QString text = LineText(line);
    // drawText() takes the baseline, which lies the ascent below the top of the row.
    painter.drawText(left, y + metrics.ascent(), text);
    DrawSelection(painter, line, text, y);
    y += metrics.lineSpacing();
  }
}

// The selected part of a line drawn again over a highlight.
void CTrafficTextView::DrawSelection(QPainter& painter, const TrafficLine& line, const QString& text, int y) {
  // A line starting at 100 with 20 characters ends at 121, its line feed included. A selection
  // from 110 to 130 covers its columns 10 to 21 and goes on in the next line.
  const std::uint64_t lineEnd = line.shownStart + static_cast<std::uint64_t>(text.size()) + kLineEndColumns;
  const std::uint64_t from = std::max(SelectionStart(), line.shownStart);
  const std::uint64_t to = std::min(SelectionEnd(), lineEnd);
  if (from >= to) return;
  const QString drawn = text + QString(kLineEndColumns, QLatin1Char(' '));
  const int x = ColumnX(drawn, static_cast<int>(from - line.shownStart));
  const QRect selected(x, y, ColumnX(drawn, static_cast<int>(to - line.shownStart)) - x, fontMetrics().lineSpacing());
  painter.save();
  // The whole line is drawn again from its own start and clipped, so the selected characters fall
  // exactly on those already drawn. Without the restore below, the clip would also hide the lines
  // painted after this one.
  painter.setClipRect(selected);
  painter.fillRect(selected, palette().color(QPalette::Highlight));
  painter.setPen(palette().color(QPalette::HighlightedText));
  painter.drawText(ColumnX(text, 0), y + fontMetrics().ascent(), text);
  painter.restore();
}

void CTrafficTextView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  const std::uint64_t at = PositionAt(event->position().toPoint());
  dragging_ = true;
  // With Shift the old anchor stays and the selection is stretched to the click.
  Select(event->modifiers().testFlag(Qt::ShiftModifier) ? anchor_ : at, at);
}

// Dragging above or below the lines in view scrolls a line at a time.
void CTrafficTextView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QAbstractScrollArea::mouseMoveEvent(event);
  const QPoint point = event->position().toPoint();
  QScrollBar* vertical = verticalScrollBar();
  // Setting the bar runs OnScrolled() at once, so top_ has moved before PositionAt() reads the
  // point and the selection reaches the line just scrolled in.
  if (point.y() < 0) vertical->setValue(vertical->value() - 1);
  if (point.y() >= viewport()->height()) vertical->setValue(vertical->value() + 1);
  Select(anchor_, PositionAt(point));
}

void CTrafficTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return QAbstractScrollArea::mouseReleaseEvent(event);
  Select(anchor_, PositionAt(event->position().toPoint()));
  dragging_ = false;
}

void CTrafficTextView::FollowNewest() {
  // ScrollTo() turns following on by itself, because the top asked for is the last one.
  ScrollTo(LastTop());
}

void CTrafficTextView::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Shift is tested first, so that Shift+Home and Shift+End move the cursor instead of scrolling.
  // A key not used here goes to the scroll area, which handles the plain arrows and paging.
  if (modifiers.testFlag(Qt::ShiftModifier)) {
    if (MoveCursor(event->key(), modifiers)) return;
  } else if (event->key() == Qt::Key_End) {
    FollowNewest();
    return;
  } else if (event->key() == Qt::Key_Home) {
    ScrollTo(lines_.FirstNumber());
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

// Shift and a movement key: the cursor moves and the selection with it,
// starting from the top line in view when the cursor is not in view.
bool CTrafficTextView::MoveCursor(int key, Qt::KeyboardModifiers modifiers) {
  if (lines_.Count() == 0) return false;
  const std::uint64_t cursorLine = lines_.LineOfShown(cursor_);
  // Only an empty selection is moved into view; one that holds text is extended from where it is,
  // even off screen.
  if (anchor_ == cursor_ && (cursor_ < lines_.ShownBegin() || cursorLine < top_ ||
                             cursorLine >= top_ + static_cast<std::uint64_t>(RowsInView()))) {
    anchor_ = cursor_ = lines_.ShownStart(top_);
  }
  const std::optional<std::uint64_t> moved = CursorMovedBy(key, modifiers);
  // False lets keyPressEvent() pass the key on.
  if (!moved) return false;
  Select(anchor_, *moved);
  ShowCursor();
  return true;
}

std::optional<std::uint64_t> CTrafficTextView::CursorMovedBy(int key, Qt::KeyboardModifiers modifiers) const {
  const std::uint64_t begin = lines_.ShownBegin();
  const std::uint64_t end = lines_.ShownEnd();
  // A cursor at the very end of the text is on no line and is counted with the newest.
  // MoveCursor() has made sure there is one.
  const std::uint64_t number = std::min(lines_.LineOfShown(cursor_), lines_.EndNumber() - 1);
  const std::uint64_t start = lines_.ShownStart(number);
  // The next line starts right after this one's line feed.
  const std::uint64_t lineFeed = lines_.ShownStart(number + 1) - 1;
  // Lines up or down, to the same column or the end of a shorter line.
  const auto linesDown = [&](std::int64_t by) {
    const auto target = static_cast<std::uint64_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(number) + by, static_cast<std::int64_t>(lines_.FirstNumber()),
        static_cast<std::int64_t>(lines_.EndNumber()) - 1));
    const std::uint64_t targetStart = lines_.ShownStart(target);
    // From column 30 to a line of 12 characters, prefix included, the cursor lands on column 12,
    // its line feed. The old column is not remembered, so the next move starts from 12.
    return std::min(targetStart + (cursor_ - start), lines_.ShownStart(target + 1) - 1);
  };
  const auto page = static_cast<std::int64_t>(RowsInView());
  const bool control = modifiers.testFlag(Qt::ControlModifier);
  switch (key) {
    case Qt::Key_Left:
      // Raised to begin + 1 before subtracting, so the cursor stops at the beginning and cannot
      // wrap below zero.
      return std::max(cursor_, begin + 1) - 1;
    case Qt::Key_Right:
      return std::min(cursor_ + 1, end);
    case Qt::Key_Up:
      return linesDown(-1);
    case Qt::Key_Down:
      return linesDown(1);
    case Qt::Key_PageUp:
      return linesDown(-page);
    case Qt::Key_PageDown:
      return linesDown(page);
    case Qt::Key_Home:
      return control ? begin : start;
    case Qt::Key_End:
      // Stops before the line feed, so the selection does not take in the line break; with Ctrl it
      // goes to the end of all the text.
      return control ? end : lineFeed;
    default:
      return std::nullopt;
  }
}

void CTrafficTextView::ShowCursor() {
  const std::uint64_t number = std::min(lines_.LineOfShown(cursor_), lines_.EndNumber() - 1);
  // The line is brought into view first, then the column, which counts the prefix and so is
  // measured in the whole line text.
  ScrollToLine(number);
  const TrafficLine line = lines_.Line(number);
  const auto column = static_cast<int>(cursor_ - line.shownStart);  // a line is far shorter than int's range
  ScrollToX(fontMetrics().horizontalAdvance(LineText(line).left(column)));
}

}  // namespace trelvani
