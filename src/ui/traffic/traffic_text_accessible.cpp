/*
 * Answers the questions of assistive technology about the text view by translating between Qt's
 * int offsets, counted from the oldest line kept, and the view's 64-bit shown positions. Offsets
 * come in through Position() and results go out through Offset(). The object holds no text, cursor
 * or selection of its own, so an answer is that of the view at the moment of the call, and the
 * same offset names other text once old lines have been dropped. Searches for a word, line or
 * sentence copy up to three lines into a StringText and let Qt's default search run on that.
 */
#include "ui/traffic/traffic_text_accessible.h"

#include <QAccessibleWidget>
#include <algorithm>
#include <limits>

#include "ui/traffic/traffic_text_view.h"

namespace trelvani {
namespace {

// The three boundary queries differ only in the call made on the window of lines, so Read() takes
// this and shares the rest.
enum class Around : std::uint8_t { kBefore, kAt, kAfter };

class AccessibleTrafficText : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit AccessibleTrafficText(CTrafficTextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

  // The text interface is the second base class, so its address differs from that of the first:
  // the cast must come before the pointer becomes a void*.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return View().VisibleText();
    return QAccessibleWidget::text(kind);
  }

  // Position() reads a negative offset as 0, and ShownText() cuts the range to the text kept and
  // gives an empty string when the start is not before the end.
  QString text(int startOffset, int endOffset) const override {
    return View().ShownText(Position(startOffset), Position(endOffset));
  }
  int characterCount() const override { return Offset(Lines().ShownEnd()); }

  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                           int* endOffset) const override {
    return Read(Around::kBefore, offset, boundary, startOffset, endOffset);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                       int* endOffset) const override {
    return Read(Around::kAt, offset, boundary, startOffset, endOffset);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                          int* endOffset) const override {
    return Read(Around::kAfter, offset, boundary, startOffset, endOffset);
  }

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    const bool selected = selectionIndex == 0 && selectionCount() == 1;
    *startOffset = selected ? Offset(View().SelectionStart()) : 0;
    *endOffset = selected ? Offset(View().SelectionEnd()) : 0;
  }
  int selectionCount() const override { return View().SelectionStart() < View().SelectionEnd() ? 1 : 0; }
  // The view has one selection, so adding one replaces it.
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  // Both ends at the cursor make an empty selection and leave the cursor where it is.
  void removeSelection(int) override { View().Select(View().CursorPosition(), View().CursorPosition()); }
  void setSelection(int, int startOffset, int endOffset) override {
    View().Select(Position(startOffset), Position(endOffset));
  }
  int cursorPosition() const override { return Offset(View().CursorPosition()); }
  void setCursorPosition(int position) override { View().Select(Position(position), Position(position)); }

  QRect characterRect(int offset) const override {
    const QRect rect = View().CharacterRect(Position(offset));
    // The view gives an empty rectangle for a character on a line out of view; translated, it
    // would seem to have a place on the screen.
    if (rect.isEmpty()) return {};
    return rect.translated(View().viewport()->mapToGlobal(QPoint(0, 0)));
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = View().viewport()->mapFromGlobal(point);
    // PositionAt() takes a point outside to the nearest line, so such points are refused here
    // first.
    if (!View().viewport()->rect().contains(local)) return -1;
    return Offset(View().PositionAt(local));
  }
  void scrollToSubstring(int startIndex, int) override {
    // The end of the text belongs to no line (LineOfShown() gives EndNumber()), so it is taken as
    // part of the newest line.
    View().ScrollToLine(std::min(Lines().LineOfShown(Position(startIndex)), Lines().EndNumber() - 1));
  }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

 private:
  // The cast holds because the constructor accepts only a CTrafficTextView.
  CTrafficTextView& View() const { return *static_cast<CTrafficTextView*>(widget()); }
  const TrafficTextLines& Lines() const { return View().Lines(); }
  std::uint64_t Position(int offset) const {
    return Lines().ShownBegin() + static_cast<std::uint64_t>(std::max(offset, 0));
  }
  // Offsets are ints: a scroll-back's text stays far below their range, and is cut at it.
  int Offset(std::uint64_t position) const {
    // The larger of the two is taken before subtracting: the numbers are unsigned, and a position
    // already dropped would wrap to a huge offset instead of 0.
    const std::uint64_t offset = std::max(position, Lines().ShownBegin()) - Lines().ShownBegin();
    return static_cast<int>(std::min<std::uint64_t>(offset, std::numeric_limits<int>::max()));
  }

  // The text `around` `offset` as Qt finds it for a text box, found in the
  // line that holds the offset and the lines on either side.
  QString Read(Around around, int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
               int* endOffset) const {
    *startOffset = *endOffset = -1;
    // An offset equal to characterCount() is allowed: it is the place after the last character,
    // where a cursor can stand.
    if (offset < 0 || offset > characterCount()) return {};
    if (boundary == QAccessible::NoBoundary) {
      *startOffset = 0;
      *endOffset = characterCount();
      return text(0, *endOffset);
    }
    // No sentence at or after the end: Qt's own reading would never answer.
    if (boundary == QAccessible::SentenceBoundary && around != Around::kBefore && offset == characterCount()) return {};
    // Without lines, EndNumber() - 1 below would name none.
    if (Lines().Count() == 0) return {};
    const std::uint64_t line = std::min(Lines().LineOfShown(Position(offset)), Lines().EndNumber() - 1);
    // The neighbours are needed because the text before or after an offset may lie in the next
    // line over; at either end of the scroll-back the window is shorter.
    const std::uint64_t first = line > Lines().FirstNumber() ? line - 1 : line;
    const std::uint64_t last = std::min(line + 1, Lines().EndNumber() - 1);
    const std::uint64_t from = Lines().ShownStart(first);
    // A few lines around the offset, read as Qt reads a text box.
    const StringText window(View().ShownText(from, Lines().ShownStart(last + 1)));
    // With the window starting at offset 100, offset 130 is searched for as 30, and a word found
    // at 28 to 33 is given back as 128 to 133.
    const int inWindow = offset - Offset(from);
    QString found;
    switch (around) {
      case Around::kBefore:
        found = window.textBeforeOffset(inWindow, boundary, startOffset, endOffset);
        break;
      case Around::kAt:
        found = window.textAtOffset(inWindow, boundary, startOffset, endOffset);
        break;
      case Around::kAfter:
        found = window.textAfterOffset(inWindow, boundary, startOffset, endOffset);
        break;
    }
    // A negative start means nothing was found; adding the window's offset would make it look like
    // a real place.
    if (*startOffset < 0) return found;
    *startOffset += Offset(from);
    *endOffset += Offset(from);
    return found;
  }
};

}  // namespace

QAccessibleInterface* AccessibleTrafficTextFor(const QString& className, QObject* object) {
  if (className == QLatin1String("trelvani::CTrafficTextView") && object->isWidgetType()) {
    return new AccessibleTrafficText(static_cast<CTrafficTextView*>(object));
  }
  // Qt asks the factory about other classes too; null leaves those to Qt and to other factories.
  return nullptr;
}

}  // namespace trelvani
