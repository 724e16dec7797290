/*
 * Cuts the bytes of both directions into numbered lines, keeps each line's bytes and decoded text
 * in two buffers that drop from the front, and finds lines again by number, byte position or shown
 * position. Add() closes the open line where a new one is due, starts the next and appends to it
 * piece by piece. A record holds only where its line starts: the end is the start of the next
 * record or the end of the buffer, so bytes may be added to the newest line alone. Dropping and
 * clearing move the beginnings forward and never set a position or number back.
 */
#include "ui/traffic/traffic_text_lines.h"

#include <algorithm>

namespace trelvani {
namespace {

// The other half of a two-byte line end that starts with `first` (CR or LF).
std::uint8_t PairedLineEnd(std::uint8_t first) {
  return first == '\r' ? '\n' : '\r';
}

// The UTF-16 characters that well-formed UTF-8 `text` makes: one for each
// byte that starts a character, two for those of four bytes.
std::uint64_t Utf16Length(std::string_view text) {
  std::uint64_t length = 0;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    // A continuation byte (10xxxxxx) adds 0. The three bytes E3 81 82 add 1 + 0 + 0, and a
    // character of four bytes starting with F0 adds 2 + 0 + 0 + 0, its surrogate pair.
    length += static_cast<std::uint64_t>((byte & 0xC0) != 0x80) + static_cast<std::uint64_t>(byte >= 0xF0);
  }
  return length;
}

// Takes 0 to 99: 7 gives "07", and 100 would put a character that is no digit in the tens place.
void AppendTwoDigits(std::int64_t value, std::string& out) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

// What is appended must be exactly LinePrefixChars() long, since StartLine() counts those
// characters before the prefix is ever made.
void AppendLinePrefix(const TrafficLine& line, std::string& prefix) {
  if (line.timed) {
    constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again: -1 becomes 86399999, shown as 23:59:59.999.
    const std::int64_t ms = ((line.timeMs % kMsPerDay) + kMsPerDay) % kMsPerDay;
    AppendTwoDigits(ms / 3600000, prefix);
    prefix += ':';
    AppendTwoDigits(ms / 60000 % 60, prefix);
    prefix += ':';
    AppendTwoDigits(ms / 1000 % 60, prefix);
    prefix += '.';
    prefix += static_cast<char>('0' + ms % 1000 / 100);
    AppendTwoDigits(ms % 100, prefix);
    prefix += ' ';
  }
  prefix += line.direction == TrafficDirection::kSent ? "S: " : "R: ";
}

void DroppingBuffer::DropBefore(std::uint64_t position) {
  const std::uint64_t upTo = std::min(position, End());
  if (upTo <= dropped_) return;
  head_ += static_cast<std::size_t>(upTo - dropped_);
  dropped_ = upTo;
  // With 1000 characters in data_, a head_ of 499 waits and one of 500 is erased, which moves the
  // other 500. Begin() and End() stay the same, as head_ and the size shrink alike.
  if (head_ * 2 < data_.size()) return;
  data_.erase(0, head_);
  head_ = 0;
}

void DroppingBuffer::Clear() {
  // End() is worked out from data_ and head_, so it must be read before they are emptied.
  dropped_ = End();
  data_.clear();
  head_ = 0;
}

void TrafficTextLines::SetMaxLines(std::size_t maxLines) {
  maxLines_ = std::max<std::size_t>(maxLines, 1);
  // Address space for the whole scroll-back at once: memory is taken only as
  // it fills, and a buffer that never grows never copies a hundred megabytes
  // while the window waits.
  bytes_.Reserve(maxLines_ * kBytesPerLineBudget);
  // For 10000 lines this is 2,560,000 characters, beside 1,280,000 bytes of traffic. Text that
  // needs more, such as a run of control characters, still fits, but the buffer then has to grow.
  text_.Reserve(maxLines_ * kBytesPerLineBudget * kTextReserveFactor);
  DropOldLines();
  ++revision_;
}

void TrafficTextLines::SetEncoding(ConsoleEncoding encoding) {
  if (encoding == encoding_) return;
  encoding_ = encoding;
  // New decoders also forget a character half read, whose other bytes would now be read in the
  // other encoding.
  received_ = TrafficDecoder(encoding);
  sent_ = TrafficDecoder(encoding);
  CloseLine();
}

void TrafficTextLines::KeepTimes(bool on, std::int64_t lineGapMs) {
  keepTimes_ = on;
  lineGapMs_ = lineGapMs;
  CloseLine();
}

bool TrafficTextLines::StartsLineAt(TrafficDirection direction, std::int64_t timeMs) const {
  if (!open_) return true;
  // An open line means lines_ is not empty: DropOldLines() keeps the newest line and Clear()
  // closes it.
  if (lines_.back().direction != direction) return true;
  // The gap must be exceeded: with a gap of 100 and the last bytes at 1000, bytes at 1100 go on
  // with the line and bytes at 1101 start another.
  return keepTimes_ && timeMs != kNoByteTime && lastTimeMs_ != kNoByteTime && timeMs - lastTimeMs_ > lineGapMs_;
}

void TrafficTextLines::Add(TrafficDirection direction, std::span<const std::uint8_t> bytes, std::int64_t timeMs) {
  if (bytes.empty()) return;
  if (StartsLineAt(direction, timeMs)) CloseLine();
  // Bytes without a time leave the last known one in place, so the next gap is measured from it.
  if (timeMs != kNoByteTime) lastTimeMs_ = timeMs;
  // "AB", CR, LF, "C" takes three turns: "AB" and CR, which sets lineEnd_; LF, which completes the
  // line and closes it; "C" on a new line. lineEnd_ outlives the call, so an LF that comes first
  // in the next call still joins its CR.
  while (!bytes.empty()) {
    if (lineEnd_ != 0) {
      // CR LF and LF CR are one line end each; anything else ends the line
      // at the CR or LF before it.
      if (bytes.front() == PairedLineEnd(lineEnd_)) {
        Append(direction, bytes.first(1));
        bytes = bytes.subspan(1);
      }
      CloseLine();
      continue;
    }
    if (!open_) StartLine(direction, timeMs);
    // Room is at least 1 here, so each turn takes a byte: a full line was closed at once, or ended
    // with CR or LF and was dealt with above. A line whose last allowed byte is CR can still take
    // its LF, one byte over the limit.
    const std::size_t room = kMaxLineBytes - OpenLineBytes();
    const std::span<const std::uint8_t> piece = bytes.first(std::min(room, bytes.size()));
    const auto end = std::find_if(piece.begin(), piece.end(), [](std::uint8_t b) { return b == '\n' || b == '\r'; });
    const std::size_t taken = static_cast<std::size_t>(end - piece.begin()) + (end != piece.end() ? 1 : 0);
    Append(direction, bytes.first(taken));
    bytes = bytes.subspan(taken);
    if (end != piece.end()) {
      lineEnd_ = *end;
    } else if (OpenLineBytes() >= kMaxLineBytes) {
      CloseLine();
    }
  }
  DropOldLines();
  ++revision_;
}

void TrafficTextLines::StartLine(TrafficDirection direction, std::int64_t timeMs) {
  const bool timed = keepTimes_ && timeMs != kNoByteTime;
  lines_.push_back(Record{timed ? timeMs : 0, text_.End(), bytes_.End(), shownEnd_, direction, timed});
  // Append() adds the text's own length later. An untimed "AB" and CR, with the text "AB<0D>",
  // comes to 3 + 1 + 6 = 10 characters.
  shownEnd_ += LinePrefixChars(timed) + 1;  // the line feed that ends it is counted from the start
  open_ = true;
}

void TrafficTextLines::Append(TrafficDirection direction, std::span<const std::uint8_t> bytes) {
  bytes_.Append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  scratch_.clear();
  (direction == TrafficDirection::kSent ? sent_ : received_).Decode(bytes, scratch_);
  text_.Append(scratch_);
  shownEnd_ += Utf16Length(scratch_);
}

// lineEnd_ must go with the open line: left set, a partner byte coming next would be appended to
// the line already closed.
void TrafficTextLines::CloseLine() {
  open_ = false;
  lineEnd_ = 0;
}

std::size_t TrafficTextLines::OpenLineBytes() const {
  return open_ ? static_cast<std::size_t>(bytes_.End() - lines_.back().byteStart) : 0;
}

// The newest line stays, however long: it may be the one still growing.
void TrafficTextLines::DropOldLines() {
  const std::uint64_t byteBudget = static_cast<std::uint64_t>(maxLines_) * kBytesPerLineBudget;
  // The lines to drop are counted first and erased in one go.
  std::size_t drop = 0;
  while (lines_.size() - drop > 1 &&
         (lines_.size() - drop > maxLines_ || bytes_.End() - lines_[drop].byteStart > byteBudget)) {
    ++drop;
  }
  if (drop == 0) return;
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(drop));
  firstNumber_ += drop;
  // Both buffers are cut at the start of the same line, the oldest kept, so its positions stay
  // readable.
  text_.DropBefore(lines_.front().textStart);
  bytes_.DropBefore(lines_.front().byteStart);
}

