// The serial port on POSIX systems (Linux): a terminal device opened without
// becoming our controlling terminal, held exclusively, always in raw mode.
#include "port/serial_linux.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <optional>
#include <thread>
#include <utility>

#include "platform/interruptible_wait.h"
#include "platform/system_error_posix.h"
#include "platform/unique_fd.h"
#include "port/serial_custom_baud.h"
#include "port/serial_device.h"

namespace trelvani {
namespace {

using SteadyClock = std::chrono::steady_clock;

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

class PosixSerialDevice final : public SerialDevice {
 public:
  // Looks once whether the terminal has modem lines, so that a first DTR or
  // break asked of one without them is already known to have no effect.
  // `found` is the terminal's settings as the open found them, given back at
  // close.
  PosixSerialDevice(TerminalCalls& calls, UniqueFd fd, const termios& found, InterruptibleWait readWait,
                    InterruptibleWait writeWait)
      : calls_(calls),
        fd_(std::move(fd)),
        found_(found),
        readWait_(std::move(readWait)),
        writeWait_(std::move(writeWait)) {
    ReadCounters();
    int lines = 0;
    ReadModemLines(lines);
    if (!noModemLines_) lineWatch_ = std::thread([this] { WatchInputLines(); });
  }
  PosixSerialDevice(const PosixSerialDevice&) = delete;
  PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;
  ~PosixSerialDevice() override {
    EndLineWatch();
    // The next program to open the terminal (a shell's getty, a console)
    // finds it as we found it, not raw. A device that hung up refuses; it
    // has no settings left to give back.
    tcsetattr(fd_.get(), TCSANOW, &found_);
    // Lift the exclusive hold first: another holder of the terminal would
    // otherwise keep it, and with it lock us out of opening it again.
    ioctl(fd_.get(), TIOCNXCL);
  }

  DeviceOutcome Configure(const Dcb& dcb) override {
    termios previous{};
    if (tcgetattr(fd_.get(), &previous) != 0) return Failure(errno);
    termios settings = previous;
    MakeRaw(settings);
    ApplyLineSettings(settings, dcb);
    const std::optional<speed_t> code = SpeedCodeFor(dcb.BaudRate);
    // A rate without a speed code goes through B38400 first and is then
    // replaced by the exact rate.
    cfsetispeed(&settings, code.value_or(B38400));
    cfsetospeed(&settings, code.value_or(B38400));
    if (tcsetattr(fd_.get(), TCSANOW, &settings) != 0) return errno == EINVAL ? Refusal() : Failure(errno);
    // A terminal takes what it can and keeps quiet about the rest (a
    // pseudo-terminal stays at 8 bits without parity whatever it is asked):
    // only the settings read back tell whether the device took them.
    termios taken{};
    if (tcgetattr(fd_.get(), &taken) != 0 || !TookLineSettings(settings, taken)) {
      tcsetattr(fd_.get(), TCSANOW, &previous);
      return Refusal();
    }
    if (!code && SetCustomBaudRate(fd_.get(), dcb.BaudRate) != 0) {
      const int error = errno;
      tcsetattr(fd_.get(), TCSANOW, &previous);
      return {DeviceStatus::kRefused,
              "the device does not take the baud rate " + std::to_string(dcb.BaudRate) + ": " + SystemText(error)};
    }
    return {};
  }

  DeviceQueue CheckQueue() override {
    DeviceQueue queue;
    int waiting = 0;
    if (ioctl(fd_.get(), FIONREAD, &waiting) != 0) {
      const int error = errno;
      queue.status = StatusFromErrno(error);
      queue.reason = SystemText(error);
      return queue;
    }
    queue.waiting = static_cast<std::size_t>(std::max(waiting, 0));
    const std::optional<LineCounts> before = counts_;
    if (ReadCounters() && before) {
      queue.newLineErrors = counts_->errors != before->errors;
      queue.breakReceived = counts_->breaks != before->breaks;
    }
    queue.notice = std::exchange(notice_, "");
    return queue;
  }

