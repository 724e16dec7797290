// LOG texts: the @ codes of a LOG statement expanded into the bytes that are
// recorded as if the device had sent them.
//
//   @Y @M @D  year (last two digits), month, day      two digits each
//   @h @m @s  hour (0-23), minute, second              two digits each
//   @c        the run's LOG counter, then counter + 1  as many digits as it has
//   @n @r     line feed, carriage return
//   @@        one @
//   @x        any other byte after an @: nothing
//
// The result holds at most 127 bytes. A number that meets the limit keeps its
// last digits that still fit ("12345" with two places left gives "45").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

namespace trelvani {

inline constexpr std::size_t kMaxLogTextBytes = 127;

// An expanded LOG text: `length` bytes of `bytes`, no terminating zero.
struct LogText {
  std::array<std::uint8_t, kMaxLogTextBytes + 1> bytes{};
  std::size_t length = 0;
};

class LogTextWriter;

// Expands LOG texts and keeps the counter of @c. Allocates nothing.
// Threads: the engine calls it under its own lock; not thread-safe by itself.
class LogTextExpander {
 public:
  explicit LogTextExpander(const Clock& clock) : clock_(clock) {}

  // Expands the `count` bytes of `text`. Every byte 0x40 starts a code, also
  // the second byte of a double-byte character. The clock is read at most
  // once, at the first date or time code, so all codes of one text show the
  // same instant; a text without such a code does not read the clock.
  LogText ExpandLogText(std::uint32_t count, const std::uint8_t* text);

  // A new run: @c starts again at 0.
  void ResetCounter() { logCounter_ = 0; }
  std::uint32_t logCounter() const { return logCounter_; }

 private:
  // The six fields of the last sampling, year as its last two digits.
  struct LogTime {
    std::uint8_t year, month, day, hour, minute, second;
  };

  void SampleLocalTime();
  // The LogTime field a date or time code prints, or null for another code.
  const std::uint8_t* TimeFieldOf(std::uint8_t code) const;
  void ExpandCode(std::uint8_t code, LogTextWriter& out);

  const Clock& clock_;
  std::uint32_t logCounter_ = 0;
  LogTime logTime_{};
  bool timeToSample_ = true;
};

}  // namespace trelvani