void TrafficTextLines::Clear() {
  // The count is added before the lines go, and shownEnd_ stays as it is, so that ShownBegin() and
  // ShownEnd() are equal afterwards.
  firstNumber_ += lines_.size();
  lines_.clear();
  text_.Clear();
  bytes_.Clear();
  CloseLine();
  ++revision_;
}

std::uint64_t TrafficTextLines::TextEnd(std::size_t index) const {
  return index + 1 < lines_.size() ? lines_[index + 1].textStart : text_.End();
}

std::uint64_t TrafficTextLines::ByteEnd(std::size_t index) const {
  return index + 1 < lines_.size() ? lines_[index + 1].byteStart : bytes_.End();
}

TrafficLine TrafficTextLines::Line(std::uint64_t number) const {
  const auto index = static_cast<std::size_t>(number - firstNumber_);
  const Record& record = lines_[index];
  return TrafficLine{record.direction,
                     record.timed,
                     record.timeMs,
                     text_.View(record.textStart, TextEnd(index)),
                     bytes_.View(record.byteStart, ByteEnd(index)),
                     record.shownStart};
}

std::uint64_t TrafficTextLines::ShownStart(std::uint64_t number) const {
  // Callers may therefore ask for number + 1 to get the end of the newest line.
  if (number >= EndNumber()) return shownEnd_;
  return lines_[static_cast<std::size_t>(number - firstNumber_)].shownStart;
}

