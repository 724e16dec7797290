/*
 * Tests the Linux serial device: how port names become paths, how settings become termios flags,
 * and how an open device reads, writes, waits and closes. Most of it runs on a pseudo-terminal,
 * where the test plays the far end through the master while the device holds the slave. A
 * pseudo-terminal has no modem lines, breaks or error counters, so FakeTerminalCalls supplies
 * those for the SerialPosixModemLines tests. The waiting and writing tests use a second thread,
 * because the call under test blocks until the other side acts.
 */
#include "port/serial_linux.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "port/serial_device.h"
#include "support/pseudo_terminal.h"
#include "support/temp_folder.h"

namespace trelvani {
namespace {

using std::chrono::milliseconds;
using testing::AllByteValues;
using testing::PseudoTerminal;

// COM numbers count from 1 and ttyS numbers from 0, so COM10 is ttyS9. Only COM in either case
// followed by a usable number is translated; zero, a leading zero, trailing letters or a number
// too large fall through to the plain /dev/ prefix. An absolute path and the empty name stay as
// they are.
TEST(SerialPosixNames, PortNamesMapToDeviceFiles) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"/dev/pts/3", "/dev/pts/3"},
      {"COM1", "/dev/ttyS0"},
      {"COM10", "/dev/ttyS9"},
      {"com3", "/dev/ttyS2"},
      {"COM0", "/dev/COM0"},
      {"COM01", "/dev/COM01"},
      {"COM", "/dev/COM"},
      {"COM1x", "/dev/COM1x"},
      {"COM99999999999", "/dev/COM99999999999"},
      {"ttyUSB0", "/dev/ttyUSB0"},
      {"serial/by-id/usb-FTDI-if00", "/dev/serial/by-id/usb-FTDI-if00"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DevicePathForPortName(c.name), c.path) << c.name;
}

TEST(SerialPosixNames, OpenFailureReasonsKeepTheSystemTextAndSayWhatToDo) {
  // Full equality here: a missing device gets the path and the system text with no advice added.
  EXPECT_EQ(OpenFailureReason(ENOENT, "/dev/ttyUSB7"), "/dev/ttyUSB7: " + std::string(std::strerror(ENOENT)));
  EXPECT_NE(OpenFailureReason(EBUSY, "/dev/ttyS0").find("another program has the port open"), std::string::npos);

  // The group named is the one that owns the device file, when its members may use it.
  const testing::TempFolder folder("trelvani-permission");
  const std::filesystem::path device = folder.Path() / "probe";
  std::ofstream(device).put('x');
  struct stat status {};
  ASSERT_EQ(stat(device.c_str(), &status), 0);
  const group* owner = getgrgid(status.st_gid);
  // getgrgid gives null when the group id has no entry in the group database; the name is needed
  // below, so the test stops here.
  ASSERT_NE(owner, nullptr);
  // Copied at once, because getgrgid returns static storage that a later group lookup in the same
  // process may overwrite.
  const std::string ownerGroup = owner->gr_name;
  ASSERT_EQ(chmod(device.c_str(), 0660), 0);
  // The function receives only the error number and the path, so it has to look up the mode and
  // group of the file itself. That is why a real file is used and its mode changed between the two
  // calls: 0660 lets the group in, 0600 does not.
  const std::string groupMayUseIt = OpenFailureReason(EACCES, device.string());
  ASSERT_EQ(chmod(device.c_str(), 0600), 0);
  const std::string ownerOnly = OpenFailureReason(EACCES, device.string());
  // rfind with position 0 can match only at the start, so this checks that the message begins with
  // the path and the system text.
  EXPECT_EQ(groupMayUseIt.rfind(device.string() + ": " + std::strerror(EACCES), 0), 0u) << groupMayUseIt;
  EXPECT_NE(groupMayUseIt.find("グループ \"" + ownerGroup + "\" に加えてログインし直す"), std::string::npos)
      << groupMayUseIt;
  EXPECT_NE(groupMayUseIt.find("sudo usermod -aG " + ownerGroup + " $USER"), std::string::npos) << groupMayUseIt;
  EXPECT_NE(ownerOnly.find("所有者しか使えない"), std::string::npos) << ownerOnly;
  // With mode 0600, joining the group would not help, so the command must not be suggested.
  EXPECT_EQ(ownerOnly.find("usermod"), std::string::npos) << ownerOnly;
}

