/*
 * Keeps the monitor's lines in memory and notes what changed, so that many edits cost the widget
 * one update. Add, Replace, Delete, Reset and Select touch only lines_ and the change marks;
 * Publish replays the marks on the widget in order: rows off the top, changed rows rewritten, new
 * rows appended, then the selection. A paused view leaves the marks standing for a later Publish,
 * unless a refill is due.
 */
#include "ui/traffic/monitor_list_box.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>

#include "ui/desktop/japanese_fonts.h"
#include "ui/traffic/monitor_list_view.h"

namespace trelvani {
namespace {

constexpr unsigned char kFirstKatakanaByte = 0xA1;
constexpr unsigned char kLastKatakanaByte = 0xDF;
constexpr char16_t kFirstHalfWidthKatakana = 0xFF61;  // Shift-JIS 0xA1 to 0xDF are U+FF61 to U+FF9F

}  // namespace

// Latin-1 maps each byte to the code point of the same value, so the byte can still be read from
// the character: 0xB1 is 0x10 past 0xA1 and becomes U+FF71.
QString MonitorRowText(std::string_view line) {
  QString text = QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
  for (QChar& character : text) {
    const char16_t code = character.unicode();
    if (code >= kFirstKatakanaByte && code <= kLastKatakanaByte) {
      character = QChar(static_cast<char16_t>(kFirstHalfWidthKatakana + (code - kFirstKatakanaByte)));
    }
  }
  return text;
}

void CMonitorListBox::MarkChangedFrom(int index) {
  changed_ = true;
  changedFrom_ = std::min(changedFrom_, index);
}

void CMonitorListBox::Add(std::string_view text) {
  lines_.Add(text);
  ++added_;
  MarkChangedFrom(lines_.Count() - 1);
}

void CMonitorListBox::Replace(int index, std::string_view text) {
  if (index < 0 || index >= lines_.Count()) return;
  lines_.Replace(index, text);
  MarkChangedFrom(index);
}

void CMonitorListBox::Delete(int index) {
  if (index < 0 || index >= lines_.Count()) return;
  lines_.Delete(index);
  changed_ = true;
  if (index > 0) {
    refill_ = true;  // the monitor only ever trims the top; anything else is rare enough to redo
    return;
  }
  ++deletedAtTop_;
  if (changedFrom_ != INT_MAX) changedFrom_ = std::max(0, changedFrom_ - 1);
}

void CMonitorListBox::Reset() {
  lines_.Reset();
  changed_ = true;
  // A refill also gets past the pause in Publish, so a paused view shows the emptied list at once.
  refill_ = true;
}

void CMonitorListBox::Select(int index) {
  lines_.Select(index);
  // No row's text changed, so changedFrom_ stays; Publish only has to run to move the selection.
  changed_ = true;
}

QFont CMonitorListBox::FixedPitchFont(const QFont& own) {
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setFamilies(JapaneseFixedPitchFamilies() << fixed.family());
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setFixedPitch(true);
  // A font sized in pixels reports a point size of -1.
  if (own.pointSizeF() > 0) {
    fixed.setPointSizeF(own.pointSizeF());
  } else {
    fixed.setPixelSize(own.pixelSize());
  }
  return fixed;
}

void CMonitorListBox::UseFixedPitchFont() {
  // A second call must not save the fixed-pitch font as the widget's own.
  if (!fixedPitch_) ownFont_ = widget_.font();
  widget_.setFont(FixedPitchFont(ownFont_));
  fixedPitch_ = true;
}

void CMonitorListBox::UseOwnFont() {
  if (!fixedPitch_) return;
  widget_.setFont(ownFont_);
  fixedPitch_ = false;
}

void CMonitorListBox::Publish() {
  if (!changed_ || publishing_) return;
  if (!widget_.Following() && !refill_) {
    // With 500 lines added in all and 480 at the last update, 20 went by.
    widget_.ShowLinesGoneBy(added_ - addedShown_);
    return;
  }
  publishing_ = true;
  widget_.BeginChange();
  int removedAtTop = std::min(deletedAtTop_, widget_.count());
  if (refill_) {
    removedAtTop = widget_.count();
    widget_.clear();
    changedFrom_ = 0;
  } else if (removedAtTop > 0) {
    widget_.model()->removeRows(0, removedAtTop);
  }
  // More deleted than the widget had: the lines added since were trimmed too,
  // so every line now is new to the widget (changedFrom_ is 0 then).
  const int kept = widget_.count();
  const int count = lines_.Count();
  for (int i = std::min(changedFrom_, kept); i < kept; ++i) {
    widget_.item(i)->setText(MonitorRowText(lines_.TextView(i)));
  }
  QStringList added;
  for (int i = kept; i < count; ++i) added.append(MonitorRowText(lines_.TextView(i)));
  widget_.addItems(added);

  widget_.EndChange(removedAtTop);
  // Asked only after EndChange, which makes a paused view follow again when its list has become
  // too short to scroll.
  if (widget_.Following()) {
    const int selected = lines_.Selected();
    widget_.setCurrentRow(selected, QItemSelectionModel::ClearAndSelect);  // the user may have selected others
    if (selected >= 0) widget_.scrollToItem(widget_.item(selected));
  }

  addedShown_ = added_;
  publishing_ = false;
  changed_ = false;
  refill_ = false;
  deletedAtTop_ = 0;
  changedFrom_ = INT_MAX;
}

}  // namespace trelvani
