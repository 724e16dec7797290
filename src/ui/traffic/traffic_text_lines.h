// The text view's lines: the traffic as text, each line of one direction,
// held for the view to draw and search. A line ends after a line feed or a
// carriage return, after both when one follows the other (CR LF, and LF CR,
// which some devices send), at a change of direction,
// after kMaxLineBytes bytes (so binary traffic still makes lines), and, while
// times are kept, when more than the line gap passed since the bytes before,
// as the monitor's timed lines do.
//
// Each line keeps the bytes it was made of and their text (UTF-8, control
// characters as <XX>, see TrafficDecoder). Memory is bounded
// by the scroll-back: at most MaxLines() lines and MaxLines() *
// kBytesPerLineBudget bytes of traffic, the oldest lines dropped first; the
// text takes at most four bytes for each byte ("<XX>"), and both are held in
// buffers that drop from the front, so adding a line costs the same at any
// length.
//
// Lines have numbers that only grow: the oldest kept is FirstNumber(), the
// one after the newest EndNumber(); a reader keeps a number across additions
// and drops.
//
// The lines as the view shows them make one text: each line's prefix (its
// time when it carries one, then "R: " or "S: "), its text, a line feed.
// Positions in it count UTF-16 characters (what a QString holds) from the
// first line ever added, so they only grow too: a selection or a screen
// reader's offset is kept as positions, and a position before ShownBegin()
// names text that was dropped. The newest line's end moves while it grows.
//
// Threads: the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "channel/byte_times.h"
#include "ui/console/console_text.h"
#include "ui/traffic/traffic_decoder.h"

namespace trelvani {

enum class TrafficDirection : std::uint8_t { kReceived, kSent };

// One line as it is now (the newest may still grow).
struct TrafficLine {
  TrafficDirection direction = TrafficDirection::kReceived;
  bool timed = false;  // timeMs holds the local time of its first byte
  std::int64_t timeMs = 0;
  std::string_view text;         // UTF-8
  std::string_view bytes;        // as received or sent
  std::uint64_t shownStart = 0;  // where its prefix starts in the shown text
};

// Appends "HH:MM:SS.mmm " when the line carries its time, then "R: " or "S: ".
void AppendLinePrefix(const TrafficLine& line, std::string& out);
constexpr std::size_t kDirectionMarkChars = 3;
constexpr std::size_t kTimeChars = 13;
constexpr std::size_t LinePrefixChars(bool timed) {
  return (timed ? kTimeChars : 0) + kDirectionMarkChars;
}

// Characters held contiguously, appended at the back and dropped at the
// front; what is dropped is given back in one move once it is half of the
// buffer, so each character is moved at most once on average. Positions
// count every character ever appended.
class DroppingBuffer {
 public:
  void Append(std::string_view text) { data_.append(text); }
  // Room for `size` characters, so that growing to it moves nothing.
  void Reserve(std::size_t size) { data_.reserve(size); }
  void DropBefore(std::uint64_t position);
  void Clear();
  std::uint64_t Begin() const { return dropped_; }
  std::uint64_t End() const { return dropped_ + (data_.size() - head_); }
  std::string_view View(std::uint64_t from, std::uint64_t to) const {
    return std::string_view(data_).substr(static_cast<std::size_t>(from - dropped_) + head_,
                                          static_cast<std::size_t>(to - from));
  }

 private:
  std::string data_;
  std::size_t head_ = 0;       // data_ before it is dropped
  std::uint64_t dropped_ = 0;  // position of data_[head_]
};

class TrafficTextLines {
 public:
  static constexpr std::size_t kMaxLineBytes = 256;
  static constexpr std::size_t kBytesPerLineBudget = 128;
  static constexpr std::size_t kDefaultMaxLines = 10000;
  static constexpr std::size_t kTextReserveFactor = 2;  // text bytes reserved per byte of traffic

  explicit TrafficTextLines(std::size_t maxLines = kDefaultMaxLines) : maxLines_(maxLines) {}

