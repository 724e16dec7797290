// What assistive technology reads of the text view: the whole scroll-back
// as a read-only multi-line text box's text (QAccessibleTextInterface), as
// Qt gives it for its own text boxes. Offsets count from the oldest line
// kept, in the view's shown text (TrafficTextLines); the text is made only
// for the range asked for, and lines, words and characters are found in the
// few lines around an offset, so a million lines never become one string
// unless the whole text is asked for. The selection and the cursor are the
// view's; setting them selects in the view.
//
// The widget's value (QAccessible::Value) is the lines in view: what a
// reader that announces values reads, a screenful rather than megabytes.
//
// Threads: the user-interface thread.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>
#include <utility>

namespace trelvani {

// A string read as a text box: Qt's own finding of the character, word,
// sentence or line at an offset, over text held whole. Nothing selected.
class StringText final : public QAccessibleTextInterface {
 public:
  explicit StringText(QString text) : text_(std::move(text)) {}

  QString text(int startOffset, int endOffset) const override {
    return text_.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(text_.size()); }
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
  QString text_;
};

// The interface for a CTrafficTextView, for QAccessible::installFactory.
QAccessibleInterface* AccessibleTrafficTextFor(const QString& className, QObject* object);

}  // namespace trelvani
