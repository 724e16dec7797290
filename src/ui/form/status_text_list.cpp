/*
 * Keeps a bounded queue; both counters only grow, so FirstKept() rises by one per dropped text.
 */
#include "ui/form/status_text_list.h"

#include <utility>

namespace trelvani {

void StatusTextList::Add(std::string text) {
  if (texts_.size() == kMaxTexts) texts_.pop_front();
  texts_.push_back(std::move(text));
  ++added_;
}

void StatusTextList::Clear() {
  texts_.clear();
  ++clears_;
}

}  // namespace trelvani
