// The serial port on Windows: a COM device opened for overlapped I/O, held
// exclusively, always raw. The worker waits for data with a one-byte read
// left pending on the device, which ends when a byte arrives; the byte is
// kept for the next Read, and the rest is read as ClearCommError counts it.
// This never asks for more bytes than are waiting, so it needs no read
// time-outs, and behaves alike on drivers (and Wine) that lack those. Beside
// that read a WaitCommEvent for the input lines is left pending, so that a
// change of CTS, DSR, DCD or RI ends the wait too; on a driver that refuses
// it the lines are polled.
#include "port/serial_win32.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <utility>

#include "platform/event_win32.h"
#include "platform/system_error_win32.h"
#include "platform/wide_text_win32.h"

namespace trelvani {
namespace {

// ClearCommError's flags for bytes received wrongly, and a break.
constexpr DWORD kLineErrorFlags = CE_FRAME | CE_RXPARITY | CE_OVERRUN | CE_RXOVER | CE_BREAK;

// The WaitCommEvent events of the input lines.
constexpr DWORD kInputLineEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING;

// How long reading bytes that are already waiting may take: it finishes at
// once; the bound only keeps a misbehaving driver from holding the worker.
constexpr DWORD kQueuedReadLimitMs = 1000;

// A device without modem lines (a virtual port, Wine's pseudo-terminals)
// answers their requests with one of these.
bool MeansNotSupported(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED ||
         error == ERROR_INVALID_PARAMETER;
}

// How an overlapped operation ended: the bytes it moved, and the error, if any.
// What the driver held when the port was opened.
struct FoundSettings {
  DCB state{};
  COMMTIMEOUTS timeouts{};
};

struct IoOutcome {
  DWORD count = 0;
  DWORD error = ERROR_SUCCESS;
};

class Win32SerialDevice final : public SerialDevice {
 public:
  // `found` holds the driver's settings as the open found them, given back at
  // close; `linesTell` says whether the driver took the input lines' events.
  Win32SerialDevice(CommCalls& calls, HANDLE device, const FoundSettings& found, bool linesTell)
      : calls_(calls), device_(device), found_(found), lineEventsWork_(linesTell) {}
  Win32SerialDevice(const Win32SerialDevice&) = delete;
  Win32SerialDevice& operator=(const Win32SerialDevice&) = delete;
  ~Win32SerialDevice() override {
    CancelWait();
    // The system writes into the waiting read's byte, and the line wait's
    // events, until they have ended.
    std::lock_guard lock(mutex_);
    DWORD count = 0;
    if (readPending_) calls_.GetResult(device_, waitingRead_, count, TRUE);
    if (lineEventPending_) calls_.GetResult(device_, lineEventWait_, count, TRUE);
    // The driver keeps its settings for the next program to open the port:
    // it finds them as we found them.
    DCB state = found_.state;
    COMMTIMEOUTS timeouts = found_.timeouts;
    calls_.SetState(device_, state);
    calls_.SetTimeouts(device_, timeouts);
    calls_.Close(device_);
  }

  DeviceOutcome Configure(const Dcb& dcb) override {
    DCB previous{};
    previous.DCBlength = sizeof previous;
    if (!calls_.GetState(device_, previous)) return Failure(GetLastError());
    DCB state = previous;
    ApplyLineSettings(state, dcb);
    if (calls_.SetState(device_, state)) return {};
    const DWORD error = GetLastError();
    calls_.SetState(device_, previous);
    return Failure(error);
  }

  DeviceQueue CheckQueue() override {
    std::lock_guard lock(mutex_);
    DeviceQueue queue;
    HarvestWaitingRead();
    DWORD waiting = 0;
    if (const DWORD error = CountQueued(waiting); error != ERROR_SUCCESS) {
      queue.status = StatusFromWin32Error(error);
      queue.reason = SystemErrorText(error);
      return queue;
    }
    queue.waiting = waiting + (byteHeld_ ? 1 : 0);
    queue.newLineErrors = std::exchange(unreportedLineErrors_, false);
    queue.breakReceived = std::exchange(unreportedBreak_, false);
    queue.notice = std::exchange(notice_, "");
    return queue;
  }