TEST(SerialPosixNames, WhatIsNotATerminalCannotBeOpened) {
  const OpenedDevice missing = OpenSerialDevice("/dev/trelvani-no-such-port");
  EXPECT_EQ(missing.device, nullptr);
  EXPECT_EQ(missing.status, DeviceStatus::kNotFound);

  // /dev/null exists and opens without error, but it is not a terminal, so the refusal has to come
  // from a check made after the open.
  const OpenedDevice file = OpenSerialDevice("/dev/null");
  EXPECT_EQ(file.device, nullptr);
  EXPECT_EQ(file.status, DeviceStatus::kNotSerial);
  EXPECT_NE(file.reason.find("not a serial port"), std::string::npos) << file.reason;

  EXPECT_EQ(OpenSerialDevice("").status, DeviceStatus::kNotFound);
}

// One row of settings and the termios bits they must produce. The two flag columns list the
// complete expected value within the masks named beside them, so a bit left out of a row is
// required to be clear.
struct LineSettingsCase {
  const char* what;
  std::uint8_t byteSize;
  std::uint8_t parity;
  std::uint8_t stopBits;
  FlowControl flow;
  tcflag_t cflag;  // of CSIZE, PARENB, PARODD, CMSPAR, CSTOPB, CRTSCTS
  tcflag_t iflag;  // of IXON, IXOFF
};

TEST(SerialPosixSettings, LineSettingsMapToTerminalFlags) {
  const LineSettingsCase cases[] = {
      {"8N1", 8, kNoParity, kOneStopBit, FlowControl::kNone, CS8, 0},
      {"7E1", 7, kEvenParity, kOneStopBit, FlowControl::kNone, CS7 | PARENB, 0},
      {"7O2", 7, kOddParity, kTwoStopBits, FlowControl::kNone, CS7 | PARENB | PARODD | CSTOPB, 0},
      {"8M1", 8, kMarkParity, kOneStopBit, FlowControl::kNone, CS8 | PARENB | CMSPAR | PARODD, 0},
      {"8S1", 8, kSpaceParity, kOneStopBit, FlowControl::kNone, CS8 | PARENB | CMSPAR, 0},
      {"6N2", 6, kNoParity, kTwoStopBits, FlowControl::kNone, CS6 | CSTOPB, 0},
      {"5N1.5", 5, kNoParity, kOneAndHalfStopBits, FlowControl::kNone, CS5 | CSTOPB, 0},
      {"RTS/CTS", 8, kNoParity, kOneStopBit, FlowControl::kRtsCts, CS8 | CRTSCTS, 0},
      {"XON/XOFF", 8, kNoParity, kOneStopBit, FlowControl::kXonXoff, CS8, IXON | IXOFF},
  };
  // The comparison is limited to the bits that the settings decide; ApplyLineSettings may set
  // others without failing the test.
  constexpr tcflag_t kLineFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  for (const LineSettingsCase& c : cases) {
    Dcb dcb = WithFlowControl(DefaultDcb(), c.flow);
    dcb.ByteSize = c.byteSize;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stopBits;
    termios settings{};
    // Start from the opposite of what is wanted, so every flag must be set or cleared.
    settings.c_cflag = kLineFlags ^ c.cflag;
    // XOR with the mask flips each tested bit. A row that expects 0 starts with both IXON and
    // IXOFF on, and the XON/XOFF row starts with both off. In c_cflag, CS8 fills the whole CSIZE
    // field, so its opposite is CS5.
    settings.c_iflag = (IXON | IXOFF) ^ c.iflag;
    ApplyLineSettings(settings, dcb);
    EXPECT_EQ(settings.c_cflag & kLineFlags, c.cflag) << c.what;
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), c.iflag) << c.what;
    // The start and stop characters come from the record even when flow control is off, so these
    // hold for every row.
    EXPECT_EQ(settings.c_cc[VSTART], 0x11) << c.what;
    EXPECT_EQ(settings.c_cc[VSTOP], 0x13) << c.what;
  }
}