  DeviceRead Read(std::span<std::uint8_t> buffer) override {
    DeviceRead read;
    if (buffer.empty()) return read;
    ssize_t count;
    do {
      count = ::read(fd_.get(), buffer.data(), buffer.size());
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
    const SteadyClock::time_point deadline = SteadyClock::now() + WriteTimeLimit(bytes.size());
    DeviceWrite result;
    while (result.count < bytes.size()) {
      if (writeWait_.Cancelled()) {
        result.status = DeviceStatus::kAbandoned;
        return result;
      }
      const ssize_t written = ::write(fd_.get(), bytes.data() + result.count, bytes.size() - result.count);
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
        result.status = writeWait_.Cancelled() ? DeviceStatus::kAbandoned : DeviceStatus::kTimedOut;
        return result;
      }
    }
    return result;
  }

  ModemInputs ReadInputs() override {
    int lines = 0;
    if (!ReadModemLines(lines)) return {};
    return ModemInputs{.cts = (lines & TIOCM_CTS) != 0,
                       .dsr = (lines & TIOCM_DSR) != 0,
                       .dcd = (lines & TIOCM_CAR) != 0,
                       .ri = (lines & TIOCM_RNG) != 0};
  }

  // RTS has always been ignored quietly where there is none; DTR says so.
  DeviceOutcome SetRts(bool on) override { return DriveLine(TIOCM_RTS, on); }

  DeviceOutcome SetDtr(bool on) override {
    DeviceOutcome outcome = DriveLine(TIOCM_DTR, on);
    if (noModemLines_) TellNoModemLines();
    return outcome;
  }

  // A terminal without modem lines (a pseudo-terminal) takes a break request
  // and does nothing, so its lack of lines is what tells.
  DeviceOutcome SetBreak(bool on) override {
    if (noModemLines_) {
      TellNoModemLines();
      return {};
    }
    if ((on ? calls_.StartBreak(fd_.get()) : calls_.StopBreak(fd_.get())) == 0) return {};
    if (!MeansNotSupported(errno)) return Failure(errno);
    TellNoModemLines();
    return {};
  }

  InputChangeReport InputChanges() const override {
    if (noModemLines_) return InputChangeReport::kNeverChange;
    return lineWatchWorks_.load() ? InputChangeReport::kWakesWait : InputChangeReport::kPolled;
  }

  bool WaitReadable(std::chrono::milliseconds timeout) override {
    return readWait_.Wait(fd_.get(), WaitFor::kReadable, timeout);
  }

  void InterruptWait() override { readWait_.Interrupt(); }

  void CancelWait() override {
    readWait_.Cancel();
    AbandonWrites();
  }

  // A wait of its own, so that waits for room end while waits for input go on.
  void AbandonWrites() override { writeWait_.Cancel(); }

 private:
  static DeviceOutcome Failure(int error) { return {StatusFromErrno(error), SystemText(error)}; }
  // Some terminals refuse settings outright (EINVAL), others take what they
  // can and keep quiet: the user is told the same either way.
  static DeviceOutcome Refusal() { return {DeviceStatus::kRefused, "the device refuses these line settings"}; }

  // False when the time is up or the writes were abandoned.
  bool WaitWritable(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 && writeWait_.Wait(fd_.get(), WaitFor::kWritable, left);
  }

  // The watch's thread: each change of an input line ends the reader's wait,
  // so that the reader looks at the lines at once. A driver that cannot tell
  // changes leaves the lines to be polled; one that hung up ends the watch.
  void WatchInputLines() {
    constexpr int kInputLines = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG;
    while (!lineWatchEnding_.load()) {
      if (calls_.WaitForLineChange(fd_.get(), kInputLines) == 0) {
        readWait_.Interrupt();
      } else if (errno != EINTR) {
        lineWatchWorks_ = false;
        readWait_.Interrupt();
        break;
      }
    }
    lineWatchEnded_ = true;
  }

