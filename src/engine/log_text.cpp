/*
 * Expands the @ codes of a LOG text in one pass, writing into a fixed-size result that stops
 * growing at its limit. ExpandLogText remembers only whether the byte before was an opening @ and
 * hands the byte after it to ExpandCode, which writes through LogTextWriter. The date and time
 * codes of one text share a single clock sample, while the counter lives on in the expander from
 * text to text.
 */
#include "engine/log_text.h"

namespace trelvani {

// Collects output bytes up to the limit of a LOG text.
class LogTextWriter {
 public:
  explicit LogTextWriter(LogText& text) : text_(text) {}

  bool Full() const { return text_.length >= kMaxLogTextBytes; }

  void Put(std::uint8_t byte) {
    if (!Full()) text_.bytes[text_.length++] = byte;
  }

  // Writes `value` in decimal with at least `minDigits` digits; when fewer
  // places are left than digits, only the last digits that fit.
  void PutNumber(std::uint32_t value, std::size_t minDigits) {
    // Filled from the last digit to the first, so `minDigits` must not exceed 10 either.
    char digits[10];  // enough for every 32-bit value
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 || count < minDigits);
    const std::size_t room = kMaxLogTextBytes - text_.length;
    // With 12345 and two places left, count is 5 and room is 2: i runs 2, 1 and puts '4', then
    // '5'.
    for (std::size_t i = count < room ? count : room; i > 0; --i) Put(static_cast<std::uint8_t>(digits[i - 1]));
  }

 private:
  LogText& text_;
};

void LogTextExpander::SampleLocalTime() {
  if (!timeToSample_) return;
  const LocalTime now = clock_.LocalNow();
  logTime_ = LogTime{static_cast<std::uint8_t>(now.year % 100), static_cast<std::uint8_t>(now.month),
                     static_cast<std::uint8_t>(now.day),        static_cast<std::uint8_t>(now.hour),
                     static_cast<std::uint8_t>(now.minute),     static_cast<std::uint8_t>(now.second)};
  timeToSample_ = false;
}

const std::uint8_t* LogTextExpander::TimeFieldOf(std::uint8_t code) const {
  switch (code) {
    case 'Y':
      return &logTime_.year;
    case 'M':
      return &logTime_.month;
    case 'D':
      return &logTime_.day;
    case 'h':
      return &logTime_.hour;
    case 'm':
      return &logTime_.minute;
    case 's':
      return &logTime_.second;
    default:
      return nullptr;
  }
}

void LogTextExpander::ExpandCode(std::uint8_t code, LogTextWriter& out) {
  if (const std::uint8_t* field = TimeFieldOf(code)) {
    SampleLocalTime();
    // `field` points into logTime_, so it may be taken before the sampling and still reads the new
    // value. A year of 2007 is kept as 7 and printed as "07".
    out.PutNumber(*field, 2);
    return;
  }
  switch (code) {
    case 'c':
      out.PutNumber(logCounter_++, 1);
      break;
    case 'n':
      out.Put(0x0A);
      break;
    case 'r':
      out.Put(0x0D);
      break;
    case '@':
      out.Put('@');
      break;
    default:
      break;  // an unknown code drops both bytes
  }
}

LogText LogTextExpander::ExpandLogText(std::uint32_t count, const std::uint8_t* text) {
  LogText result;
  LogTextWriter out(result);
  timeToSample_ = true;
  bool inCode = false;
  // A code cut off by the limit is not reached, so a @c there leaves the counter alone. A single @
  // at the end of the text writes nothing.
  for (std::uint32_t i = 0; i < count && !out.Full(); ++i) {
    const std::uint8_t byte = text[i];
    if (inCode) {
      ExpandCode(byte, out);
      inCode = false;
    } else if (byte == '@') {
      inCode = true;
    } else {
      out.Put(byte);
    }
  }
  return result;
}

}  // namespace trelvani
