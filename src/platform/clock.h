// The program's one sense of time, behind one interface so that timers,
// time-outs and the times the program prints are tested on a clock the test
// sets, without sleeping: a steady millisecond count for waits and time-outs,
// and the local wall clock for the times shown to the user. The system's
// clock reads both from the platform (clock_posix.cpp, clock_win32.cpp).
#pragma once

#include <cstdint>

namespace trelvani {

// A calendar date and a time of day on the local clock.
struct LocalTime {
  int year;             // e.g. 2024
  int month;            // 1 to 12
  int day;              // 1 to 31
  int hour;             // 0 to 23
  int minute;           // 0 to 59
  int second;           // 0 to 59
  int millisecond = 0;  // 0 to 999
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary fixed point: never goes back, nor jumps
  // when the wall clock is set, and never wraps in practice (64 bits). Any
  // thread.
  virtual std::uint64_t NowMs() const = 0;
  // The local time now, in the time zone of the process. Any thread.
  virtual LocalTime LocalNow() const = 0;
};

// The system's clocks.
class SystemClock final : public Clock {
 public:
  std::uint64_t NowMs() const override;
  LocalTime LocalNow() const override;
};

// The time of day the monitor's lines show: the steady count carried on from
// one reading of the local wall clock, taken when it is made. So the times
// never go back, nor jump, when the wall clock is set during a run; they
// follow the local time of day as it was at the start.
class MonitorTimeClock final {
 public:
  // `clock` is not owned; it must outlive this one.
  explicit MonitorTimeClock(const Clock& clock);
  // The local time of day now, in milliseconds since the midnight before the
  // clock was made (it goes on past 24 hours rather than back to 0); never
  // goes back. Any thread.
  std::int64_t NowMs() const;

 private:
  const Clock& clock_;
  const std::uint64_t startSteadyMs_;
  const std::int64_t startLocalMs_;
};

}  // namespace trelvani
