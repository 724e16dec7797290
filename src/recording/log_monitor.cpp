#include "recording/log_monitor.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace trelvani {
namespace {

// Positions in the line buffer, which holds the time column first.
constexpr std::size_t kDirectionColumn = CLogMonitor::kTimeLength;
constexpr std::size_t kHexColumn = kDirectionColumn + 3;
constexpr std::size_t kCharColumn = kDirectionColumn + 51;
constexpr std::int64_t kMsPerDay = std::int64_t{24} * 60 * 60 * 1000;

// Each byte value's two upper-case hex digits, looked up rather than
// computed: the monitor formats every byte of a fast port.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t byte = 0; byte < pairs.size(); ++byte)
    pairs[byte] = {kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
  return pairs;
}();

bool IsPrintable(unsigned byte, int codePage) {
  if (byte >= 0x20 && byte <= 0x7E) return true;
  return codePage == CLogMonitor::kCodePageJapanese && byte >= 0xA1 && byte <= 0xDF;
}

// "HH:MM:SS.mmm " at `out`: the time of day of `timeMs`, which may run past
// a day.
void WriteTimeOfDay(std::int64_t timeMs, char* out) {
  std::int64_t left = ((timeMs % kMsPerDay) + kMsPerDay) % kMsPerDay;
  const auto put = [&out](std::int64_t value, int digits, char after) {
    for (int i = digits - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    out[digits] = after;
    out += digits + 1;
  };
  put(left / 3600000, 2, ':');
  left %= 3600000;
  put(left / 60000, 2, ':');
  left %= 60000;
  put(left / 1000, 2, '.');
  put(left % 1000, 3, ' ');
}

}  // namespace

CLogMonitor::CLogMonitor(IFMonitorList& list, int codePage) : list_(list) {
  SetCodePage(codePage);
}

void CLogMonitor::SetCodePage(int codePage) {
  for (unsigned byte = 0; byte < shown_.size(); ++byte) {
    shown_[byte] = IsPrintable(byte, codePage) ? static_cast<char>(byte) : '.';
  }
}

void CLogMonitor::ShowTimes(bool on, std::uint32_t lineGapMs) {
  lineGapMs_ = lineGapMs;
  if (on == timesShown_) return;
  timesShown_ = on;
  direction_ = Direction::kNone;  // the current line keeps the layout it began with
}

void CLogMonitor::StartLine(Direction direction, std::int64_t timeMs) {
  // Only the start of a line can add one, so deleting the oldest here keeps the cap.
  if (list_.Count() >= kMaxLines) list_.Delete(0);
  static constexpr std::array<char, kTimeLength + kLineLength> kBlankLine = [] {
    std::array<char, kTimeLength + kLineLength> blank{};
    blank.fill(' ');
    blank[kDirectionColumn + 1] = ':';
    return blank;
  }();
  line_ = kBlankLine;
  line_[kDirectionColumn] = direction == Direction::kReceived ? 'R' : 'S';
  if (timesShown_) WriteTimeOfDay(timeMs, line_.data());
  byteCount_ = 0;
}

void CLogMonitor::PutByte(std::size_t slot, std::uint8_t byte) {
  std::memcpy(line_.data() + kHexColumn + 3 * slot, kHexPairs[byte].data(), 2);
  line_[kCharColumn + slot] = shown_[byte];
}

void CLogMonitor::PutBytes(std::size_t slot, const std::uint8_t* bytes, std::size_t count) {
  if (slot == 0 && count == kBytesPerLine) {
    PutWholeLine(bytes);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) PutByte(slot + i, bytes[i]);
}

// Most lines of a fast port are filled at once: with the positions known when
// compiled, each byte is a few loads and stores.
void CLogMonitor::PutWholeLine(const std::uint8_t* bytes) {
#pragma GCC unroll 16
  for (std::size_t i = 0; i < kBytesPerLine; ++i) PutByte(i, bytes[i]);
}

void CLogMonitor::ShowLine(bool alreadyListed) {
  const std::size_t first = timesShown_ ? 0 : kTimeLength;
  const std::string_view text(line_.data() + first, line_.size() - first);
  const int last = list_.Count() - 1;
  if (alreadyListed && last >= 0) {
    list_.Replace(last, text);
  } else {
    list_.Add(text);
  }
}

void CLogMonitor::Append(Direction direction, const std::uint8_t* bytes, std::size_t count, std::int64_t timeMs) {
  if (count == 0) return;
  bool afterPause = false;
  if (timesShown_) {
    afterPause = timeMs - lastTimeMs_ > lineGapMs_;
    lastTimeMs_ = timeMs;
  }
  while (count > 0) {
    if (afterPause || direction_ != direction || byteCount_ >= kBytesPerLine) {
      StartLine(direction, timeMs);
      direction_ = direction;
      afterPause = false;
    }
    const bool alreadyListed = byteCount_ > 0;
    const std::size_t taken = std::min(count, kBytesPerLine - byteCount_);
    PutBytes(byteCount_, bytes, taken);
    byteCount_ += taken;
    ShowLine(alreadyListed);
    bytes += taken;
    count -= taken;
  }
  list_.Select(list_.Count() - 1);
}

void CLogMonitor::Clear() {
  list_.Reset();
  direction_ = Direction::kNone;
}

SaveResult CLogMonitor::SaveToFile(const std::string& path) {
  std::string reason;
  const SaveResult result = SaveTextLines(path, ListedTexts(list_), reason);
  if (result != SaveResult::kOk) lastSaveError_ = path + ": " + reason;
  return result;
}

}  // namespace trelvani
