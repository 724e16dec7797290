#include "recording/log_monitor.h"

#include <algorithm>
#include <string_view>

namespace trelvani {
namespace {

// Positions in the line buffer, which holds the time column first; and in a
// line from its direction column on.
constexpr std::size_t kDirectionColumn = CLogMonitor::kTimeLength;
constexpr std::size_t kHexOffset = 3;
constexpr std::size_t kCharOffset = 51;
constexpr std::int64_t kMsPerDay = std::int64_t{24} * 60 * 60 * 1000;

static_assert(kHexOffset + kHexColumnLength == kCharOffset, "the character column follows the hex column");
static_assert(kCharOffset + kHexLineBytes == CLogMonitor::kLineLength, "the character column ends the line");
static_assert(CLogMonitor::kTimeLength + kHexOffset <= kMostPrefixLength, "a line's time and direction fit the prefix");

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

CLogMonitor::CLogMonitor(IFMonitorList& list, int codePage) : list_(list), writeWholeLines_(FastestWholeLinesWriter()) {
  SetCodePage(codePage);
}

void CLogMonitor::SetCodePage(int codePage) {
  katakana_ = codePage == kCodePageJapanese;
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
  BlankLine(direction, timeMs);
}

void CLogMonitor::BlankLine(Direction direction, std::int64_t timeMs) {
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

void CLogMonitor::PutBytes(const std::uint8_t* bytes, std::size_t count) {
  char* line = line_.data() + kDirectionColumn;
  for (std::size_t i = 0; i < count; ++i) {
    WriteLineByte(byteCount_ + i, bytes[i], katakana_, line + kHexOffset, line + kCharOffset);
  }
  byteCount_ += count;
}

std::string_view CLogMonitor::ShownLine() const {
  const std::size_t first = timesShown_ ? 0 : kTimeLength;
  return {line_.data() + first, line_.size() - first};
}

void CLogMonitor::ShowLine(bool alreadyListed) {
  const int last = list_.Count() - 1;
  if (alreadyListed && last >= 0) {
    list_.Replace(last, ShownLine());
  } else {
    list_.Add(ShownLine());
  }
}

// Whole lines go to the list together, one after another with their line
// feeds, rather than one call (and a deletion at the cap) for each.
void CLogMonitor::AddWholeLines(Direction direction, const std::uint8_t* bytes, std::size_t lines,
                                std::int64_t timeMs) {
  BlankLine(direction, timeMs);
  const std::string_view blank = ShownLine();
  const std::size_t size = lines * (blank.size() + 1);
  if (wholeLines_.size() < size) wholeLines_.resize(size);
  writeWholeLines_(bytes, lines, katakana_, blank.substr(0, blank.size() - kLineLength + kHexOffset),
                   wholeLines_.data());
  list_.AddLines(std::string_view(wholeLines_.data(), size), blank.size(), kMaxLines);
  direction_ = direction;
  byteCount_ = kBytesPerLine;
}

void CLogMonitor::Append(Direction direction, const std::uint8_t* bytes, std::size_t count, std::int64_t timeMs) {
  if (count == 0) return;
  bool afterPause = false;
  if (timesShown_) {
    afterPause = timeMs - lastTimeMs_ > lineGapMs_;
    lastTimeMs_ = timeMs;
  }
  // The line begun before grows while it has room and nothing starts a new one.
  if (!afterPause && direction_ == direction && byteCount_ < kBytesPerLine) {
    const bool alreadyListed = byteCount_ > 0;
    const std::size_t taken = std::min(count, kBytesPerLine - byteCount_);
    PutBytes(bytes, taken);
    ShowLine(alreadyListed);
    bytes += taken;
    count -= taken;
  }
  while (count >= kBytesPerLine) {
    const std::size_t lines = std::min(count / kBytesPerLine, kMostLinesAtOnce);
    AddWholeLines(direction, bytes, lines, timeMs);
    bytes += lines * kBytesPerLine;
    count -= lines * kBytesPerLine;
  }
  if (count > 0) {
    StartLine(direction, timeMs);
    direction_ = direction;
    PutBytes(bytes, count);
    ShowLine(false);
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