// A device opened on the slave of a pseudo-terminal, with the default settings.
class SerialPosixDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenedDevice opened = OpenSerialDevice(terminal.path());
    ASSERT_NE(opened.device, nullptr) << opened.reason;
    device = std::move(opened.device);
    ASSERT_EQ(device->Configure(DefaultDcb()).status, DeviceStatus::kOk);
  }

  // Reads from the device until `count` bytes came or a wait of a few seconds found nothing.
  std::string ReadFromDevice(std::size_t count) {
    std::string received;
    std::uint8_t buffer[1024];
    // A single read may bring only part of what was sent, so pieces are added up until there are
    // enough. The result can be longer than count, because a read takes whatever fits the buffer;
    // callers compare the whole string and would notice extra bytes.
    while (received.size() < count && device->WaitReadable(std::chrono::seconds(5))) {
      const DeviceRead read = device->Read(buffer);
      EXPECT_EQ(read.status, DeviceStatus::kOk) << read.reason;
      // EXPECT_EQ records a failure but does not leave the function, so without this break a
      // device that keeps failing could keep the loop going.
      if (read.status != DeviceStatus::kOk) break;
      received.append(reinterpret_cast<const char*>(buffer), read.count);
    }
    return received;
  }

  // Members are destroyed in reverse order, so the device closes while the terminal is still
  // there. Keep the terminal declared first.
  PseudoTerminal terminal;
  std::unique_ptr<SerialDevice> device;
};

TEST_F(SerialPosixDevice, EveryByteValuePassesUnchangedBothWaysWithoutEcho) {
  // The line ends matter as much as the byte values: with ICRNL on, a CR would arrive as LF, and
  // with OPOST and ONLCR on, an LF would leave as CR LF.
  const std::string bytes = "line\r\n" + AllByteValues() + "\r\n";
  terminal.Send(bytes);
  EXPECT_EQ(ReadFromDevice(bytes.size()), bytes);
  // This must come before the write below, after which input at the master is expected and no
  // longer means an echo.
  EXPECT_FALSE(terminal.DeviceHasInput()) << "the terminal echoed what it received";

  const std::span<const std::uint8_t> out(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(device->Write(out).status, DeviceStatus::kOk);
  EXPECT_EQ(terminal.Receive(bytes.size()), bytes);

  const termios settings = terminal.SlaveSettings();
  EXPECT_EQ(settings.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(settings.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
}

TEST_F(SerialPosixDevice, ReadsReturnAtOnceAndCheckQueueCountsWhatWaits) {
  std::uint8_t buffer[16];
  const DeviceRead nothing = device->Read(buffer);
  EXPECT_EQ(nothing.count, 0u);
  EXPECT_EQ(nothing.status, DeviceStatus::kOk);
  // A wait of zero only polls, so with nothing sent it reports false without sleeping.
  EXPECT_FALSE(device->WaitReadable(milliseconds(0)));

  terminal.Send("12345");
  ASSERT_TRUE(device->WaitReadable(std::chrono::seconds(5)));
  // The terminal may still be moving bytes into its buffer; look again (for
  // a few seconds at most) until all five are there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  DeviceQueue queue = device->CheckQueue();
  while (queue.waiting < 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    queue = device->CheckQueue();
  }
  // CheckQueue counts without consuming: the five bytes are still there for the read that follows.
  EXPECT_EQ(queue.waiting, 5u);
  EXPECT_FALSE(queue.newLineErrors) << "a pseudo-terminal keeps no error counters";
  EXPECT_EQ(ReadFromDevice(5), "12345");
}

TEST_F(SerialPosixDevice, SettingsReachTheTerminal) {
  // Every value set here differs from the default that SetUp applied, so a setting that failed to
  // reach the terminal cannot pass by chance.
  Dcb dcb = WithFlowControl(DefaultDcb(), FlowControl::kXonXoff);
  dcb.BaudRate = 115200;
  dcb.StopBits = kTwoStopBits;
  dcb.XonChar = 0x21;
  dcb.XoffChar = 0x22;
  ASSERT_EQ(device->Configure(dcb).status, DeviceStatus::kOk);
  termios settings = terminal.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B115200);
  EXPECT_EQ(cfgetispeed(&settings), B115200);
  EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), IXON | IXOFF);
  EXPECT_EQ(settings.c_cc[VSTART], 0x21);
  EXPECT_EQ(settings.c_cc[VSTOP], 0x22);
  EXPECT_NE(settings.c_cflag & (CLOCAL | CREAD), 0u);

  // Starts again from the default record, so besides adding RTS/CTS this call has to clear the
  // second stop bit and the XON/XOFF flags and bring the rate back to 9600.
  ASSERT_EQ(device->Configure(WithFlowControl(DefaultDcb(), FlowControl::kRtsCts)).status, DeviceStatus::kOk);
  settings = terminal.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B9600);
  EXPECT_EQ(settings.c_cflag & (CSTOPB | CRTSCTS), static_cast<tcflag_t>(CRTSCTS));
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0u);
}

