// The serial port on POSIX systems (Linux): a terminal device opened without
// becoming our controlling terminal, held exclusively, always in raw mode.
#include "port/serial_linux.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include "port/serial_custom_baud.h"
#include "port/serial_device.h"

namespace trelvani {
namespace {

// The one place where the system's error numbers become our statuses.
DeviceStatus StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return DeviceStatus::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return DeviceStatus::kPermissionDenied;
    case EBUSY:
    case EWOULDBLOCK:  // the lock another program holds on the device
      return DeviceStatus::kBusy;
    case EINVAL:
      return DeviceStatus::kRefused;
    case ENOTTY:
      return DeviceStatus::kNotSerial;
    case ETIMEDOUT:
      return DeviceStatus::kTimedOut;
    case EIO:
    case EPIPE:
      return DeviceStatus::kGone;
    default:
      return DeviceStatus::kFailed;
  }
}

std::string SystemText(int error) {
  return std::strerror(error);
}

// A device without modem lines or error counters (a pseudo-terminal) answers
// their requests with one of these.
bool MeansNotSupported(int error) {
  return error == ENOTTY || error == EINVAL;
}

struct SpeedCode {
  std::uint32_t baudRate;
  speed_t code;
};

constexpr SpeedCode kSpeedCodes[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> SpeedCodeFor(std::uint32_t baudRate) {
  for (const SpeedCode& speed : kSpeedCodes) {
    if (speed.baudRate == baudRate) return speed.code;
  }
  return std::nullopt;
}

tcflag_t CharacterSizeFlag(std::uint8_t byteSize) {
  switch (byteSize) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

tcflag_t ParityFlags(std::uint8_t parity) {
  switch (parity) {
    case kOddParity:
      return PARENB | PARODD;
    case kEvenParity:
      return PARENB;
    case kMarkParity:  // "stick" parity: PARODD makes the bit 1
      return PARENB | CMSPAR | PARODD;
    case kSpaceParity:
      return PARENB | CMSPAR;
    default:
      return 0;
  }
}

// True when the terminal's settings `taken` have the character size, parity,
// stop bits, hardware flow control and output speed of `wanted` (the input
// speed may read back as 0, meaning the same).
bool TookLineSettings(const termios& wanted, const termios& taken) {
  tcflag_t lineFlags = CSIZE | PARENB | CSTOPB | CRTSCTS;
  if ((wanted.c_cflag & PARENB) != 0) lineFlags |= PARODD | CMSPAR;
  return (wanted.c_cflag & lineFlags) == (taken.c_cflag & lineFlags) && cfgetospeed(&wanted) == cfgetospeed(&taken);
}

// The number "n" of a "COMn" name, or nothing for any other name.
std::optional<unsigned> ComPortNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "com";
  if (name.size() <= kPrefix.size() || name[kPrefix.size()] == '0') return std::nullopt;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != kPrefix[i]) return std::nullopt;
  }
  const std::string_view digits = name.substr(kPrefix.size());
  unsigned number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// The group whose members may open `path`, or "" when the device gives its
