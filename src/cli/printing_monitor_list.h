// The headless runner's monitor list: it keeps the lines as the monitor
// writes them and prints each line on stdout once it is finished (when the
// next line starts, or at the end), exactly as a saved *.mon line.
#pragma once

#include <cstdio>

#include "recording/monitor_list.h"

namespace trelvani {

class PrintingMonitorList : public IFMonitorList {
 public:
  explicit PrintingMonitorList(std::FILE* out) : out_(out) {}

  int Count() const override { return lines_.Count(); }
  void Add(std::string_view text) override {
    PrintLast();
    lines_.Add(text);
  }
  void Replace(int index, std::string_view text) override { lines_.Replace(index, text); }
  void Delete(int index) override { lines_.Delete(index); }
  void Reset() override {
    PrintLast();
    lines_.Reset();
  }
  void Select(int index) override { lines_.Select(index); }
  std::string Text(int index) const override { return lines_.Text(index); }
  void UseFixedPitchFont() override {}
  void UseOwnFont() override {}

  // Prints the line still growing; call once at the end.
  void Finish() {
    PrintLast();
    printedLast_ = true;
  }

 private:
  void PrintLast() {
    if (lines_.Count() > 0 && !printedLast_) {
      const std::string_view line = lines_.TextView(lines_.Count() - 1);
      std::fwrite(line.data(), 1, line.size(), out_);
      std::fputc('\n', out_);
    }
    printedLast_ = false;
  }

  std::FILE* out_;
  InMemoryMonitorList lines_;
  bool printedLast_ = false;
};

}  // namespace trelvani
