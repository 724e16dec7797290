/*
 * Keeps the monitor's lines as text items in one string, each ended by a line feed, with starts_
 * holding the offset where each begins. Deleting from the front only advances first_; the stale
 * characters stay in text_ until a later add calls DropDeleted, which moves the live items down.
 * Deleting or replacing elsewhere edits the string at once and shifts the later offsets. Indexes
 * passed in count from first_, so the deletes also renumber selected_ or clear it.
 */
#include "recording/monitor_list.h"

#include <algorithm>

namespace trelvani {

std::vector<std::string> ListedTexts(const IFMonitorList& list) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(std::max(list.Count(), 0)));
  for (int i = 0; i < list.Count(); ++i) texts.push_back(list.Text(i));
  return texts;
}

void IFMonitorList::AddLines(std::string_view lines, std::size_t width, int most) {
  // The test is strict so that the character ending the item must be there too: with width 3,
  // "abc\ndef" adds only abc.
  for (std::size_t at = 0; at + width < lines.size(); at += width + 1) {
    if (Count() >= most) Delete(0);
    Add(lines.substr(at, width));
  }
}

std::string_view InMemoryMonitorList::TextView(int index) const {
  if (!IsValid(index)) return {};
  const auto position = static_cast<std::size_t>(index);
  return std::string_view(text_).substr(Start(position), End(position) - Start(position));
}

std::size_t InMemoryMonitorList::End(std::size_t index) const {
  const std::size_t next = first_ + index + 1;
  return (next < starts_.size() ? starts_[next] : text_.size()) - 1;
}

void InMemoryMonitorList::Add(std::string_view text) {
  const std::size_t start = text_.size();
  text_.append(text);  // safe when `text` views an item
  text_.push_back('\n');
  starts_.push_back(start);
  DropDeleted();
}

void InMemoryMonitorList::AddLines(std::string_view lines, std::size_t width, int most) {
  const std::size_t stride = width + 1;
  const std::size_t count = lines.size() / stride;
  if (count == 0) return;
  // Added one by one, the list would grow to `most` and stay there, or keep
  // its length when it held that many already; the newest items stay.
  const std::size_t held = starts_.size() - first_;
  // With `most` at 0 or less, adding one by one would delete before each line and still end with
  // one item in an empty list, hence the 1 below.
  const bool full = most <= 0 || held >= static_cast<std::size_t>(most);
  const std::size_t stays =
      full ? std::max<std::size_t>(held, 1) : std::min(held + count, static_cast<std::size_t>(most));
  const std::size_t kept = std::min(count, stays);
  // Holding 3 items with `most` 4 and 3 new lines, stays is 4 and kept 3, so 2 old items go and 1
  // remains. This must come before `start` is read, since deleting every item empties text_.
  DeleteFirst(held - (stays - kept));
  std::size_t start = text_.size();
  text_.append(lines.substr((count - kept) * stride, kept * stride));
  for (std::size_t i = 0; i < kept; ++i, start += stride) starts_.push_back(start);
  DropDeleted();
}

void InMemoryMonitorList::DeleteFirst(std::size_t count) {
  first_ += count;
  if (first_ == starts_.size()) {
    text_.clear();
    starts_.clear();
    first_ = 0;
  }
  // With item 5 selected, deleting 2 leaves the selection at 3; a selected item among those
  // deleted gives -1.
  if (selected_ >= 0)
    selected_ = static_cast<std::size_t>(selected_) < count ? -1 : selected_ - static_cast<int>(count);
}

void InMemoryMonitorList::DropDeleted() {
  // Waits until the dropped items are at least as many as the live ones, so a move never shifts
  // more items than were dropped before it.
  if (first_ == 0 || first_ < starts_.size() - first_) return;
  const std::size_t dropped = starts_[first_];
  text_.erase(0, dropped);
  starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(first_));
  for (std::size_t& start : starts_) start -= dropped;
  first_ = 0;
}

void InMemoryMonitorList::Replace(int index, std::string_view text) {
  if (!IsValid(index)) return;
  const auto position = static_cast<std::size_t>(index);
  const std::size_t start = Start(position);
  const std::size_t length = End(position) - start;
  text_.replace(start, length, text);  // safe when `text` views an item
  // The subtraction cannot wrap: a later item starts past this one's text and line feed, so its
  // offset exceeds `length`.
  for (std::size_t i = first_ + position + 1; i < starts_.size(); ++i) starts_[i] = starts_[i] - length + text.size();
}

void InMemoryMonitorList::Delete(int index) {
  if (!IsValid(index)) return;
  const auto position = static_cast<std::size_t>(index);
  if (position == 0) {
    DeleteFirst(1);
    return;
  }
  const std::size_t start = Start(position);
  const std::size_t length = End(position) + 1 - start;
  text_.erase(start, length);
  starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(first_ + position));
  // The next item's entry has taken the erased one's place, so the shift begins there; `length`
  // counts the line feed too.
  for (std::size_t i = first_ + position; i < starts_.size(); ++i) starts_[i] -= length;
  if (selected_ == index) {
    selected_ = -1;
  } else if (selected_ > index) {
    --selected_;
  }
}

void InMemoryMonitorList::Reset() {
  text_.clear();
  starts_.clear();
  first_ = 0;
  selected_ = -1;
}

void InMemoryMonitorList::Select(int index) {
  // An index outside the list clears the selection instead of keeping the old one.
  selected_ = IsValid(index) ? index : -1;
}

std::string InMemoryMonitorList::Text(int index) const {
  return std::string(TextView(index));
}

}  // namespace trelvani
