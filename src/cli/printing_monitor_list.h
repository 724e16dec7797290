// The headless runner's monitor list: it keeps the lines as the monitor
// writes them and prints each line on stdout once it is finished (when the
// next line starts, or at the end), exactly as a saved *.mon line; with a
// --mon file it also appends the line there, ended by CR LF, so that the file
// holds every line of the run however many the monitor keeps. Finished lines
// are collected and put to the output streams together at Flush, so that a
// hand-over of thousands of lines costs one hand-over to each writing thread,
// not one call per line.
#pragma once

#include <cstddef>
#include <string>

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
  }
  // Each line but the last is finished by the one after it, so they are
  // printed as they come, line feeds and all.
  void AddLines(std::string_view lines, std::size_t width, int most) override {
    if (lines.size() <= width) return;
    PrintLast();
    const std::string_view done = lines.substr(0, lines.size() - (width + 1));
    finished_.append(done);
    if (file_ != nullptr) AppendWithFileLineEnds(done);
    lines_.AddLines(lines, width, most);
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

  // From now on each finished line is also appended to `file` (not owned;
  // it must outlive the list's use of it).
  void AlsoWriteTo(OutputStream& file) { file_ = &file; }

  // Puts the finished lines collected since the last flush to the output
  // streams; returns how many of them stdout skipped for want of room (the
  // file counts its own).
  std::size_t Flush() {
    if (file_ != nullptr && !finishedForFile_.empty()) file_->Put(finishedForFile_);
    return finished_.empty() ? 0 : out_.Put(finished_);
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
      const std::string_view line = lines_.TextView(lines_.Count() - 1);
      finished_.append(line);
      finished_.push_back('\n');
      if (file_ != nullptr) finishedForFile_.append(line).append("\r\n");
    }
    printedLast_ = false;
  }

  // `lines` are finished lines, each ended by a line feed.
  void AppendWithFileLineEnds(std::string_view lines) {
    for (std::size_t start = 0; start < lines.size();) {
      const std::size_t end = lines.find('\n', start);
      finishedForFile_.append(lines.substr(start, end - start)).append("\r\n");
      start = end + 1;
    }
  }

  OutputStream& out_;
  OutputStream* file_ = nullptr;
  InMemoryMonitorList lines_;
  std::string finished_;         // printed lines not yet written
  std::string finishedForFile_;  // the same lines for the file, in its line ends
  bool printedLast_ = false;
};

}  // namespace trelvani