TEST_F(SerialPosixDevice, RatesWithoutASpeedCodeGoThroughTheExactRate) {
  // BOTHER: the speed field says "other", and the exact rate is kept beside it.
  constexpr speed_t kOtherRate = 0010000;
  // None of these has a B constant in termios, so a lookup of speed codes alone could not set
  // them.
  for (std::uint32_t rate : {14400u, 250000u, 31250u}) {
    Dcb dcb = DefaultDcb();
    dcb.BaudRate = rate;
    const DeviceStatus status = device->Configure(dcb).status;
    // GTEST_SKIP returns from the test, so on such a kernel the later rates and the return to 9600
    // are not checked.
    if (status == DeviceStatus::kRefused) GTEST_SKIP() << "this kernel refuses BOTHER rates on a pseudo-terminal";
    ASSERT_EQ(status, DeviceStatus::kOk) << rate;
    const termios settings = terminal.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&settings), kOtherRate) << rate;
  }
  // A rate with a speed code afterwards replaces the exact rate again.
  ASSERT_EQ(device->Configure(DefaultDcb()).status, DeviceStatus::kOk);
  const termios settings = terminal.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B9600);
}

TEST_F(SerialPosixDevice, TheTerminalIsHeldExclusively) {
  // The exclusive mark does not stop a privileged process, so the device's own lock is what makes
  // this second open report busy whoever runs the test.
  const OpenedDevice second = OpenSerialDevice(terminal.path());
  EXPECT_EQ(second.device, nullptr);
  EXPECT_EQ(second.status, DeviceStatus::kBusy);
  EXPECT_NE(second.reason.find("another program has the port open"), std::string::npos) << second.reason;

  // Beyond our own lock, the kernel refuses other programs: a plain open fails
  // with EBUSY, unless the test runs privileged, which the kernel lets through;
  // then the terminal at least carries the exclusive mark.
  const int other = open(terminal.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (other < 0) {
    EXPECT_EQ(errno, EBUSY);
  } else {
    int exclusive = 0;
    EXPECT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    close(other);
  }

  device.reset();
  // Starts at 1, so the check for 0 passes only if the ioctl really wrote the answer.
  int exclusive = 1;
  EXPECT_EQ(ioctl(terminal.slave(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0) << "closing lifts the exclusive mark";
  EXPECT_NE(OpenSerialDevice(terminal.path()).device, nullptr);
}

TEST(SerialPosixClose, TheTerminalGetsBackTheSettingsTheOpenFound) {
  PseudoTerminal terminal;
  termios before = terminal.SlaveSettings();
  // Line mode, echo, CR translation and 4800 baud all differ from what the device sets, so a close
  // that restored nothing would leave visible differences.
  before.c_lflag |= ICANON | ECHO;
  before.c_iflag |= ICRNL;
  cfsetospeed(&before, B4800);
  cfsetispeed(&before, B4800);
  ASSERT_EQ(tcsetattr(terminal.slave(), TCSANOW, &before), 0);

  OpenedDevice opened = OpenSerialDevice(terminal.path());
  ASSERT_NE(opened.device, nullptr) << opened.reason;
  ASSERT_EQ(opened.device->Configure(DefaultDcb()).status, DeviceStatus::kOk);
  ASSERT_EQ(terminal.SlaveSettings().c_lflag & ICANON, 0u) << "open made the terminal raw";

  // Destroying the device closes it, and that is when the settings found at open are put back.
  opened.device.reset();
  const termios after = terminal.SlaveSettings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(cfgetospeed(&after), B4800);
}

TEST_F(SerialPosixDevice, WithoutModemLinesCtsIsOffAndRtsIsIgnored) {
  EXPECT_FALSE(device->ReadInputs().cts);
  EXPECT_EQ(device->SetRts(true).status, DeviceStatus::kOk);
  EXPECT_FALSE(device->ReadInputs().cts);
  EXPECT_EQ(device->SetRts(false).status, DeviceStatus::kOk);
  terminal.Send("x");
  EXPECT_EQ(ReadFromDevice(1), "x");
}

TEST_F(SerialPosixDevice, DtrAndBreakOnAPseudoTerminalAreToldOnceAndChangeNothing) {
  EXPECT_EQ(device->SetDtr(true).status, DeviceStatus::kOk);
  EXPECT_EQ(device->SetBreak(true).status, DeviceStatus::kOk);
  EXPECT_EQ(device->SetBreak(false).status, DeviceStatus::kOk);
  // CheckQueue hands over the notice and clears it. The three calls above leave one notice between
  // them, and the SetDtr(false) below does not bring it back, so the second check is empty.
  const DeviceQueue queue = device->CheckQueue();
  EXPECT_EQ(queue.notice, kNoModemLinesNotice);
  EXPECT_FALSE(queue.breakReceived);
  EXPECT_EQ(device->SetDtr(false).status, DeviceStatus::kOk);
  EXPECT_EQ(device->CheckQueue().notice, "");
  EXPECT_EQ(device->ReadInputs(), ModemInputs{});
  EXPECT_EQ(device->InputChanges(), InputChangeReport::kNeverChange);
  terminal.Send("x");
  EXPECT_EQ(ReadFromDevice(1), "x");
}

// Plays the modem lines, breaks and counters of a serial driver for a device
// opened on a pseudo-terminal, and records what the device asks of them.
class FakeTerminalCalls final : public TerminalCalls {
 public:
  int lines = 0;          // what TIOCMGET reports
  int failure = 0;        // errno for every request from now on; 0: they succeed
  int breaksCounted = 0;  // the driver's break counter
  // Holds the raise, drop and break requests in the order made, including those that fail. Reading
  // the lines or the counters is not recorded.
  std::vector<std::string> requests;

  int GetModemLines(int, int& out) override {
    out = lines;
    return Result();
  }
  int RaiseModemLines(int, int bits) override { return Record("raise " + LineName(bits)); }
  int DropModemLines(int, int bits) override { return Record("drop " + LineName(bits)); }
  int StartBreak(int) override { return Record("break on"); }
  int StopBreak(int) override { return Record("break off"); }
  int GetCounters(int, serial_icounter_struct& counters) override {
    // The other error counters stay at zero, so a break is the only line error this driver can
    // report.
    counters = {};
    counters.brk = breaksCounted;
    return Result();
  }
  // The watch sleeps until the test changes a line or the device ends it.
  int WaitForLineChange(int, int) override {
    std::unique_lock lock(watchMutex_);
    // The condition compares counters instead of relying on the notification, so a change made
    // before the watch goes to sleep is not lost. Several changes before one wake-up count as one:
    // with changes_ at 2 and changesSeen_ at 0, the call returns once and the next one sleeps.
    watchChanged_.wait(lock, [&] { return changes_ != changesSeen_ || ended_; });
    if (changes_ != changesSeen_) {
      changesSeen_ = changes_;
      return 0;
    }
    // Each request to end is used up by one wait. A pending change is reported first and leaves
    // ended_ set, so the next call returns at once with EINTR, as an interrupted ioctl does.
    ended_ = false;
    errno = EINTR;
    return -1;
  }
  void EndLineWait(std::thread&) override {
    std::lock_guard lock(watchMutex_);
    ended_ = true;
    watchChanged_.notify_all();
  }
  // An input line changes: the driver wakes the watch.
  void ChangeInputLines(int newLines) {
    lines = newLines;
    std::lock_guard lock(watchMutex_);
    ++changes_;
    watchChanged_.notify_all();
  }

 private:
  static std::string LineName(int bits) {
    // Compares the whole mask, so a request that moved both lines together would be recorded as a
    // number and fail the comparison with a single name.
    if (bits == TIOCM_DTR) return "DTR";
    if (bits == TIOCM_RTS) return "RTS";
    return std::to_string(bits);
  }
  int Record(const std::string& request) {
    // Recorded before the outcome is decided, so a refused request still shows that the device
    // asked.
    requests.push_back(request);
    return Result();
  }
  int Result() const {
    if (failure == 0) return 0;
    // Follows the ioctl convention: -1, with the reason in errno.
    errno = failure;
    return -1;
  }
  std::mutex watchMutex_;
  std::condition_variable watchChanged_;
  int changes_ = 0;
  int changesSeen_ = 0;  // by the watch
  bool ended_ = false;
};

class SerialPosixModemLines : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenedDevice opened = OpenSerialDeviceWith(calls, terminal.path());
    ASSERT_NE(opened.device, nullptr) << opened.reason;
    device = std::move(opened.device);
  }

  PseudoTerminal terminal;
  // Declared before the device, so it is destroyed after it; the device calls into this object
  // while it closes to end the line watch.
  FakeTerminalCalls calls;
  std::unique_ptr<SerialDevice> device;
};

TEST_F(SerialPosixModemLines, LinesAreDrivenAndReadThroughTheirRequests) {
  struct Drive {
    // A pointer to the member function lets one loop drive all three setters.
    DeviceOutcome (SerialDevice::*call)(bool);
    bool on;
    const char* request;
  };
  const Drive drives[] = {
      {&SerialDevice::SetDtr, true, "raise DTR"},  {&SerialDevice::SetDtr, false, "drop DTR"},
      {&SerialDevice::SetRts, true, "raise RTS"},  {&SerialDevice::SetRts, false, "drop RTS"},
      {&SerialDevice::SetBreak, true, "break on"}, {&SerialDevice::SetBreak, false, "break off"},
  };
  for (const Drive& drive : drives) {
    calls.requests.clear();
    EXPECT_EQ(((*device).*drive.call)(drive.on).status, DeviceStatus::kOk);
    // Compares the whole list, so each call must make exactly one request and touch no other line.
    EXPECT_EQ(calls.requests, std::vector<std::string>{drive.request});
  }
  struct Read {
    int lines;
    ModemInputs inputs;
  };
  const Read reads[] = {
      {0, {}},
      {TIOCM_DTR | TIOCM_RTS, {}},
      {TIOCM_CTS, {.cts = true}},
      {TIOCM_DSR, {.dsr = true}},
      {TIOCM_CAR, {.dcd = true}},
      {TIOCM_RNG, {.ri = true}},
      {TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG, {.cts = true, .dsr = true, .dcd = true, .ri = true}},
  };
  for (const Read& read : reads) {
    calls.lines = read.lines;
    EXPECT_EQ(device->ReadInputs(), read.inputs) << read.lines;
  }
  EXPECT_EQ(device->CheckQueue().notice, "");
}

// The reader sleeps while nothing happens, and a change of an input line
// ends its wait so that it looks at once; closing ends the watch.
TEST_F(SerialPosixModemLines, AChangeOfAnInputLineEndsTheReadersWait) {
  EXPECT_EQ(device->InputChanges(), InputChangeReport::kWakesWait);
  // Every step differs from the one before it, and both directions occur: CTS rises beside a
  // steady DSR, then both fall as carrier rises, and the last step drops the ring line.
  for (const int lines : {TIOCM_DSR, TIOCM_DSR | TIOCM_CTS, TIOCM_CAR, TIOCM_RNG, 0}) {
    std::atomic<bool> waitEnded{false};
    std::thread reader([&] {
      device->WaitReadable(std::chrono::seconds(60));
      waitEnded = true;
    });
    calls.ChangeInputLines(lines);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!waitEnded && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    reader.join();
    EXPECT_TRUE(waitEnded) << "the wait went on after the lines became " << lines;
  }
  // Here the device calls EndLineWait and the fake's sleeping watch returns with EINTR.
  device.reset();  // ends the watch; a watch still asleep would hold this up for ever
}

TEST_F(SerialPosixModemLines, AReceivedBreakIsReportedOnceBesideTheLineError) {
  EXPECT_FALSE(device->CheckQueue().breakReceived);
  // The counter only ever grows, so a break shows as a difference from the last count seen. Going
  // from 0 to 1 is reported; the last check finds 1 again and reports nothing.
  calls.breaksCounted = 1;
  const DeviceQueue queue = device->CheckQueue();
  EXPECT_TRUE(queue.breakReceived);
  EXPECT_TRUE(queue.newLineErrors);
  EXPECT_FALSE(device->CheckQueue().breakReceived);
}

TEST_F(SerialPosixModemLines, ADriverThatFailsARequestIsToldApartFromOneWithoutLines) {
  // EIO means the device itself failed, so the setters report it as gone and leave no notice about
  // missing modem lines.
  calls.failure = EIO;
  EXPECT_EQ(device->SetDtr(true).status, DeviceStatus::kGone);
  EXPECT_EQ(device->SetBreak(true).status, DeviceStatus::kGone);
  EXPECT_EQ(device->CheckQueue().notice, "");

  calls.failure = EINVAL;  // what a driver without modem lines answers
  EXPECT_EQ(device->SetBreak(true).status, DeviceStatus::kOk);
  EXPECT_EQ(device->SetDtr(true).status, DeviceStatus::kOk);
  EXPECT_EQ(device->CheckQueue().notice, kNoModemLinesNotice);
  // The two refused requests above were recorded as well, so the list is emptied to show that the
  // next SetDtr no longer reaches the driver.
  calls.requests.clear();
  EXPECT_EQ(device->SetDtr(false).status, DeviceStatus::kOk);
  EXPECT_EQ(device->ReadInputs(), ModemInputs{});
  EXPECT_TRUE(calls.requests.empty()) << "not asked again";
  EXPECT_EQ(device->CheckQueue().notice, "");
}

TEST_F(SerialPosixDevice, WritesLargerThanTheTerminalBufferWaitForTheReader) {
  std::string bytes;
  // Steps of 7 modulo 256 make neighbouring bytes differ and run through all 256 values before
  // repeating, so a lost or swapped piece of the stream shows in the comparison.
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
  std::string received;
  // Write blocks once the terminal's buffer is full, so the master has to be read at the same
  // time. The string belongs to this thread until the join; only then may it be compared.
  std::thread reader([&] { received = terminal.Receive(bytes.size(), std::chrono::seconds(30)); });
  const std::span<const std::uint8_t> out(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(device->Write(out).status, DeviceStatus::kOk);
  reader.join();
  EXPECT_EQ(received, bytes);
}

TEST_F(SerialPosixDevice, SettingsTheTerminalDoesNotTakeAreRefusedAndTheOldOnesKept) {
  Dcb fast = DefaultDcb();
  fast.BaudRate = 115200;
  fast.StopBits = kTwoStopBits;
  ASSERT_EQ(device->Configure(fast).status, DeviceStatus::kOk);
  // A pseudo-terminal keeps 8 bits without parity and says nothing of it.
  Dcb sevenEven = fast;
  sevenEven.ByteSize = 7;
  sevenEven.Parity = kEvenParity;
  // tcsetattr reports success if it could make any of the changes, so its return value does not
  // reveal the dropped parity. The refusal depends on comparing what the terminal kept with what
  // was asked.
  EXPECT_EQ(device->Configure(sevenEven).status, DeviceStatus::kRefused);
  const termios settings = terminal.SlaveSettings();
  // The rate and stop bits are those of the earlier accepted record, not the defaults, which tells
  // keeping the old settings apart from resetting them.
  EXPECT_EQ(cfgetospeed(&settings), B115200);
  EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8 | CSTOPB));
}