  DeviceRead Read(std::span<std::uint8_t> buffer) override {
    std::lock_guard lock(mutex_);
    DeviceRead read;
    if (buffer.empty()) return read;
    HarvestWaitingRead();
    if (byteHeld_) {
      buffer[read.count++] = heldByte_;
      byteHeld_ = false;
    }
    // While the waiting read is pending, the next byte is its own.
    DWORD error = std::exchange(waitingReadError_, ERROR_SUCCESS);
    if (error == ERROR_SUCCESS && !readPending_) error = ReadQueued(buffer.subspan(read.count), read.count);
    if (error != ERROR_SUCCESS && !(error == ERROR_OPERATION_ABORTED && cancelled_)) {
      read.status = StatusFromWin32Error(error);
      read.reason = SystemErrorText(error);
    }
    return read;
  }

  DeviceWrite Write(std::span<const std::uint8_t> bytes) override {
    DeviceWrite result;
    if (bytes.empty()) return result;
    if (abandoned_) {
      result.status = DeviceStatus::kAbandoned;
      return result;
    }
    // The driver ends the write at its time-out (set at open); this bound, a
    // little later, is for drivers that do not.
    const auto bound = WriteTimeLimit(bytes.size()) + std::chrono::milliseconds(500);
    const DWORD limit = static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(bound.count(), INFINITE - 1));
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
    Event done;
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.get();
    const IoOutcome outcome =
        FinishIo(calls_.Write(device_, bytes.data(), size, overlapped), overlapped, limit, abandonedEvent_.get());
    result.count = outcome.count;
    if (outcome.error == ERROR_SUCCESS) {
      result.status = outcome.count == bytes.size() ? DeviceStatus::kOk : DeviceStatus::kTimedOut;
    } else if (outcome.error == ERROR_OPERATION_ABORTED) {
      result.status =
          cancelled_ ? DeviceStatus::kFailed : (abandoned_ ? DeviceStatus::kAbandoned : DeviceStatus::kTimedOut);
    } else {
      result.status = StatusFromWin32Error(outcome.error);
    }
    return result;
  }

  ModemInputs ReadInputs() override {
    if (noModemLines_) return {};
    DWORD lines = 0;
    if (calls_.GetModemStatus(device_, lines)) {
      return ModemInputs{.cts = (lines & MS_CTS_ON) != 0,
                         .dsr = (lines & MS_DSR_ON) != 0,
                         .dcd = (lines & MS_RLSD_ON) != 0,
                         .ri = (lines & MS_RING_ON) != 0};
    }
    if (MeansNotSupported(GetLastError())) noModemLines_ = true;
    return {};
  }

  // RTS has always been ignored quietly where there is none; DTR and a break say so.
  DeviceOutcome SetRts(bool on) override { return Escape(on ? SETRTS : CLRRTS); }
  DeviceOutcome SetDtr(bool on) override { return EscapeTellingLack(on ? SETDTR : CLRDTR); }
  DeviceOutcome SetBreak(bool on) override { return EscapeTellingLack(on ? SETBREAK : CLRBREAK); }

  InputChangeReport InputChanges() const override {
    if (noModemLines_) return InputChangeReport::kNeverChange;
    return lineEventsWork_.load() ? InputChangeReport::kWakesWait : InputChangeReport::kPolled;
  }

