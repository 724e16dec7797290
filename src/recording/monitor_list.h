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
// ""). Once it has grown to the monitor's size, adding and deleting reuse the
// items' storage: no allocation per line.
class InMemoryMonitorList final : public IFMonitorList {
 public:
  int Count() const override { return static_cast<int>(count_); }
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
  std::string_view TextView(int index) const {
    if (!IsValid(index)) return {};
    return Slot(static_cast<std::size_t>(index));
  }
  // The highlighted item, or -1.
  int Selected() const { return selected_; }
  bool IsFixedPitch() const { return fixedPitch_; }

 private:
  bool IsValid(int index) const { return index >= 0 && static_cast<std::size_t>(index) < count_; }
  // The ring's size is a power of two, so a mask wraps an index.
  std::string& Slot(std::size_t index) { return slots_[(head_ + index) & (slots_.size() - 1)]; }
  const std::string& Slot(std::size_t index) const { return slots_[(head_ + index) & (slots_.size() - 1)]; }
  void Grow();
  // As many Delete(0) calls.
  void DeleteFirst(std::size_t count);

  // A ring of items: item i is slots_[(head_ + i) % slots_.size()].
  std::vector<std::string> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  int selected_ = -1;
  bool fixedPitch_ = false;
};

}  // namespace trelvani
