// The list the monitor writes its lines to: a plain list of text items in the
// order added (no sorting). The Qt view implements it over its list widget;
// InMemoryMonitorList below serves the headless runner and the tests.
//
// Threads: the thread that owns the list (the user-interface thread).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trelvani {

class IFMonitorList {
 public:
  virtual ~IFMonitorList() = default;

  // Number of items.
  virtual int Count() const = 0;
  // Appends an item at the end.
  virtual void Add(std::string_view text) = 0;
  // Appends the items `lines` holds one after another, each `width`
  // characters followed by a line feed, as Add would one by one, deleting
  // the first item before each whenever the list holds `most` or more. By
  // default that is what it does; a list may take them faster.
  virtual void AddLines(std::string_view lines, std::size_t width, int most);
  // Gives item `index` a new text in place.
  virtual void Replace(int index, std::string_view text) = 0;
  // Removes item `index`; the items after it move up by one.
  virtual void Delete(int index) = 0;
  // Removes every item.
  virtual void Reset() = 0;
  // Highlights item `index` and scrolls it into view (-1: no selection).
  virtual void Select(int index) = 0;
  // The text of item `index`.
  virtual std::string Text(int index) const = 0;
  // Shows the items in a fixed-pitch font, so that the columns line up.
  virtual void UseFixedPitchFont() = 0;
  // Shows the items in the list's own font again.
  virtual void UseOwnFont() = 0;
};

// Every item's text, first to last.
std::vector<std::string> ListedTexts(const IFMonitorList& list);

// A list in memory. An index outside 0 to Count() - 1 is ignored (Text gives
// ""). The items lie one after another in one text, each followed by a line
// feed, so that AddLines stores its lines with one copy; the oldest are
// dropped by moving the start on. Once it has grown to the monitor's size,
// adding and deleting reuse that storage: no allocation per line.
class InMemoryMonitorList final : public IFMonitorList {
 public:
  int Count() const override { return static_cast<int>(starts_.size() - first_); }
  void Add(std::string_view text) override;
  // Stores only the lines that stay.
  void AddLines(std::string_view lines, std::size_t width, int most) override;
  void Replace(int index, std::string_view text) override;
  void Delete(int index) override;
  void Reset() override;
  void Select(int index) override;
  std::string Text(int index) const override;
  void UseFixedPitchFont() override { fixedPitch_ = true; }
  void UseOwnFont() override { fixedPitch_ = false; }

  // The text of item `index` without a copy, valid until the list changes.
  std::string_view TextView(int index) const;
  // The highlighted item, or -1.
  int Selected() const { return selected_; }
  bool IsFixedPitch() const { return fixedPitch_; }

 private:
  bool IsValid(int index) const { return index >= 0 && index < Count(); }
  std::size_t Start(std::size_t index) const { return starts_[first_ + index]; }
  // Where item `index` ends: at its line feed.
  std::size_t End(std::size_t index) const;
  // As many Delete(0) calls.
  void DeleteFirst(std::size_t count);
  // Moves the items to the front of the storage once the dropped ones take
  // more room than they do, so that it stops growing.
  void DropDeleted();

  std::string text_;                 // the items from Start(0) on, each followed by a line feed
  std::vector<std::size_t> starts_;  // where each item begins, item i at first_ + i
  std::size_t first_ = 0;
  int selected_ = -1;
  bool fixedPitch_ = false;
};

}  // namespace trelvani