  // Ends early, returning false, when an input line changes.
  bool WaitReadable(std::chrono::milliseconds timeout) override {
    bool watchingLines = false;
    {
      std::lock_guard lock(mutex_);
      if (cancelled_) return false;
      if (HasSomethingToReport()) return true;
      if (!readPending_) {
        DWORD waiting = 0;
        if (CountQueued(waiting) != ERROR_SUCCESS || waiting > 0) return true;
        StartWaitingRead();
        if (!readPending_) return HasSomethingToReport();
      }
      if (!lineEventPending_ && lineEventsWork_ && StartLineEventWait()) return false;
      watchingLines = lineEventPending_;
    }
    const HANDLE events[] = {readDone_.get(), cancelledEvent_.get(), interrupted_.get(), lineEventDone_.get()};
    const DWORD milliseconds =
        static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1));
    const DWORD ended = WaitForMultipleObjects(watchingLines ? 4 : 3, events, FALSE, milliseconds);
    if (ended != WAIT_OBJECT_0 && ended != WAIT_OBJECT_0 + 3) return false;
    std::lock_guard lock(mutex_);
    HarvestWaitingRead();
    HarvestLineEventWait();
    return HasSomethingToReport();
  }

  void InterruptWait() override { SetEvent(interrupted_.get()); }

  void AbandonWrites() override {
    abandoned_ = true;
    SetEvent(abandonedEvent_.get());
  }

  void CancelWait() override {
    cancelled_ = true;
    SetEvent(cancelledEvent_.get());
    // Ends the waiting read and a write in progress at once, from any thread.
    calls_.Cancel(device_, nullptr);
  }

 private:
  static DeviceOutcome Failure(DWORD error) { return {StatusFromWin32Error(error), SystemErrorText(error)}; }

  // With the lock held.
  bool HasSomethingToReport() const { return byteHeld_ || waitingReadError_ != ERROR_SUCCESS; }

  // A modem-line function of EscapeCommFunction; a device without modem
  // lines ignores it.
  DeviceOutcome Escape(DWORD function) {
    if (noModemLines_) return {};
    if (calls_.Escape(device_, function)) return {};
    const DWORD error = GetLastError();
    if (!MeansNotSupported(error)) return Failure(error);
    noModemLines_ = true;
    return {};
  }

  // Escape, and where the device has no modem lines, says so once.
  DeviceOutcome EscapeTellingLack(DWORD function) {
    DeviceOutcome outcome = Escape(function);
    if (noModemLines_ && !std::exchange(noModemLinesTold_, true)) {
      std::lock_guard lock(mutex_);
      notice_ = kNoModemLinesNotice;
    }
    return outcome;
  }

  // With the lock held: how many bytes wait in the driver; remembers line
  // errors, since looking clears them. Returns the error of the look.
  DWORD CountQueued(DWORD& waiting) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!calls_.ClearErrors(device_, errors, status)) return GetLastError();
    if ((errors & kLineErrorFlags) != 0) unreportedLineErrors_ = true;
    if ((errors & CE_BREAK) != 0) unreportedBreak_ = true;
    waiting = status.cbInQue;
    return ERROR_SUCCESS;
  }

  // With the lock held: starts the one-byte read that waits for the next
  // byte. It may end at once, with the byte or an error.
  void StartWaitingRead() {
    waitingRead_ = OVERLAPPED{};
    waitingRead_.hEvent = readDone_.get();
    if (calls_.Read(device_, &heldByte_, 1, waitingRead_) || GetLastError() == ERROR_IO_PENDING) {
      readPending_ = true;
      HarvestWaitingRead();
    } else {
      waitingReadError_ = GetLastError();
    }
  }

  // With the lock held: starts the wait for a change of the input lines.
  // Returns true when one has happened already.
  bool StartLineEventWait() {
    lineEventWait_ = OVERLAPPED{};
    lineEventWait_.hEvent = lineEventDone_.get();
    lineEvents_ = 0;
    if (calls_.WaitEvent(device_, lineEvents_, lineEventWait_)) return EndLineEventWait(ERROR_SUCCESS);
    if (GetLastError() != ERROR_IO_PENDING) return EndLineEventWait(GetLastError());
    lineEventPending_ = true;
    return false;
  }

  // With the lock held: takes the result of the line wait if it has ended.
  void HarvestLineEventWait() {
    if (!lineEventPending_) return;
    DWORD count = 0;
    if (calls_.GetResult(device_, lineEventWait_, count, FALSE)) {
      EndLineEventWait(ERROR_SUCCESS);
    } else if (GetLastError() != ERROR_IO_INCOMPLETE) {
      EndLineEventWait(GetLastError());
    }
  }

  // With the lock held: the line wait ended with `error`. Returns whether a
  // line changed. A driver that fails the wait, or ends it with none of the
  // lines' events (so that it would end every wait at once), has its lines
  // polled from now on.
  bool EndLineEventWait(DWORD error) {
    lineEventPending_ = false;
    const bool changed = error == ERROR_SUCCESS && (lineEvents_ & kInputLineEvents) != 0;
    if (!changed && !(error == ERROR_OPERATION_ABORTED && cancelled_)) lineEventsWork_ = false;
    return changed;
  }

  // With the lock held: takes the result of the waiting read if it has ended.
  void HarvestWaitingRead() {
    if (!readPending_) return;
    DWORD count = 0;
    if (calls_.GetResult(device_, waitingRead_, count, FALSE)) {
      readPending_ = false;
      byteHeld_ = count > 0;
      return;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return;
    readPending_ = false;
    if (!(error == ERROR_OPERATION_ABORTED && cancelled_)) waitingReadError_ = error;
  }

  // With the lock held: reads into `buffer` the bytes that wait in the
  // driver, at most its size, adding their count to `count`.
  DWORD ReadQueued(std::span<std::uint8_t> buffer, std::size_t& count) {
    DWORD waiting = 0;
    if (const DWORD error = CountQueued(waiting); error != ERROR_SUCCESS) return error;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), waiting));
    if (asked == 0) return ERROR_SUCCESS;
    OVERLAPPED overlapped{};
    overlapped.hEvent = queuedDone_.get();
    const IoOutcome outcome =
        FinishIo(calls_.Read(device_, buffer.data(), asked, overlapped), overlapped, kQueuedReadLimitMs);
    count += outcome.count;
    return outcome.error;
  }

  // Waits at most `limitMs` for the overlapped operation just started (its
  // call returned `started`), cancelling it then, when the device is closing
  // or when `endedBy` (if any) is set, and returns how it ended.
  IoOutcome FinishIo(BOOL started, OVERLAPPED& overlapped, DWORD limitMs, HANDLE endedBy = nullptr) {
    IoOutcome outcome;
    if (!started) {
      if (const DWORD error = GetLastError(); error != ERROR_IO_PENDING) {
        outcome.error = error;
        return outcome;
      }
      const HANDLE events[] = {overlapped.hEvent, cancelledEvent_.get(), endedBy};
      const DWORD count = endedBy != nullptr ? 3 : 2;
      if (WaitForMultipleObjects(count, events, FALSE, limitMs) != WAIT_OBJECT_0) calls_.Cancel(device_, &overlapped);
    }
    if (!calls_.GetResult(device_, overlapped, outcome.count, TRUE)) outcome.error = GetLastError();
    return outcome;
  }

  CommCalls& calls_;
  const HANDLE device_;
  const FoundSettings found_;
  std::atomic<bool> cancelled_{false};
  Event cancelledEvent_;
  std::atomic<bool> abandoned_{false};
  Event abandonedEvent_;
  Event interrupted_{Event::Reset::kAutomatic};
  Event readDone_;
  Event queuedDone_;
  Event lineEventDone_;
  std::atomic<bool> lineEventsWork_;
  bool noModemLines_ = false;  // the owner's thread only
  bool noModemLinesTold_ = false;

  std::mutex mutex_;  // guards what follows: the waiting read runs beside the owner's calls
  OVERLAPPED waitingRead_{};
  std::uint8_t heldByte_ = 0;
  bool readPending_ = false;
  bool byteHeld_ = false;
  DWORD waitingReadError_ = ERROR_SUCCESS;
  OVERLAPPED lineEventWait_{};
  DWORD lineEvents_ = 0;  // written by the system while the line wait is pending
  bool lineEventPending_ = false;
  bool unreportedLineErrors_ = false;
  bool unreportedBreak_ = false;
  std::string notice_;  // for the next CheckQueue
};

