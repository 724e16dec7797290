#include "recording/monitor_list.h"

#include <algorithm>
#include <utility>

namespace trelvani {
namespace {

// Gives `slot` the text in the storage it has: the monitor rewrites a line
// for every run of bytes, and assign() would first check whether the text
// lies inside the string itself.
void CopyInto(std::string& slot, std::string_view text) {
  slot.resize(text.size());
  std::char_traits<char>::move(slot.data(), text.data(), text.size());
}

}  // namespace

std::vector<std::string> ListedTexts(const IFMonitorList& list) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(std::max(list.Count(), 0)));
  for (int i = 0; i < list.Count(); ++i) texts.push_back(list.Text(i));
  return texts;
}

void IFMonitorList::AddLines(std::string_view lines, std::size_t width, int most) {
  for (std::size_t at = 0; at + width < lines.size(); at += width + 1) {
    if (Count() >= most) Delete(0);
    Add(lines.substr(at, width));
  }
}

void InMemoryMonitorList::Grow() {
  std::vector<std::string> larger(std::max<std::size_t>(16, 2 * slots_.size()));
  for (std::size_t i = 0; i < count_; ++i) larger[i] = std::move(Slot(i));
  slots_ = std::move(larger);
  head_ = 0;
}

void InMemoryMonitorList::Add(std::string_view text) {
  if (count_ == slots_.size()) Grow();
  CopyInto(Slot(count_), text);
  ++count_;
}

void InMemoryMonitorList::AddLines(std::string_view lines, std::size_t width, int most) {
  const std::size_t stride = width + 1;
  const std::size_t count = lines.size() / stride;
  if (count == 0) return;
  // Added one by one, the list would grow to `most` and stay there, or keep
  // its length when it held that many already; the newest items stay.
  const bool full = most <= 0 || count_ >= static_cast<std::size_t>(most);
  const std::size_t stays =
      full ? std::max<std::size_t>(count_, 1) : std::min(count_ + count, static_cast<std::size_t>(most));
  const std::size_t kept = std::min(count, stays);
  DeleteFirst(count_ - (stays - kept));
  for (std::size_t i = count - kept; i < count; ++i) Add(lines.substr(i * stride, width));
}

void InMemoryMonitorList::DeleteFirst(std::size_t count) {
  head_ = (head_ + count) & (slots_.size() - 1);
  count_ -= count;
  if (selected_ >= 0)
    selected_ = static_cast<std::size_t>(selected_) < count ? -1 : selected_ - static_cast<int>(count);
}

void InMemoryMonitorList::Replace(int index, std::string_view text) {
  if (IsValid(index)) CopyInto(Slot(static_cast<std::size_t>(index)), text);
}

void InMemoryMonitorList::Delete(int index) {
  if (!IsValid(index)) return;
  const auto position = static_cast<std::size_t>(index);
  if (position == 0) {
    head_ = (head_ + 1) & (slots_.size() - 1);
  } else {
    // Swap rather than copy, so that the freed slot keeps its storage.
    for (std::size_t i = position; i + 1 < count_; ++i) std::swap(Slot(i), Slot(i + 1));
  }
  --count_;
  if (selected_ == index) {
    selected_ = -1;
  } else if (selected_ > index) {
    --selected_;
  }
}

void InMemoryMonitorList::Reset() {
  head_ = 0;
  count_ = 0;
  selected_ = -1;
}

void InMemoryMonitorList::Select(int index) {
  selected_ = IsValid(index) ? index : -1;
}

std::string InMemoryMonitorList::Text(int index) const {
  return IsValid(index) ? Slot(static_cast<std::size_t>(index)) : std::string();
}

}  // namespace trelvani
