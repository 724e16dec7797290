/*
 * Draws the traffic lines held in lines_ and lets a screen reader read the same rows as text.
 * Everything hangs on top_, the number of the first row shown, and following_: PlaceScrollBars
 * sets both scroll bars from them, and OnScrolled sets them back from the user's scrolling.
 * Publish, a resize and ShowMatch all go through PlaceScrollBars, so newly added lines reach the
 * scroll bar only once one of them runs. Painting handles just the rows in view, highlights first
 * and the text over them.
 */
#include "ui/traffic_text_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace trelvani {
namespace {

constexpr int kMargin = 4;  // pixels left of the text
constexpr int kPaleHighlightAlpha = 70;

QString TimeText(std::int64_t timeMs) {
  constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;
  // The second modulo keeps times before the epoch in range: -1 becomes 86399999, shown as
  // 23:59:59.999.
  const std::int64_t ms = ((timeMs % kMsPerDay) + kMsPerDay) % kMsPerDay;
  return QStringLiteral("%1:%2:%3.%4 ")
      .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
      .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
      .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString LinePrefix(const TrafficLine& line) {
  QString prefix = line.timed ? TimeText(line.timeMs) : QString();
  prefix += line.direction == TrafficDirection::kSent ? QStringLiteral("S: ") : QStringLiteral("R: ");
  return prefix;
}

// What a screen reader reads: the lines in view, as a read-only text box's text.
class AccessibleTrafficText : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit AccessibleTrafficText(CTrafficTextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Without this cast Qt would not find the text interface, and only the widget's own properties
    // would be readable.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    return state;
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return View().VisibleText();
    return QAccessibleWidget::text(kind);
  }

  // Offsets count from the start of the first row in view, so the same offset means other text
  // once the view has scrolled.
  QString text(int startOffset, int endOffset) const override {
    return View().VisibleText().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(View().VisibleText().size()); }
  void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

 private:
  const CTrafficTextView& View() const { return *static_cast<const CTrafficTextView*>(widget()); }
};

QAccessibleInterface* AccessibleFor(const QString& className, QObject* object) {
  if (className == QLatin1String("trelvani::CTrafficTextView") && object->isWidgetType()) {
    return new AccessibleTrafficText(static_cast<CTrafficTextView*>(object));
  }
  // A null result lets Qt go on to its other factories for widgets that are not this view.
  return nullptr;
}

}  // namespace

CTrafficTextView::CTrafficTextView(QWidget* parent) : QAbstractScrollArea(parent) {
  QAccessible::installFactory(AccessibleFor);  // Qt keeps one copy however often it is installed
  setObjectName(QStringLiteral("TrafficText"));
  setAccessibleName(QStringLiteral("テキスト表示"));
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setStyleHint(QFont::TypeWriter);
  // pointSizeF() is -1 for a font sized in pixels; the system fixed font's own size is used then.
  fixed.setPointSizeF(font().pointSizeF() > 0 ? font().pointSizeF() : fixed.pointSizeF());
  setFont(fixed);
  setFocusPolicy(Qt::StrongFocus);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(QLatin1Char('0')));
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CTrafficTextView::OnScrolled);
}

int CTrafficTextView::RowsInView() const {
  // Rounds down, so a row cut off at the bottom does not count: 100 pixels at 15 a line give 6.
  // The minimum of 1 keeps a row in view even when the viewport is lower than a line.
  return std::max(1, viewport()->height() / fontMetrics().lineSpacing());
}

void CTrafficTextView::SetFollowing(bool following) {
  if (following == following_) return;
  following_ = following;
  Q_EMIT FollowingChanged(following_);
}

// Only the user moves the scroll bar away from or back to the bottom.
void CTrafficTextView::OnScrolled(int value) {
  // setRange and setValue in PlaceScrollBars emit valueChanged too; taken for the user's
  // scrolling, they would change top_ and following_ halfway through the placing.
  if (placing_) return;
  // The scroll bar counts from the oldest line kept, while top_ is a line number that stays with
  // its line.
  top_ = lines_.FirstNumber() + static_cast<std::uint64_t>(value);
  SetFollowing(value >= verticalScrollBar()->maximum());
  viewport()->update();
}

void CTrafficTextView::PlaceScrollBars() {
  placing_ = true;
  const auto rows = static_cast<std::uint64_t>(RowsInView());
  const std::uint64_t first = lines_.FirstNumber();
  const std::uint64_t end = lines_.EndNumber();
  const std::uint64_t lastTop = end - std::min<std::uint64_t>(rows, end - first);
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(0, static_cast<int>(lastTop - first));
  vertical->setPageStep(static_cast<int>(rows));
  // A paused view keeps its line number, so its text stands still while lines are added. Only when
  // that line has been dropped does it move: top_ 100 with first now 130 becomes 130.
  top_ = following_ ? lastTop : std::clamp(top_, first, lastTop);
  vertical->setValue(static_cast<int>(top_ - first));
  int widest = 0;
  for (std::uint64_t number = top_; number < std::min(end, top_ + rows); ++number) {
    widest = std::max(widest, fontMetrics().horizontalAdvance(LineText(lines_.Line(number))));
  }
  QScrollBar* horizontal = horizontalScrollBar();
  // The old maximum is kept as a lower bound, so the view does not jump sideways when a wide line
  // leaves it. Clear is what brings the range back to zero.
  horizontal->setRange(0, std::max(horizontal->maximum(), widest + 2 * kMargin - viewport()->width()));
  horizontal->setPageStep(viewport()->width());
  placing_ = false;
  // A view with nothing left to scroll follows again.
  if (!following_ && vertical->maximum() == 0) SetFollowing(true);
}

