// The headless runner's monitor list: it keeps the lines as the monitor
// writes them and prints each line on stdout once it is finished (when the
// next line starts, or at the end), exactly as a saved *.mon line; with a
// --mon file it also appends the line there, ended by CR LF, so that the file
// holds every line of the run however many the monitor keeps. Finished lines
// are collected and put to the output streams together at Flush, so that a
// hand-over of thousands of lines costs one hand-over to each writing thread,
// not one call per line.
//
// The line still being filled (a prompt that waits for an answer) is not
// left unseen: on a terminal it is shown as it fills, rewritten in place
// (ShowUnfinishedLine); elsewhere the run ends it after a silence (the
// monitor's Clear, which here only ends the line), and it is printed as a
// finished one, the next bytes starting a line of their own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/output_stream.h"
#include "recording/monitor_list.h"

namespace trelvani {

class PrintingMonitorList : public IFMonitorList {
 public:
  explicit PrintingMonitorList(OutputStream& out) : out_(out) {}

  int Count() const override { return lines_.Count(); }
  void Add(std::string_view text) override {
    PrintLast();
    lines_.Add(text);
    ++changes_;
  }
  // Each line but the last is finished by the one after it, so they are
  // printed as they come, line feeds and all.
  void AddLines(std::string_view lines, std::size_t width, int most) override {
    if (lines.size() <= width) return;
    PrintLast();
    finished_.append(lines.substr(0, lines.size() - (width + 1)));
    lines_.AddLines(lines, width, most);
    ++changes_;
  }
  void Replace(int index, std::string_view text) override {
    lines_.Replace(index, text);
    ++changes_;
  }
  void Delete(int index) override { lines_.Delete(index); }
  // The monitor's Clear: the line being filled is finished and printed. The
  // lines stay, for the report; the monitor starts its next line anew.
  void Reset() override {
    PrintLast();
    printedLast_ = true;
  }
  void Select(int index) override { lines_.Select(index); }
  std::string Text(int index) const override { return lines_.Text(index); }
  void UseFixedPitchFont() override {}
  void UseOwnFont() override {}

  // From now on each finished line is also appended to `file` (not owned;
  // it must outlive the list's use of it).
  void AlsoWriteTo(OutputStream& file) { file_ = &file; }
  // From now on the lines go only to the file, if any: stdout has other use.
  void KeepOffStdout() { printing_ = false; }
  // From now on stdout (a terminal) also shows the line being filled,
  // rewritten in place at each flush that changed it.
  void ShowUnfinishedLine() { inPlace_ = true; }

  // True while the last line is being filled and has not been printed.
  bool HasUnfinishedLine() const { return lines_.Count() > 0 && !printedLast_; }
  // Counts the changes of the lines, so that a silence can be told.
  std::uint64_t Changes() const { return changes_; }

  // Puts the finished lines collected since the last flush to the output
  // streams; returns how many of them stdout skipped for want of room (the
  // file counts its own).
  std::size_t Flush() {
    if (file_ != nullptr && !finished_.empty()) PutToFile();
    if (!printing_) finished_.clear();
    if (printing_ && inPlace_) AddUnfinishedLine();
    return finished_.empty() ? 0 : out_.Put(finished_);
  }
  // The last `most` lines the list still has, oldest first.
  std::vector<std::string> LastLines(int most) const {
    std::vector<std::string> lines;
    for (int index = std::max(0, lines_.Count() - most); index < lines_.Count(); ++index) {
      lines.push_back(lines_.Text(index));
    }
    return lines;
  }
  // Prints the line still growing and flushes; call once at the end.
  std::size_t Finish() {
    PrintLast();
    printedLast_ = true;
    return Flush();
  }

 private:
  void PrintLast() {
    if (lines_.Count() > 0 && !printedLast_) {
      finished_.append(lines_.TextView(lines_.Count() - 1));
      finished_.push_back('\n');
    }
    printedLast_ = false;
  }

  // Goes back over the line shown in place (the first finished line is that
  // line, whole, of the same width) and shows the one being filled after the
  // finished ones; nothing when nothing changed.
  void AddUnfinishedLine() {
    const std::string_view unfinished = HasUnfinishedLine() ? lines_.TextView(lines_.Count() - 1) : std::string_view();
    if (finished_.empty() && unfinished == shown_) return;
    std::string text = shown_.empty() ? std::string() : "\r";
    text.append(finished_).append(unfinished);
    shown_.assign(unfinished);
    finished_ = std::move(text);
  }

  // The finished lines, each ended by CR LF as in a saved *.mon file.
  void PutToFile() {
    std::string lines;
    lines.reserve(finished_.size() + finished_.size() / 64);
    for (const char c : finished_) {
      if (c == '\n') lines.push_back('\r');
      lines.push_back(c);
    }
    file_->Put(lines);
  }

  OutputStream& out_;
  OutputStream* file_ = nullptr;
  InMemoryMonitorList lines_;
  std::string finished_;  // printed lines not yet written
  bool printedLast_ = false;
  bool printing_ = true;
  bool inPlace_ = false;
  std::string shown_;  // the line being filled as the terminal shows it; "" when none is
  std::uint64_t changes_ = 0;
};

}  // namespace trelvani