// group no access (or cannot be looked at).
std::string GroupWithAccessTo(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return "";
  if ((status.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return "";
  char buffer[1024];
  group entry{};
  group* found = nullptr;
  if (getgrgid_r(status.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
    return std::to_string(status.st_gid);
  }
  return found->gr_name;
}

// Closes the descriptor unless it is handed on.
class DescriptorGuard {
 public:
  explicit DescriptorGuard(int fd) : fd_(fd) {}
  DescriptorGuard(const DescriptorGuard&) = delete;
  DescriptorGuard& operator=(const DescriptorGuard&) = delete;
  ~DescriptorGuard() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

class PosixSerialDevice final : public SerialDevice {
 public:
  PosixSerialDevice(int fd, int wakeFd, int abandonFd) : fd_(fd), wakeFd_(wakeFd), abandonFd_(abandonFd) {
    lineErrors_ = CountLineErrors();
  }
  PosixSerialDevice(const PosixSerialDevice&) = delete;
  PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;
  ~PosixSerialDevice() override {
    // Lift the exclusive hold first: another holder of the terminal would
    // otherwise keep it, and with it lock us out of opening it again.
    ioctl(fd_, TIOCNXCL);
    close(fd_);
    close(wakeFd_);
    close(abandonFd_);
  }

  DeviceStatus Configure(const Dcb& dcb) override {
    termios previous{};
    if (tcgetattr(fd_, &previous) != 0) return StatusFromErrno(errno);
    termios settings = previous;
    MakeRaw(settings);
    ApplyLineSettings(settings, dcb);
    const std::optional<speed_t> code = SpeedCodeFor(dcb.BaudRate);
    // A rate without a speed code goes through B38400 first and is then
    // replaced by the exact rate.
    cfsetispeed(&settings, code.value_or(B38400));
    cfsetospeed(&settings, code.value_or(B38400));
    if (tcsetattr(fd_, TCSANOW, &settings) != 0) return StatusFromErrno(errno);
    // A terminal takes what it can and keeps quiet about the rest (a
    // pseudo-terminal stays at 8 bits without parity whatever it is asked):
    // only the settings read back tell whether the device took them.
    termios taken{};
    if (tcgetattr(fd_, &taken) != 0 || !TookLineSettings(settings, taken)) {
      tcsetattr(fd_, TCSANOW, &previous);
      return DeviceStatus::kRefused;
    }
    if (!code && SetCustomBaudRate(fd_, dcb.BaudRate) != 0) {
      tcsetattr(fd_, TCSANOW, &previous);
      return DeviceStatus::kRefused;
    }
    return DeviceStatus::kOk;
  }

  DeviceQueue CheckQueue() override {
    DeviceQueue queue;
    int waiting = 0;
    if (ioctl(fd_, FIONREAD, &waiting) != 0) {
      const int error = errno;
      queue.status = StatusFromErrno(error);
      queue.reason = SystemText(error);
      return queue;
    }
    queue.waiting = static_cast<std::size_t>(std::max(waiting, 0));
    if (const std::optional<std::uint64_t> errors = CountLineErrors(); errors && errors != lineErrors_) {
      queue.newLineErrors = true;
      lineErrors_ = errors;
    }
    return queue;
  }

  DeviceRead Read(std::span<std::uint8_t> buffer) override {
    DeviceRead read;
    if (buffer.empty()) return read;
    ssize_t count;
    do {
      count = ::read(fd_, buffer.data(), buffer.size());
    } while (count < 0 && errno == EINTR);
    if (count > 0) {
      read.count = static_cast<std::size_t>(count);
    } else if (count == 0) {
      // Raw mode returns at once with at least one byte (VMIN 1), and with
      // none waiting the non-blocking read fails with EAGAIN; so end of file
      // means the terminal was hung up.
      read.status = DeviceStatus::kGone;
      read.reason = "hung up";
    } else if (const int error = errno; error != EAGAIN) {
      read.status = StatusFromErrno(error);
      read.reason = SystemText(error);
    }
    return read;
  }

  DeviceWrite Write(std::span<const std::uint8_t> bytes) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(100) * bytes.size() + std::chrono::milliseconds(1000);
    DeviceWrite result;
    while (result.count < bytes.size()) {
      if (abandoned_.load()) {
        result.status = DeviceStatus::kAbandoned;
        return result;
      }
      const ssize_t written = ::write(fd_, bytes.data() + result.count, bytes.size() - result.count);
      if (written > 0) {
        result.count += static_cast<std::size_t>(written);
        continue;
      }
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && errno != EAGAIN) {
        result.status = StatusFromErrno(errno);
        return result;
      }
      if (!WaitWritable(deadline)) {
        result.status = abandoned_.load() ? DeviceStatus::kAbandoned : DeviceStatus::kTimedOut;
        return result;
      }
    }
    return result;
  }

  bool ReadCts() override {
    int lines = 0;
    if (!ReadModemLines(lines)) return false;
    return (lines & TIOCM_CTS) != 0;
  }

  DeviceStatus SetRts(bool on) override {
    if (noModemLines_) return DeviceStatus::kOk;
    int bits = TIOCM_RTS;
    if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return DeviceStatus::kOk;
    if (MeansNotSupported(errno)) {
      noModemLines_ = true;
      return DeviceStatus::kOk;
    }
    return StatusFromErrno(errno);
  }

  bool WaitReadable(std::chrono::milliseconds timeout) override {
    pollfd watched[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int milliseconds = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX));
    if (poll(watched, 2, milliseconds) <= 0) return false;
    if (watched[1].revents != 0 && !cancelled_.load()) {
      std::uint64_t interrupts = 0;  // an interrupt ends one wait: take it back
      [[maybe_unused]] const ssize_t taken = ::read(wakeFd_, &interrupts, sizeof interrupts);
    }
    return watched[1].revents == 0 && watched[0].revents != 0;
  }

  void InterruptWait() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
  }

  void CancelWait() override {
    // The counter stays nonzero, so every later wait ends at once too.
    cancelled_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    AbandonWrites();
  }

  void AbandonWrites() override {
    // A counter of its own, never read back: it stays readable and so ends
    // every later wait for room too, while waits for input go on.
    abandoned_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(abandonFd_, &one, sizeof one);
  }

 private:
  // False when the time is up or the writes were abandoned.
  bool WaitWritable(std::chrono::steady_clock::time_point deadline) const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watched[2] = {{fd_, POLLOUT, 0}, {abandonFd_, POLLIN, 0}};
    const int milliseconds = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
    if (poll(watched, 2, milliseconds) < 0) return errno == EINTR;
    return watched[1].revents == 0;
  }

  bool ReadModemLines(int& lines) {
    if (noModemLines_) return false;
    if (ioctl(fd_, TIOCMGET, &lines) == 0) return true;
    if (MeansNotSupported(errno)) noModemLines_ = true;
    return false;
  }

  // The sum of the driver's framing, parity, overrun and break counters, or
  // nothing when the driver keeps none.
  std::optional<std::uint64_t> CountLineErrors() {
    if (noErrorCounters_) return std::nullopt;
    serial_icounter_struct counters{};
    if (ioctl(fd_, TIOCGICOUNT, &counters) != 0) {
      if (MeansNotSupported(errno)) noErrorCounters_ = true;
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(counters.frame) + static_cast<std::uint64_t>(counters.parity) +
           static_cast<std::uint64_t>(counters.overrun) + static_cast<std::uint64_t>(counters.brk) +
           static_cast<std::uint64_t>(counters.buf_overrun);
  }

  const int fd_;
  const int wakeFd_;
  const int abandonFd_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> abandoned_{false};
  bool noModemLines_ = false;
  bool noErrorCounters_ = false;
  std::optional<std::uint64_t> lineErrors_;
};