void CTrafficTextView::Publish() {
  // publishedRevision_ starts at UINT64_MAX so that the first call does not pass for unchanged.
  if (publishedRevision_ == lines_.Revision()) return;
  publishedRevision_ = lines_.Revision();
  PlaceScrollBars();
  viewport()->update();
}

void CTrafficTextView::Clear() {
  lines_.Clear();
  match_.reset();
  // Needed here because PlaceScrollBars only ever widens this range.
  horizontalScrollBar()->setRange(0, 0);
  Publish();
}

void CTrafficTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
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
  // top_ can lag behind the oldest line kept when lines were dropped since the last placing, hence
  // the maximum.
  for (std::uint64_t number = std::max(top_, lines_.FirstNumber()); number < end; ++number) {
    text += LineText(lines_.Line(number)) + QLatin1Char('\n');
  }
  return text;
}

void CTrafficTextView::ShowMatch(const std::optional<TrafficMatch>& match, const QString& text,
                                 Qt::CaseSensitivity cs) {
  match_ = match;
  highlightText_ = text;
  highlightCase_ = cs;
  if (match_) {
    const auto rows = static_cast<std::uint64_t>(RowsInView());
    // A match already in view moves nothing vertically and leaves following_ as it was.
    if (match_->line < top_ || match_->line >= top_ + rows) {
      // The match a third of the way down, with lines above it to read it in.
      top_ = match_->line - std::min<std::uint64_t>(match_->line - lines_.FirstNumber(), rows / 3);
      SetFollowing(false);
    }
    PlaceScrollBars();
    const QFontMetrics metrics = fontMetrics();
    const TrafficLine line = lines_.Line(match_->line);
    if (!match_->bytes) {
      // The match's start counts within the content alone, so the time and mark are put in front
      // before measuring.
      const QString before = LinePrefix(line) + LineContent(line).left(match_->start);
      const int x = metrics.horizontalAdvance(before);
      QScrollBar* horizontal = horizontalScrollBar();
      // Scrolls sideways only when the match starts outside the view or within 16 pixels of its
      // right edge. In a 600 pixel viewport at 0, x = 900 scrolls to 700, as far as the range
      // PlaceScrollBars has just set allows.
      if (x < horizontal->value() || x > horizontal->value() + viewport()->width() - kMargin * 4) {
        horizontal->setValue(std::max(0, x - viewport()->width() / 3));
      }
    }
  }
  viewport()->update();
}

void CTrafficTextView::DrawHighlights(QPainter& painter, const TrafficLine& line, std::uint64_t number, int y) {
  const QFontMetrics metrics = fontMetrics();
  const int left = kMargin - horizontalScrollBar()->value();
  const QString prefix = LinePrefix(line);
  const QString content = LineContent(line);
  const auto spanRect = [&](int start, int length) {
    // Measures all the text before the span in one go, as the characters need not be equally wide.
    const int x = left + metrics.horizontalAdvance(prefix + content.left(start));
    return QRect(x, y, metrics.horizontalAdvance(content.mid(start, length)), metrics.lineSpacing());
  };
  QColor pale = palette().color(QPalette::Highlight);
  pale.setAlpha(kPaleHighlightAlpha);
  // An empty string would be found at every position.
  if (!highlightText_.isEmpty()) {
    for (qsizetype at = content.indexOf(highlightText_, 0, highlightCase_); at >= 0;
         at = content.indexOf(highlightText_, at + 1, highlightCase_)) {
      painter.fillRect(spanRect(static_cast<int>(at), static_cast<int>(highlightText_.size())), pale);
    }
  }
  // The current match is filled after the pale places, so its strong colour covers the pale one
  // beneath.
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
  // One row more than RowsInView, to fill the part of a row left at the bottom.
  const std::uint64_t end = std::min(lines_.EndNumber(), top_ + static_cast<std::uint64_t>(RowsInView()) + 1);
  int y = 0;
  for (std::uint64_t number = std::max(top_, lines_.FirstNumber()); number < end; ++number) {
    const TrafficLine line = lines_.Line(number);
    // Comes before drawText, since the opaque fill of the match would hide the text.
    DrawHighlights(painter, line, number, y);
    // Only a byte match fills the whole row, so only then does the entire line change to the
    // highlighted text colour.
    const bool current = match_ && match_->bytes && number >= match_->line && number <= match_->lastLine;
    painter.setPen(palette().color(current                                     ? QPalette::HighlightedText
                                   : line.direction == TrafficDirection::kSent ? QPalette::Link
                                                                               : QPalette::Text));
    // drawText takes the baseline, not the top of the row, hence the ascent.
    painter.drawText(left, y + metrics.ascent(), LineText(line));
    y += metrics.lineSpacing();
  }
}

}  // namespace trelvani