TEST_F(SerialPosixDevice, AbandonedWritesEndAtOnceSayingHowManyBytesWentOut) {
  const std::string bytes(1 << 20, 'a');  // far more than the terminal holds, and nobody reads
  const std::span<const std::uint8_t> out(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::thread abandon([this] {
    // Gives Write time to fill the buffer first. Abandoning before it started would leave a count
    // of 0, while the test expects some bytes to have gone out.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    device->AbandonWrites();
  });
  const DeviceWrite written = device->Write(out);
  abandon.join();
  EXPECT_EQ(written.status, DeviceStatus::kAbandoned);
  EXPECT_GT(written.count, 0u);
  // The master asks for the full 1048576 bytes but gets only those that went out, so the reported
  // count must match exactly what arrived.
  EXPECT_EQ(terminal.Receive(bytes.size(), std::chrono::milliseconds(300)).size(), written.count);
  EXPECT_EQ(device->Write(out.first(1)).status, DeviceStatus::kAbandoned) << "and every later one";
  // Abandoning affects writing only; the reading side goes on working.
  terminal.Send("still read");
  EXPECT_EQ(ReadFromDevice(10), "still read");
}

TEST_F(SerialPosixDevice, AHangUpEndsTheWaitAndEveryReadSaysSo) {
  terminal.CloseMaster();
  // A hang-up counts as readable, so the wait returns true and the caller goes on to Read, which
  // is where it learns that the device is gone.
  EXPECT_TRUE(device->WaitReadable(std::chrono::seconds(5)));
  std::uint8_t buffer[16];
  const DeviceRead read = device->Read(buffer);
  EXPECT_EQ(read.status, DeviceStatus::kGone);
  EXPECT_FALSE(read.reason.empty());
  EXPECT_EQ(device->CheckQueue().status, DeviceStatus::kGone);
  const std::uint8_t byte = 'x';
  EXPECT_EQ(device->Write(std::span(&byte, 1)).status, DeviceStatus::kGone);
}

TEST_F(SerialPosixDevice, CancelWaitEndsAWaitAndEveryLaterOne) {
  std::thread waiter([&] { EXPECT_FALSE(device->WaitReadable(std::chrono::minutes(10))); });
  // Nothing makes the waiter reach its wait before this call, so the cancellation has to persist;
  // otherwise a late waiter would sleep for the full ten minutes.
  device->CancelWait();
  waiter.join();
  EXPECT_FALSE(device->WaitReadable(std::chrono::minutes(10)));
}

TEST_F(SerialPosixDevice, InterruptWaitEndsOneWaitOnly) {
  std::thread waiter([&] { EXPECT_FALSE(device->WaitReadable(std::chrono::minutes(10))); });
  // May also run before the waiter sleeps, so the interrupt is held until one wait has taken it.
  // If it were still pending afterwards, the last wait would return false despite the byte sent.
  device->InterruptWait();
  waiter.join();
  terminal.Send("x");
  EXPECT_TRUE(device->WaitReadable(std::chrono::minutes(10)));  // the interrupt was used up
}

}  // namespace
}  // namespace trelvani
