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
