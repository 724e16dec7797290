// What the serial port needs of the operating system, as one small interface:
// open a device by name, configure it, read what is waiting, write with a
// time-out, the modem lines, the line errors and the end of a device that
// goes away. Each platform implements it in its own file, chosen by the
// build; the loopback plug and test fakes implement it too.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/device_status.h"
#include "port/dcb.h"

namespace trelvani {

// How long a write may wait for the device to take its bytes: 100 ms a byte
// (a byte at 110 baud takes about 91 ms) and 1000 ms for a peer that holds
// the line back for a moment.
inline constexpr std::chrono::milliseconds kWriteTimePerByte{100};
inline constexpr std::chrono::milliseconds kWriteTimeBase{1000};
constexpr std::chrono::milliseconds WriteTimeLimit(std::size_t byteCount) {
  return kWriteTimePerByte * static_cast<std::chrono::milliseconds::rep>(byteCount) + kWriteTimeBase;
}

// The outcome of configuring a device or driving a modem line: kOk, or the
// status and the reason to show the user.
struct DeviceOutcome {
  DeviceStatus status = DeviceStatus::kOk;
  std::string reason;
};

// The result of one read: how many bytes were stored, and kOk or kGone (or
// kFailed); a read that finds nothing waiting is kOk with a count of 0.
struct DeviceRead {
  std::size_t count = 0;
  DeviceStatus status = DeviceStatus::kOk;
  std::string reason;  // the system's text when the status is not kOk
};

// The result of one write: how many bytes the device took, in order from the
// first, and kOk when that is all of them.
struct DeviceWrite {
  std::size_t count = 0;
  DeviceStatus status = DeviceStatus::kOk;
};

// What the driver holds for us: how many received bytes wait, and whether
// line errors (framing, parity, overrun, break) happened since the last look.
struct DeviceQueue {
  std::size_t waiting = 0;
  bool newLineErrors = false;
  DeviceStatus status = DeviceStatus::kOk;
  std::string reason;  // the system's text when the status is not kOk
  // Something the user should be told once, though the port goes on (a port
  // server that did not confirm a setting, a device that has no DTR);
  // usually empty.
  std::string notice;
  // A BREAK arrived since the last look (on most devices also a line error).
  bool breakReceived = false;
};

// The levels of the modem input lines; all off on a device without them.
struct ModemInputs {
  bool cts = false;
  bool dsr = false;
  bool dcd = false;
  bool ri = false;
  bool operator==(const ModemInputs&) const = default;
};

// How a device's reader learns that the input lines changed.
enum class InputChangeReport {
  kPolled,      // it cannot tell: a script waiting for a line has the lines read every millisecond
  kWakesWait,   // WaitReadable ends at a change (the kernel, the port server or the plug tells)
  kNeverChange  // the device has no input lines (a pseudo-terminal): they stay off
};

// What a device tells once, as its notice, when DTR or a break is asked of
// it and it has no modem lines.
inline constexpr std::string_view kNoModemLinesNotice = "the device has no modem lines: DTR and BREAK have no effect";

// One open device. The device is closed when the object is destroyed.
//
// Threads: the owner serialises every operation except WaitReadable,
// CancelWait, InterruptWait and AbandonWrites, which may run on another
// thread at the same time as any of the others (a worker waits while the
// user-interface thread writes or closes; a stop ends a write in progress).
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Applies line settings the caller has checked with IsAcceptedDcb. A device
  // that refuses them returns kRefused (or another failure) with the reason
  // (the setting it would not take, the port server's answer) and keeps the
  // settings it had.
  virtual DeviceOutcome Configure(const Dcb& dcb) = 0;

  // The received bytes waiting and whether new line errors were seen. Never
  // blocks. kGone when the device has hung up.
  virtual DeviceQueue CheckQueue() = 0;

  // Reads what is waiting into `buffer`, at most its size. Never blocks: with
  // nothing waiting it returns a count of 0 and kOk. kGone when the device has
  // hung up.
  virtual DeviceRead Read(std::span<std::uint8_t> buffer) = 0;

  // Writes every byte, waiting at most WriteTimeLimit for the device to take
  // them. The count says how many went out: all of them with kOk; with
  // kTimedOut (the time ran out), kAbandoned (AbandonWrites) or kGone (the
  // device has hung up) the bytes after the count did not.
  virtual DeviceWrite Write(std::span<const std::uint8_t> bytes) = 0;

  // The levels of CTS, DSR, DCD and RI; all off on a device without modem lines.
  virtual ModemInputs ReadInputs() = 0;
  // Raises or drops RTS. A device without modem lines ignores it and returns
  // kOk; a failure comes with the reason.
  virtual DeviceOutcome SetRts(bool on) = 0;
  // Raises or drops DTR. A device without modem lines ignores it, returns
  // kOk and says so once as the notice of the next CheckQueue; a failure
  // comes with the reason.
  virtual DeviceOutcome SetDtr(bool on) = 0;
  // Holds the transmit line in the break state while `on`; the caller times
  // the break. A device that cannot send one ignores it, returns kOk and says
  // so once as SetDtr does.
  virtual DeviceOutcome SetBreak(bool on) = 0;
  // How changes of the input lines reach the reader. The owner's thread. A
  // device that cannot tell is kPolled, the default.
  virtual InputChangeReport InputChanges() const { return InputChangeReport::kPolled; }

  // Waits at most `timeout` until a read has something to report (bytes, a
  // hang-up or an error) or CancelWait is called. Returns true when something
  // is there to read. Any thread.
  virtual bool WaitReadable(std::chrono::milliseconds timeout) = 0;
  // Ends a wait and a write at once, and every later one: the device is about
  // to close. Any thread.
  virtual void CancelWait() = 0;
  // Ends the wait in progress, or the next one if none is, once: the worker
  // has other work. Any thread.
  virtual void InterruptWait() = 0;
  // Ends the write in progress at once, and every later one, with
  // kAbandoned: a device that takes no more bytes (its reader stopped, or
  // it sent XOFF) must not hold up a stop. Reads go on. Any thread.
  virtual void AbandonWrites() = 0;
};

// The result of opening a device: the device, or the status and the system's
// reason why it could not be opened.
struct OpenedDevice {
  std::unique_ptr<SerialDevice> device;
  DeviceStatus status = DeviceStatus::kOk;
  std::string reason;
};

// Opens the platform's serial device for a port name as the user gives it
// (the platform file says how names map to devices): exclusively, so that two
// programs never read the same port, and raw, so every byte passes unchanged.
// The device has no line settings of ours yet; configure it next.
OpenedDevice OpenSerialDevice(std::string_view name);

// True when the device a port name stands for may be there to open: a cheap
// look that spares a port watched for its return an open attempt while its
// name leads nowhere. Where the system offers no such look it is true, and
// the open attempt tells.
bool SerialDeviceMayBePresent(std::string_view name);

}  // namespace trelvani
