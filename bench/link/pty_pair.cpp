/*
 * Sets up the raw pseudo-terminal line and moves bytes over it under a deadline. Writing blocks in
 * the kernel and is broken off by a repeating SIGALRM, while reading waits in poll with the time
 * that is left. The alarm uses the process-wide timer, signal handler and flag, so only one
 * deadline write may run at a time.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace trelvani::bench {
namespace {

[[noreturn]] void ThrowSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A started program would otherwise inherit the descriptors, and its copy of the master would keep
// the line from hanging up when the pair closes.
void KeepFromChildren(int fd) {
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) ThrowSystemError("fcntl");
}

constexpr suseconds_t kRepeatMicroseconds = 100000;

volatile sig_atomic_t alarmRang = 0;

void NoteAlarm(int) {
  alarmRang = 1;
}

// Interrupts a blocking system call once the deadline passes: SIGALRM with a
// handler installed without SA_RESTART makes the call return EINTR (or a
// partial count), so a reader that stopped reading cannot hang the benchmark.
class AlarmAt {
 public:
  explicit AlarmAt(Clock::time_point deadline) {
    struct sigaction action {};
    action.sa_handler = NoteAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous_);
    // Cleared before the timer is armed, so that a ring left from an earlier write does not end
    // this one.
    alarmRang = 0;
    // A zero it_value would disarm the timer, so a deadline already past becomes 1 microsecond.
    // With 2,500,000 microseconds left, the timer gets 2 s and 500,000 microseconds.
    const auto left = std::max(std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()),
                               std::chrono::microseconds(1));
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(left.count() / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
    // And again and again after it: a call that began just after the alarm
    // rang is interrupted too.
    timer.it_interval.tv_usec = kRepeatMicroseconds;
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  AlarmAt(const AlarmAt&) = delete;
  AlarmAt& operator=(const AlarmAt&) = delete;
  // The timer stops before the old handler returns: a late SIGALRM under the default action would
  // end the process.
  ~AlarmAt() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  bool Rang() const { return alarmRang != 0; }

 private:
  struct sigaction previous_ {};
};

}  // namespace

PtyPair::PtyPair() {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) ThrowSystemError("openpty");
  KeepFromChildren(master_);
  KeepFromChildren(slave_);
  termios settings{};
  if (tcgetattr(slave_, &settings) != 0) ThrowSystemError("tcgetattr");
  cfmakeraw(&settings);
  if (tcsetattr(slave_, TCSANOW, &settings) != 0) ThrowSystemError("tcsetattr");
  char name[256];
  if (ttyname_r(slave_, name, sizeof name) != 0) ThrowSystemError("ttyname_r");
  slavePath_ = name;
}

PtyPair::~PtyPair() {
  close(slave_);
  close(master_);
}

bool WriteAllBlocking(int fd, std::span<const std::uint8_t> bytes, std::size_t chunk, Clock::time_point deadline) {
  const AlarmAt alarm(deadline);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), std::min(chunk, bytes.size()));
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    } else if (written < 0 && errno != EINTR) {
      return false;
    }
    // Tested after partial writes too, since an interrupted write may return a count instead of
    // EINTR. If the last byte went out as the alarm rang, the result is still true.
    if (alarm.Rang() && !bytes.empty()) return false;
  }
  return true;
}

bool ReadExactly(int fd, std::span<std::uint8_t> buffer, Clock::time_point deadline) {
  while (!buffer.empty()) {
    // Rounded up, so 0.3 ms left polls for 1 ms instead of counting as time-out. Each round works
    // it out afresh, so interruptions and partial reads do not extend the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{fd, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    buffer = buffer.subspan(static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace trelvani::bench
