// The log monitor: shows the serial traffic as a hexadecimal dump in a list.
// Each line holds up to 16 bytes of one direction and is exactly 67
// characters long:
//
//   positions 0-2     "R: " received, "S: " sent
//   3+3k, 4+3k        byte k as two upper-case hex digits, then a space
//   51+k              byte k as itself when printable, else "."
//   (unfilled)        spaces
//
// The line being filled is rewritten in place, so the traffic shows byte by
// byte; a change of direction always starts a new line. The list keeps the
// newest 1024 lines.
//
// With times shown (ShowTimes), each line starts with the local time of its
// first byte, "HH:MM:SS.mmm" and a space, before the unchanged 67
// characters; and a new line also starts when more than the line gap has
// passed since the bytes before, so that a burst after a pause shows its own
// time. The time is the one the bytes carry (the moment the worker read or
// wrote them), not the moment they reach the monitor.
//
// Threads: the thread that owns the list (the user-interface thread). No lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recording/hex_line.h"
#include "recording/monitor_list.h"
#include "recording/saved_text_file.h"

namespace trelvani {

class CLogMonitor {
 public:
  static constexpr int kCodePageJapanese = 932;  // 0xA1-0xDF are half-width katakana
  static constexpr int kCodePageUtf8 = 65001;
  static constexpr std::size_t kLineLength = 67;
  static constexpr std::size_t kTimeLength = 13;  // "HH:MM:SS.mmm "
  static constexpr std::uint32_t kDefaultLineGapMs = 100;
  static constexpr std::size_t kBytesPerLine = kHexLineBytes;
  static constexpr int kMaxLines = 1024;
  // The most whole lines handed to the list together; a longer run goes in
  // pieces of this many. A worker's hand-over fills about 4,000.
  static constexpr std::size_t kMostLinesAtOnce = std::size_t{8} * kMaxLines;

  // Feeds `list` (not owned; it must outlive the monitor). Bytes 0x20-0x7E
  // print as themselves; 0xA1-0xDF as well when `codePage` is 932, whose
  // single-byte katakana they are.
  explicit CLogMonitor(IFMonitorList& list, int codePage = kCodePageUtf8);
  CLogMonitor(const CLogMonitor&) = delete;
  CLogMonitor& operator=(const CLogMonitor&) = delete;

  // Changes the printable set for the bytes shown from now on.
  void SetCodePage(int codePage);

  // Lines from the next byte on start with their time when `on`, and a
  // silence of more than `lineGapMs` starts a new line; without times (the
  // default) lines are as ever. A change starts a new line.
  void ShowTimes(bool on, std::uint32_t lineGapMs = kDefaultLineGapMs);

  // Shows one received / sent byte.
  void AddReceived(std::uint8_t byte) { Append(Direction::kReceived, &byte, 1, lastTimeMs_); }
  void AddSent(std::uint8_t byte) { Append(Direction::kSent, &byte, 1, lastTimeMs_); }
  // Shows `count` received / sent bytes; the list ends as if they had come one
  // by one, but each line is written to the list once per call, not once per
  // byte, and the whole lines with one AddLines (for up to kMostLinesAtOnce
  // of them), so that a list stores only those that stay. Nothing is
  // allocated once the monitor has seen its longest run. Without a time, the
  // bytes count as passing at the time of those before them.
  void AddReceived(const std::uint8_t* bytes, std::size_t count) {
    Append(Direction::kReceived, bytes, count, lastTimeMs_);
  }
  void AddSent(const std::uint8_t* bytes, std::size_t count) { Append(Direction::kSent, bytes, count, lastTimeMs_); }
  // The same for bytes that passed at `timeMs`, the local time of day in
  // milliseconds since a midnight (MonitorTimeClock); the time is used only
  // while times are shown.
  void AddReceived(const std::uint8_t* bytes, std::size_t count, std::int64_t timeMs) {
    Append(Direction::kReceived, bytes, count, timeMs);
  }
  void AddSent(const std::uint8_t* bytes, std::size_t count, std::int64_t timeMs) {
    Append(Direction::kSent, bytes, count, timeMs);
  }

  // Empties the list; the next byte starts a new line.
  void Clear();
  // True when the list holds no line.
  bool IsEmpty() const { return list_.Count() <= 0; }

  // Writes every line in the saved-pane format (SaveTextLines). On failure
  // LastSaveError() has the path and the system's reason.
  SaveResult SaveToFile(const std::string& path);
  const std::string& LastSaveError() const { return lastSaveError_; }

  // Gives the list its fixed-pitch font, so that the columns line up.
  void ApplyFixedFont() { list_.UseFixedPitchFont(); }
  // Gives the list back its own font.
  void RestoreFont() { list_.UseOwnFont(); }

 private:
  enum class Direction { kNone, kReceived, kSent };

  void Append(Direction direction, const std::uint8_t* bytes, std::size_t count, std::int64_t timeMs);
  void StartLine(Direction direction, std::int64_t timeMs);
  void BlankLine(Direction direction, std::int64_t timeMs);
  // Writes `count` bytes into the current line after those it has.
  void PutBytes(const std::uint8_t* bytes, std::size_t count);
  // The current line as the list shows it: with its time, or from the direction on.
  std::string_view ShownLine() const;
  void ShowLine(bool alreadyListed);
  void AddWholeLines(Direction direction, const std::uint8_t* bytes, std::size_t lines, std::int64_t timeMs);

  IFMonitorList& list_;
  WholeLinesWriter writeWholeLines_;
  bool katakana_ = false;  // 0xA1-0xDF print as themselves
  Direction direction_ = Direction::kNone;
  // The current line behind room for its time; a line without one is shown
  // from kTimeLength on.
  std::array<char, kTimeLength + kLineLength> line_{};
  std::size_t byteCount_ = 0;  // bytes on the current line
  bool timesShown_ = false;
  std::int64_t lineGapMs_ = kDefaultLineGapMs;
  std::int64_t lastTimeMs_ = 0;  // when the bytes shown last passed, while times are shown
  std::string lastSaveError_;
  std::vector<char> wholeLines_;  // room for the longest run's whole lines and their line feeds
};

}  // namespace trelvani