  // Keeps at most `maxLines` lines (at least one) from now on; drops the
  // oldest lines beyond it at once.
  void SetMaxLines(std::size_t maxLines);
  std::size_t MaxLines() const { return maxLines_; }
  // The bytes from the next line on are read as `encoding`.
  void SetEncoding(ConsoleEncoding encoding);
  // Lines from the next one on carry their time, and a silence of more than
  // `lineGapMs` starts a line, when `on`.
  void KeepTimes(bool on, std::int64_t lineGapMs);

  // Adds bytes that passed at `timeMs` (kNoByteTime when not known).
  void Add(TrafficDirection direction, std::span<const std::uint8_t> bytes, std::int64_t timeMs);
  // Drops every line; numbers go on from where they were.
  void Clear();

  std::uint64_t FirstNumber() const { return firstNumber_; }
  std::uint64_t EndNumber() const { return firstNumber_ + lines_.size(); }
  std::size_t Count() const { return lines_.size(); }
  // Line `number`, FirstNumber() <= number < EndNumber(); valid until the next change.
  TrafficLine Line(std::uint64_t number) const;
  // The line that holds the byte at `position` of the kept traffic
  // (BytePosition), or EndNumber() when none does.
  std::uint64_t LineOfByte(std::uint64_t position) const;
  // Where line `number`'s bytes start in the traffic kept, counting every
  // byte ever added; EndNumber() gives the end of the traffic.
  std::uint64_t BytePosition(std::uint64_t number) const;
  // All the bytes from `from` to `to`, as BytePosition counts them.
  std::string_view Bytes(std::uint64_t from, std::uint64_t to) const { return bytes_.View(from, to); }
  // The shown text (see above): where line `number` starts (EndNumber():
  // the end of the text), where the text kept starts and ends.
  std::uint64_t ShownStart(std::uint64_t number) const;
  std::uint64_t ShownBegin() const { return ShownStart(FirstNumber()); }
  std::uint64_t ShownEnd() const { return shownEnd_; }
  // The line that holds shown position `position` (its line feed included):
  // EndNumber() from ShownEnd() on, FirstNumber() for a position dropped.
  std::uint64_t LineOfShown(std::uint64_t position) const;
  // Grows with every change, so a view knows when to draw again.
  std::uint64_t Revision() const { return revision_; }
  // The bytes of traffic and text held now.
  std::size_t HeldBytes() const;

 private:
  struct Record {
    std::int64_t timeMs;
    std::uint64_t textStart;
    std::uint64_t byteStart;
    std::uint64_t shownStart;
    TrafficDirection direction;
    bool timed;
  };

  bool StartsLineAt(TrafficDirection direction, std::int64_t timeMs) const;
  void StartLine(TrafficDirection direction, std::int64_t timeMs);
  void Append(TrafficDirection direction, std::span<const std::uint8_t> bytes);
  void CloseLine();
  std::size_t OpenLineBytes() const;
  void DropOldLines();
  std::uint64_t TextEnd(std::size_t index) const;
  std::uint64_t ByteEnd(std::size_t index) const;

  std::size_t maxLines_;
  std::deque<Record> lines_;
  DroppingBuffer text_;
  DroppingBuffer bytes_;
  std::uint64_t firstNumber_ = 0;
  std::uint64_t shownEnd_ = 0;  // every line's prefix, text and line feed ever shown
  std::uint64_t revision_ = 0;
  bool open_ = false;         // the newest line takes the next bytes of its direction
  std::uint8_t lineEnd_ = 0;  // the CR or LF the open line ended with: only its partner may follow on it
  bool keepTimes_ = false;
  std::int64_t lineGapMs_ = 0;
  std::int64_t lastTimeMs_ = kNoByteTime;
  ConsoleEncoding encoding_ = ConsoleEncoding::kShiftJis;
  TrafficDecoder received_;
  TrafficDecoder sent_;
  std::string scratch_;  // the text of the bytes being added
};

}  // namespace trelvani
