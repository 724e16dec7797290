// The Status pane's texts: the newest kMaxTexts of them, oldest first. Each
// text added gets the next number of a count that neither dropping the
// oldest nor clearing resets, so the pane can tell which texts it has not
// shown yet and draw only those, however long a script runs.
//
// Threads: the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace trelvani {

class StatusTextList {
 public:
  static constexpr std::size_t kMaxTexts = 2000;

  // Appends `text`; past kMaxTexts the oldest text is dropped.
  void Add(std::string text);
  // Drops every text; the numbers go on from where they were.
  void Clear();

  const std::deque<std::string>& Texts() const { return texts_; }
  bool IsEmpty() const { return texts_.empty(); }
  // How many texts were ever added: the number the next text gets.
  std::uint64_t Added() const { return added_; }
  // The number of the oldest text kept.
  std::uint64_t FirstKept() const { return added_ - texts_.size(); }
  // How many times the list was cleared.
  std::uint64_t Clears() const { return clears_; }

 private:
  std::deque<std::string> texts_;
  std::uint64_t added_ = 0;
  std::uint64_t clears_ = 0;
};

}  // namespace trelvani