  // A signal that comes just before the watch goes to sleep is missed, so
  // it is sent again until the watch has ended.
  void EndLineWatch() {
    if (!lineWatch_.joinable()) return;
    lineWatchEnding_ = true;
    while (!lineWatchEnded_.load()) {
      calls_.EndLineWait(lineWatch_);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    lineWatch_.join();
  }

  bool ReadModemLines(int& lines) {
    if (noModemLines_) return false;
    if (calls_.GetModemLines(fd_.get(), lines) == 0) return true;
    if (MeansNotSupported(errno)) noModemLines_ = true;
    return false;
  }

  DeviceOutcome DriveLine(int line, bool on) {
    if (noModemLines_) return {};
    if ((on ? calls_.RaiseModemLines(fd_.get(), line) : calls_.DropModemLines(fd_.get(), line)) == 0) return {};
    if (!MeansNotSupported(errno)) return Failure(errno);
    noModemLines_ = true;
    return {};
  }

  void TellNoModemLines() {
    noModemLines_ = true;
    if (std::exchange(noModemLinesTold_, true)) return;
    notice_ = kNoModemLinesNotice;
  }

  // What the driver's counters say: line errors are framing, parity, overrun
  // and break conditions; breaks also on their own.
  struct LineCounts {
    std::uint64_t errors = 0;
    std::uint64_t breaks = 0;
  };

  // Reads the driver's counters into counts_; false when it keeps none.
  bool ReadCounters() {
    if (noErrorCounters_) return false;
    serial_icounter_struct counters{};
    if (calls_.GetCounters(fd_.get(), counters) != 0) {
      if (MeansNotSupported(errno)) noErrorCounters_ = true;
      return false;
    }
    const auto count = [](int value) { return static_cast<std::uint64_t>(value); };
    counts_ = LineCounts{count(counters.frame) + count(counters.parity) + count(counters.overrun) +
                             count(counters.brk) + count(counters.buf_overrun),
                         count(counters.brk)};
    return true;
  }

  TerminalCalls& calls_;
  const UniqueFd fd_;
  const termios found_;
  InterruptibleWait readWait_;   // ended by InterruptWait and CancelWait
  InterruptibleWait writeWait_;  // ended by AbandonWrites
  bool noModemLines_ = false;
  bool noModemLinesTold_ = false;
  std::string notice_;  // for the next CheckQueue
  bool noErrorCounters_ = false;
  std::optional<LineCounts> counts_;
  std::atomic<bool> lineWatchWorks_{true};
  std::atomic<bool> lineWatchEnding_{false};
  std::atomic<bool> lineWatchEnded_{false};
  std::thread lineWatch_;  // WatchInputLines, while the device has modem lines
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
  return OpenSerialDeviceWith(SystemTerminalCalls(), name);
}

OpenedDevice OpenSerialDeviceWith(TerminalCalls& calls, std::string_view name) {
  const std::string path = DevicePathForPortName(name);
  if (path.empty()) {
    OpenedDevice failure;
    failure.status = DeviceStatus::kNotFound;
    failure.reason = "no port name given";
    return failure;
  }
  UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return OpenFailure(errno, path);
  termios found{};
  if (tcgetattr(fd.get(), &found) != 0) return OpenFailure(errno, path);
  // Two locks, because each stops what the other lets through: TIOCEXCL makes
  // the kernel refuse every further open of the terminal, except by a
  // privileged process; the lock on the file is refused to anyone, root too,
  // who asks for it, as this program and other careful ones do.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return OpenFailure(errno == EWOULDBLOCK ? EBUSY : errno, path);
  if (ioctl(fd.get(), TIOCEXCL) != 0) return OpenFailure(errno, path);
  termios settings = found;
  MakeRaw(settings);
  if (tcsetattr(fd.get(), TCSANOW, &settings) != 0) return OpenFailure(errno, path);
  tcflush(fd.get(), TCIOFLUSH);
  std::optional<InterruptibleWait> readWait = InterruptibleWait::Create();
  if (!readWait) return OpenFailure(errno, path);
  std::optional<InterruptibleWait> writeWait = InterruptibleWait::Create();
  if (!writeWait) return OpenFailure(errno, path);
  OpenedDevice opened;
  opened.device =
      std::make_unique<PosixSerialDevice>(calls, std::move(fd), found, std::move(*readWait), std::move(*writeWait));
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