OpenedDevice OpenFailure(DWORD error, const std::string& path) {
  OpenedDevice failure;
  failure.status = StatusFromWin32Error(error);
  failure.reason = OpenFailureReason(error, path);
  return failure;
}

}  // namespace

std::wstring DevicePathForPortName(std::string_view name) {
  if (name.empty()) return L"";
  if (name.starts_with("\\\\")) return WideFromUtf8(name);
  return L"\\\\.\\" + WideFromUtf8(name);
}

std::string OpenFailureReason(DWORD error, std::string_view name) {
  std::string reason = std::string(name) + ": " + SystemErrorText(error);
  switch (StatusFromWin32Error(error)) {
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

void ApplyLineSettings(DCB& state, const Dcb& dcb) {
  state.BaudRate = dcb.BaudRate;
  state.ByteSize = dcb.ByteSize;
  state.Parity = dcb.Parity;
  state.StopBits = dcb.StopBits;
  state.fBinary = TRUE;
  state.fParity = (dcb.flags & kDcbParity) != 0;
  state.fOutxCtsFlow = (dcb.flags & kDcbOutxCtsFlow) != 0;
  state.fOutxDsrFlow = (dcb.flags & kDcbOutxDsrFlow) != 0;
  state.fDtrControl = FlagField(dcb.flags, kDcbDtrControl);
  state.fDsrSensitivity = (dcb.flags & kDcbDsrSensitivity) != 0;
  state.fTXContinueOnXoff = (dcb.flags & kDcbTxContinueOnXoff) != 0;
  state.fOutX = (dcb.flags & kDcbOutX) != 0;
  state.fInX = (dcb.flags & kDcbInX) != 0;
  state.fErrorChar = FALSE;
  state.fNull = FALSE;
  state.fRtsControl = FlagField(dcb.flags, kDcbRtsControl);
  state.fAbortOnError = FALSE;
  state.XonLim = dcb.XonLim;
  state.XoffLim = dcb.XoffLim;
  state.XonChar = static_cast<char>(dcb.XonChar);
  state.XoffChar = static_cast<char>(dcb.XoffChar);
}

OpenedDevice OpenSerialDeviceWith(CommCalls& calls, std::string_view name) {
  const std::wstring path = DevicePathForPortName(name);
  if (path.empty()) {
    OpenedDevice failure;
    failure.status = DeviceStatus::kNotFound;
    failure.reason = "no port name given";
    return failure;
  }
  const std::string shownPath = Utf8FromWide(path);
  const HANDLE device = calls.Open(path);
  if (device == INVALID_HANDLE_VALUE) return OpenFailure(GetLastError(), shownPath);
  FoundSettings found;
  found.state.DCBlength = sizeof found.state;
  if (!calls.GetState(device, found.state) || !calls.GetTimeouts(device, found.timeouts)) {
    const DWORD error = GetLastError();
    calls.Close(device);
    return OpenFailure(MeansNotSupported(error) ? ERROR_NOT_SUPPORTED : error, shownPath);
  }
  // Reads wait for every byte they ask for (the device never asks for more
  // than are waiting, or one); writes end at WriteTimeLimit.
  COMMTIMEOUTS timeouts{};
  timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(kWriteTimePerByte.count());
  timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(kWriteTimeBase.count());
  if (!calls.SetTimeouts(device, timeouts)) {
    const DWORD error = GetLastError();
    calls.Close(device);
    return OpenFailure(error, shownPath);
  }
  calls.Purge(device, PURGE_RXCLEAR | PURGE_TXCLEAR);
  DWORD errors = 0;
  COMSTAT status{};
  calls.ClearErrors(device, errors, status);  // errors from before the open are not ours
  const bool linesTell = calls.SetEventMask(device, kInputLineEvents) != FALSE;
  OpenedDevice opened;
  opened.device = std::make_unique<Win32SerialDevice>(calls, device, found, linesTell);
  return opened;
}

OpenedDevice OpenSerialDevice(std::string_view name) {
  return OpenSerialDeviceWith(SystemCommCalls(), name);
}

// A COM port has no file to look at: the periodic open attempt is the look.
bool SerialDeviceMayBePresent(std::string_view) {
  return true;
}

}  // namespace trelvani