OpenedDevice OpenFailure(int error, const std::string& path) {
  OpenedDevice failure;
  failure.status = StatusFromErrno(error);
  failure.reason = OpenFailureReason(error, path);
  return failure;
}

}  // namespace

std::string DevicePathForPortName(std::string_view name) {
  if (name.empty()) return "";
  if (name.front() == '/') return std::string(name);
  if (const std::optional<unsigned> number = ComPortNumber(name)) return "/dev/ttyS" + std::to_string(*number - 1);
  return "/dev/" + std::string(name);
}

std::string OpenFailureReason(int error, const std::string& path) {
  std::string reason = path + ": " + SystemText(error);
  switch (StatusFromErrno(error)) {
    case DeviceStatus::kPermissionDenied: {
      const std::string group = GroupWithAccessTo(path);
      // What to do, in the program's own language: on a first use the user is
      // usually not yet in the group that owns serial devices (dialout).
      reason += group.empty() ? " (デバイスは所有者しか使えない)"
                              : " (ユーザーをデバイスのグループ \"" + group +
                                    "\" に加えてログインし直す: sudo usermod -aG " + group + " $USER)";
      break;
    }
    case DeviceStatus::kBusy:
      reason += " (another program has the port open)";
      break;
    case DeviceStatus::kNotSerial:
      reason += " (not a serial port)";
      break;
    default:
      break;
  }
  return reason;
}

void MakeRaw(termios& settings) {
  cfmakeraw(&settings);
  settings.c_iflag &= ~(INPCK | IGNPAR | IXANY);
  settings.c_iflag |= IGNBRK;
  settings.c_cflag |= CLOCAL | CREAD;
  // One byte is enough for a read to return; with O_NONBLOCK a read with
  // nothing waiting fails with EAGAIN instead of returning 0, so 0 keeps
  // meaning a hang-up.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
}

void ApplyLineSettings(termios& settings, const Dcb& dcb) {
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  settings.c_cflag |= CharacterSizeFlag(dcb.ByteSize) | ParityFlags(dcb.Parity);
  if (dcb.StopBits != kOneStopBit) settings.c_cflag |= CSTOPB;
  if ((dcb.flags & kDcbOutxCtsFlow) != 0 || FlagField(dcb.flags, kDcbRtsControl) == kRtsControlHandshake) {
    settings.c_cflag |= CRTSCTS;
  }
  settings.c_iflag &= ~(IXON | IXOFF);
  if ((dcb.flags & kDcbOutX) != 0) settings.c_iflag |= IXON;
  if ((dcb.flags & kDcbInX) != 0) settings.c_iflag |= IXOFF;
  settings.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  settings.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
}

OpenedDevice OpenSerialDevice(std::string_view name) {
  const std::string path = DevicePathForPortName(name);
  if (path.empty()) {
    OpenedDevice failure;
    failure.status = DeviceStatus::kNotFound;
    failure.reason = "no port name given";
    return failure;
  }
  DescriptorGuard fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return OpenFailure(errno, path);
  termios settings{};
  if (tcgetattr(fd.get(), &settings) != 0) return OpenFailure(errno, path);
  // Two locks, because each stops what the other lets through: TIOCEXCL makes
  // the kernel refuse every further open of the terminal, except by a
  // privileged process; the lock on the file is refused to anyone, root too,
  // who asks for it, as this program and other careful ones do.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return OpenFailure(errno == EWOULDBLOCK ? EBUSY : errno, path);
  if (ioctl(fd.get(), TIOCEXCL) != 0) return OpenFailure(errno, path);
  MakeRaw(settings);
  if (tcsetattr(fd.get(), TCSANOW, &settings) != 0) return OpenFailure(errno, path);
  tcflush(fd.get(), TCIOFLUSH);
  DescriptorGuard wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wakeFd.get() < 0) return OpenFailure(errno, path);
  DescriptorGuard abandonFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (abandonFd.get() < 0) return OpenFailure(errno, path);
  OpenedDevice opened;
  opened.device = std::make_unique<PosixSerialDevice>(fd.release(), wakeFd.release(), abandonFd.release());
  return opened;
}

// stat follows links: a /dev/serial/by-id name, or a link to a
// pseudo-terminal, is there while what it leads to is.
bool SerialDeviceMayBePresent(std::string_view name) {
  const std::string path = DevicePathForPortName(name);
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0;
}

}  // namespace trelvani