std::uint64_t TrafficTextLines::LineOfShown(std::uint64_t position) const {
  if (position >= shownEnd_) return EndNumber();
  // Finds the first line that starts after the position; the one before it holds it. With starts
  // 0, 10 and 25, position 10 finds 25 and so gives the second line.
  const auto after = std::upper_bound(lines_.begin(), lines_.end(), position,
                                      [](std::uint64_t p, const Record& record) { return p < record.shownStart; });
  if (after == lines_.begin()) return firstNumber_;
  return firstNumber_ + static_cast<std::uint64_t>(after - lines_.begin()) - 1;
}

std::uint64_t TrafficTextLines::BytePosition(std::uint64_t number) const {
  if (number >= EndNumber()) return bytes_.End();
  return lines_[static_cast<std::size_t>(number - firstNumber_)].byteStart;
}

std::uint64_t TrafficTextLines::LineOfByte(std::uint64_t position) const {
  // Unlike LineOfShown(), a position already dropped gives EndNumber() here, not the oldest line.
  if (lines_.empty() || position < lines_.front().byteStart || position >= bytes_.End()) return EndNumber();
  const auto after = std::upper_bound(lines_.begin(), lines_.end(), position,
                                      [](std::uint64_t p, const Record& record) { return p < record.byteStart; });
  return firstNumber_ + static_cast<std::uint64_t>(after - lines_.begin()) - 1;
}

// Counts what is kept, not the room reserved or the dropped part still waiting at the front of a
// buffer.
std::size_t TrafficTextLines::HeldBytes() const {
  return static_cast<std::size_t>((text_.End() - text_.Begin()) + (bytes_.End() - bytes_.Begin()));
}

}  // namespace trelvani
