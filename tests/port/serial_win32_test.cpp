// The Windows serial device over a fake of its Win32 calls: how names become
// device paths, how the system's errors become statuses and texts, and how
// the waiting read, the modem lines and the line errors behave, without a
// device. (The Wine end-to-end test in tests/cli runs it on a COM port.)
#include "port/serial_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace trelvani {
namespace {

using std::chrono::milliseconds;

// Plays a COM port driver. Each call fails with the error set for it, if any.
class FakeCommCalls final : public CommCalls {
 public:
  // An error set here stays until the test changes it, so later calls of that kind keep failing;
  // this is how the tests tell a device that remembers a refusal from one that asks again.
  DWORD openError = ERROR_SUCCESS;
  DWORD getStateError = ERROR_SUCCESS;
  DWORD setStateError = ERROR_SUCCESS;  // the first SetState only: the restore succeeds
  DWORD modemError = ERROR_SUCCESS;
  DWORD clearError = ERROR_SUCCESS;
  DWORD readError = ERROR_SUCCESS;
  DWORD lineErrors = 0;         // reported, and cleared, by the next ClearErrors
  DWORD writeTaken = MAXDWORD;  // how many bytes a write takes before its time-out
  std::string queued;           // received bytes waiting in the driver
  std::string written;
  std::vector<DCB> statesSet;
  COMMTIMEOUTS currentTimeouts{};
  DWORD modemLines = MS_CTS_ON;  // what GetModemStatus reports
  std::vector<DWORD> escapes;    // the EscapeCommFunction functions asked for, in order
  int modemCalls = 0;
  bool closed = false;
  DWORD eventMaskError = ERROR_SUCCESS;
  DWORD eventWaitError = ERROR_SUCCESS;
  DWORD eventMask = 0;
  int eventWaits = 0;  // WaitCommEvent calls

  // Bytes arrive: the pending read takes the first, the rest wait.
  void Arrive(const std::string& bytes) {
    // With a read pending, Arrive("abc") puts 'a' in the reader's buffer and leaves "bc" queued.
    // Without one, all three bytes stay queued for the next Read.
    queued += bytes;
    if (pending_ != nullptr && !queued.empty()) {
      *pendingBuffer_ = static_cast<std::uint8_t>(queued.front());
      queued.erase(0, 1);
      EndPending(ERROR_SUCCESS, 1);
    }
  }
  // The pending read ends with `error` (the driver's, or a cancel).
  void EndPending(DWORD error, DWORD count = 0) {
    // Needs a pending read. The result is stored before the event is signalled, because the device
    // may fetch it through GetResult as soon as it wakes, and it must outlast `pending_`, which is
    // cleared here.
    pendingError_ = error;
    lastCount_ = count;
    SetEvent(pending_->hEvent);
    pending_ = nullptr;
  }
  bool ReadPending() const { return pending_ != nullptr; }
  // The input lines change: the pending line wait ends with `events`.
  void LinesChange(DWORD events) {
    *pendingEvents_ = events;
    // Needs a pending line wait, whose `events` variable was just filled through the pointer
    // WaitEvent kept. `eventOverlapped_` is left set, so that GetResult still recognises the wait
    // after it has ended.
    eventResult_ = ERROR_SUCCESS;
    SetEvent(pendingEvent_->hEvent);
    pendingEvent_ = nullptr;
  }
  bool LineWaitPending() const { return pendingEvent_ != nullptr; }
  // The settings the driver holds now (another program's, before an open).
  DCB& DriverState() { return current_; }

  HANDLE Open(const std::wstring&) override { return Fail(openError) ? INVALID_HANDLE_VALUE : kDevice; }
  BOOL Close(HANDLE) override { return closed = true; }
  // The comma expression copies the settings and then yields true; on failure `state` is left
  // untouched.
  BOOL GetState(HANDLE, DCB& state) override { return !Fail(getStateError) && (state = current_, true); }
  // Settings are recorded before the failure is decided, so a refused attempt shows in `statesSet`
  // too, while `current_` keeps what the driver had. The failure depends on the size being 1, so a
  // test that clears the vector makes the next call the first again.
  BOOL SetState(HANDLE, DCB& state) override {
    statesSet.push_back(state);
    if (statesSet.size() == 1 && Fail(setStateError)) return FALSE;
    current_ = state;
    return TRUE;
  }
  BOOL GetTimeouts(HANDLE, COMMTIMEOUTS& timeouts) override { return timeouts = currentTimeouts, TRUE; }
  BOOL SetTimeouts(HANDLE, COMMTIMEOUTS& timeouts) override { return currentTimeouts = timeouts, TRUE; }
  BOOL Purge(HANDLE, DWORD) override { return TRUE; }
  // Hands out the error flags once and zeroes them, as ClearCommError does. The count covers only
  // bytes still queued: one already taken by the pending read is not in it.
  BOOL ClearErrors(HANDLE, DWORD& errors, COMSTAT& status) override {
    if (Fail(clearError)) return FALSE;
    errors = std::exchange(lineErrors, 0);
    status.cbInQue = static_cast<DWORD>(queued.size());
    return TRUE;
  }
  // Counted even when it fails, so that a test can see whether the device asked at all.
  BOOL GetModemStatus(HANDLE, DWORD& lines) override {
    ++modemCalls;
    lines = modemLines;
    return !Fail(modemError);
  }
  BOOL Escape(HANDLE, DWORD function) override {
    ++modemCalls;
    escapes.push_back(function);
    return !Fail(modemError);
  }
  // Finishes at once if bytes are queued. Otherwise it keeps the caller's buffer and OVERLAPPED
  // and returns FALSE with ERROR_IO_PENDING, the Win32 way of saying that the operation has
  // started; both must then stay alive until Arrive, EndPending or Cancel ends it.
  BOOL Read(HANDLE, void* buffer, DWORD size, OVERLAPPED& overlapped) override {
    if (Fail(readError)) return FALSE;
    if (queued.empty()) {
      pending_ = &overlapped;
      pendingBuffer_ = static_cast<std::uint8_t*>(buffer);
      pendingError_ = ERROR_IO_INCOMPLETE;
      ResetEvent(overlapped.hEvent);  // as the system does when an operation starts
      SetLastError(ERROR_IO_PENDING);
      return FALSE;
    }
    lastCount_ = std::min<DWORD>(size, static_cast<DWORD>(queued.size()));
    std::copy_n(queued.begin(), lastCount_, static_cast<char*>(buffer));
    queued.erase(0, lastCount_);
    pendingError_ = ERROR_SUCCESS;
    return TRUE;
  }
  // Leaves its result in the same two fields as a read, so GetResult tells the outcome of
  // whichever came last.
  BOOL Write(HANDLE, const void* bytes, DWORD size, OVERLAPPED&) override {
    lastCount_ = std::min(size, writeTaken);
    written.append(static_cast<const char*>(bytes), lastCount_);
    pendingError_ = ERROR_SUCCESS;
    return TRUE;
  }
  // The OVERLAPPED's address tells a line wait from a read or write. The wait flag is ignored: an
  // unfinished operation fails with ERROR_IO_INCOMPLETE instead of blocking the test.
  BOOL GetResult(HANDLE, OVERLAPPED& overlapped, DWORD& count, BOOL) override {
    if (&overlapped == eventOverlapped_) return !Fail(pendingEvent_ != nullptr ? ERROR_IO_INCOMPLETE : eventResult_);
    count = lastCount_;
    return !Fail(pendingError_);
  }
  // Ends the read and the line wait alike, whichever OVERLAPPED is named, and signals their events
  // so that nothing sleeps on.
  BOOL Cancel(HANDLE, OVERLAPPED*) override {
    if (pending_ != nullptr) EndPending(ERROR_OPERATION_ABORTED);
    if (pendingEvent_ != nullptr) {
      eventResult_ = ERROR_OPERATION_ABORTED;
      SetEvent(pendingEvent_->hEvent);
      pendingEvent_ = nullptr;
    }
    return TRUE;
  }
  BOOL SetEventMask(HANDLE, DWORD events) override { return !Fail(eventMaskError) && (eventMask = events, true); }
  // Never finishes at once: a wait that is accepted stays pending until LinesChange or Cancel.
  // Refused calls are counted too, so a device that kept retrying would be noticed.
  BOOL WaitEvent(HANDLE, DWORD& events, OVERLAPPED& overlapped) override {
    ++eventWaits;
    if (Fail(eventWaitError)) return FALSE;
    eventOverlapped_ = &overlapped;
    pendingEvent_ = &overlapped;
    pendingEvents_ = &events;
    ResetEvent(overlapped.hEvent);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }

 private:
  // Returns true when the call is to fail, with the error left where GetLastError finds it. For
  // ERROR_SUCCESS the last error is not touched.
  static bool Fail(DWORD error) {
    if (error == ERROR_SUCCESS) return false;
    SetLastError(error);
    return true;
  }

  // Only a token, since the fake's methods ignore the handle they are given. The event handles in
  // the OVERLAPPEDs are used for real, through SetEvent and ResetEvent.
  const HANDLE kDevice = reinterpret_cast<HANDLE>(0x1234);
  DCB current_{};
  OVERLAPPED* pending_ = nullptr;
  std::uint8_t* pendingBuffer_ = nullptr;
  DWORD pendingError_ = ERROR_SUCCESS;
  DWORD lastCount_ = 0;
  OVERLAPPED* eventOverlapped_ = nullptr;  // the line wait's, pending or ended
  OVERLAPPED* pendingEvent_ = nullptr;
  DWORD* pendingEvents_ = nullptr;
  DWORD eventResult_ = ERROR_SUCCESS;
};

std::string Text(const std::uint8_t* bytes, std::size_t count) {
  return std::string(reinterpret_cast<const char*>(bytes), count);
}

// The prefix is added whatever the name looks like, and the letters keep their case. A name that
// already has it is not prefixed twice, and an empty name stays empty instead of becoming a bare
// prefix.
TEST(SerialWin32, PortNamesBecomeDevicePaths) {
  const struct {
    std::string name;
    std::wstring path;
  } cases[] = {
      {"COM1", L"\\\\.\\COM1"},   {"com12", L"\\\\.\\com12"},      {"COM256", L"\\\\.\\COM256"},
      {"CNCA0", L"\\\\.\\CNCA0"}, {"\\\\.\\COM3", L"\\\\.\\COM3"}, {"", L""},
  };
  for (const auto& test : cases) EXPECT_EQ(DevicePathForPortName(test.name), test.path) << test.name;
}

TEST(SerialWin32, SystemErrorsBecomeOurStatuses) {
  const struct {
    DWORD error;
    DeviceStatus status;
  } cases[] = {
      {ERROR_SUCCESS, DeviceStatus::kOk},
      {ERROR_FILE_NOT_FOUND, DeviceStatus::kNotFound},
      {ERROR_PATH_NOT_FOUND, DeviceStatus::kNotFound},
      {ERROR_ACCESS_DENIED, DeviceStatus::kBusy},
      {ERROR_SHARING_VIOLATION, DeviceStatus::kBusy},
      {ERROR_INVALID_PARAMETER, DeviceStatus::kRefused},
      {ERROR_INVALID_FUNCTION, DeviceStatus::kNotSerial},
      {ERROR_SEM_TIMEOUT, DeviceStatus::kTimedOut},
      {ERROR_BROKEN_PIPE, DeviceStatus::kGone},
      {ERROR_NOT_READY, DeviceStatus::kGone},
      {ERROR_OPERATION_ABORTED, DeviceStatus::kGone},
      {ERROR_DEVICE_NOT_CONNECTED, DeviceStatus::kGone},
      {ERROR_GEN_FAILURE, DeviceStatus::kGone},
      {ERROR_OUTOFMEMORY, DeviceStatus::kFailed},
  };
  for (const auto& test : cases) EXPECT_EQ(StatusFromWin32Error(test.error), test.status) << test.error;
}

TEST(SerialWin32, AFailedOpenSaysWhyAndLeavesNothingOpen) {
  const struct {
    DWORD openError;
    DWORD getStateError;
    DeviceStatus status;
    const char* hint;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, ERROR_SUCCESS, DeviceStatus::kNotFound, "\\\\.\\COM7: "},
      {ERROR_ACCESS_DENIED, ERROR_SUCCESS, DeviceStatus::kBusy, "(another program has the port open)"},
      {ERROR_SUCCESS, ERROR_INVALID_FUNCTION, DeviceStatus::kNotSerial, "(not a serial port)"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.hint);
    FakeCommCalls calls;
    calls.openError = test.openError;
    calls.getStateError = test.getStateError;
    const OpenedDevice opened = OpenSerialDeviceWith(calls, "COM7");
    EXPECT_EQ(opened.device, nullptr);
    EXPECT_EQ(opened.status, test.status);
    EXPECT_NE(opened.reason.find(test.hint), std::string::npos) << opened.reason;
    // Only the third case gets a handle before it fails, at GetState, so only there must a Close
    // follow; the other two never had anything to close.
    EXPECT_EQ(calls.closed, test.openError == ERROR_SUCCESS);
  }
  FakeCommCalls calls;
  EXPECT_EQ(OpenSerialDeviceWith(calls, "").status, DeviceStatus::kNotFound);
}

class SerialWin32Device : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenedDevice opened = OpenSerialDeviceWith(calls_, "COM1");
    ASSERT_EQ(opened.status, DeviceStatus::kOk) << opened.reason;
    device_ = std::move(opened.device);
  }

  // Declared before `device_` so that it is destroyed after it: closing the device still calls
  // into the fake to restore the settings.
  FakeCommCalls calls_;
  std::unique_ptr<SerialDevice> device_;
  std::uint8_t buffer_[64] = {};
};

TEST_F(SerialWin32Device, LineSettingsReachTheDriverRawAndRefusedOnesLeaveItAsItWas) {
  Dcb dcb = DefaultDcb();
  dcb.BaudRate = 250000;  // any rate: the driver decides
  dcb.ByteSize = 7;
  dcb.Parity = kEvenParity;
  dcb = WithFlowControl(dcb, FlowControl::kRtsCts);
  ASSERT_EQ(device_->Configure(dcb).status, DeviceStatus::kOk);
  const DCB& set = calls_.statesSet.back();
  EXPECT_EQ(set.BaudRate, 250000u);
  EXPECT_EQ(set.ByteSize, 7);
  EXPECT_EQ(set.Parity, EVENPARITY);
  EXPECT_TRUE(set.fOutxCtsFlow);
  EXPECT_EQ(set.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
  EXPECT_TRUE(set.fBinary);
  // Each of these would keep received bytes from coming through as sent: by replacing those with a
  // parity error, dropping zeros, or stopping transfers after an error.
  EXPECT_FALSE(set.fErrorChar || set.fNull || set.fAbortOnError);

  // Makes the next SetState count as the first, the one the fake refuses. `set` refers into this
  // vector and must not be used from here on.
  calls_.statesSet.clear();
  calls_.setStateError = ERROR_INVALID_PARAMETER;
  dcb.BaudRate = 1;
  EXPECT_EQ(device_->Configure(dcb).status, DeviceStatus::kRefused);
  // Two calls: the refused settings with rate 1, then the restore.
  ASSERT_EQ(calls_.statesSet.size(), 2u);
  EXPECT_EQ(calls_.statesSet[1].BaudRate, 250000u);  // the settings it had, put back
}

TEST(SerialWin32, ClosingGivesTheDriverBackTheSettingsTheOpenFound) {
  FakeCommCalls calls;
  // Values unlike those of DefaultDcb, whose rate is 9600, so that a close which restored nothing
  // would be seen.
  calls.DriverState().BaudRate = 4800;
  calls.DriverState().ByteSize = 7;
  calls.currentTimeouts.ReadIntervalTimeout = MAXDWORD;
  calls.currentTimeouts.WriteTotalTimeoutConstant = 77;
  OpenedDevice opened = OpenSerialDeviceWith(calls, "COM1");
  ASSERT_EQ(opened.status, DeviceStatus::kOk) << opened.reason;
  ASSERT_EQ(opened.device->Configure(DefaultDcb()).status, DeviceStatus::kOk);
  // Proves that Configure really changed the driver; otherwise the checks after the close would
  // pass without any restore.
  ASSERT_EQ(calls.DriverState().BaudRate, 9600u);

  // Destroying the device is what closes the port.
  opened.device.reset();
  EXPECT_TRUE(calls.closed);
  EXPECT_EQ(calls.DriverState().BaudRate, 4800u);
  EXPECT_EQ(calls.DriverState().ByteSize, 7);
  EXPECT_EQ(calls.currentTimeouts.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(calls.currentTimeouts.WriteTotalTimeoutConstant, 77u);
}

TEST_F(SerialWin32Device, AByteThatEndsTheWaitIsKeptForTheReadBeforeTheRest) {
  // Nothing has arrived, so the wait times out, but the one-byte read it started stays pending in
  // the driver.
  EXPECT_FALSE(device_->WaitReadable(milliseconds(1)));
  ASSERT_TRUE(calls_.ReadPending());
  EXPECT_EQ(device_->Read(buffer_).count, 0u);  // the next byte belongs to the waiting read

  calls_.Arrive("abc");
  EXPECT_TRUE(device_->WaitReadable(milliseconds(1000)));
  // One byte held by the device from the finished read plus two in the driver's queue. Counting
  // only the driver's would give 2, and reading only from there would return "bc".
  EXPECT_EQ(device_->CheckQueue().waiting, 3u);
  const DeviceRead read = device_->Read(buffer_);
  EXPECT_EQ(read.status, DeviceStatus::kOk);
  EXPECT_EQ(Text(buffer_, read.count), "abc");

  // Set directly, not through Arrive, so the bytes are there before the wait starts its read,
  // which then finishes at once.
  calls_.queued = "de";  // bytes already waiting: no read is left pending for them
  EXPECT_TRUE(device_->WaitReadable(milliseconds(1)));
  EXPECT_FALSE(calls_.ReadPending());
  EXPECT_EQ(Text(buffer_, device_->Read(buffer_).count), "de");
}

// A change of an input line ends the worker's wait, so that a script waiting
// for one (and the lamps) need not poll; the wait for the next change starts
// with the next wait.
TEST_F(SerialWin32Device, AnInputLineChangeEndsTheWait) {
  EXPECT_EQ(calls_.eventMask, static_cast<DWORD>(EV_CTS | EV_DSR | EV_RLSD | EV_RING));
  EXPECT_EQ(device_->InputChanges(), InputChangeReport::kWakesWait);
  EXPECT_FALSE(device_->WaitReadable(milliseconds(1)));
  ASSERT_TRUE(calls_.LineWaitPending());
  // A time-out leaves the line wait running, so a second wait must take it up again and not start
  // another on top.
  EXPECT_FALSE(device_->WaitReadable(milliseconds(1)));
  EXPECT_EQ(calls_.eventWaits, 1);  // still the same wait

  calls_.LinesChange(EV_DSR);
  // The long time-out would stall the test if the change did not end the wait. The result is false
  // because no byte came, and the caller has to look at the lines itself.
  EXPECT_FALSE(device_->WaitReadable(milliseconds(60000)));
  EXPECT_FALSE(calls_.LineWaitPending());
  EXPECT_EQ(device_->InputChanges(), InputChangeReport::kWakesWait);

  calls_.Arrive("x");  // bytes still end a wait
  EXPECT_TRUE(device_->WaitReadable(milliseconds(60000)));
  // The first line wait ended with the change; the second was started by the wait just above, not
  // by the one that reported the change.
  EXPECT_EQ(calls_.eventWaits, 2);
}

// A driver that will not tell line changes has its lines polled instead,
// and never ends every wait at once.
TEST(SerialWin32, ADriverThatCannotTellLineChangesHasThemPolled) {
  // Three ways to refuse: the event mask is rejected, the wait is rejected, or the wait is
  // accepted but ends without naming an event. The last would otherwise end again and again, and
  // turn the worker's sleep into a busy loop.
  enum class Refusal { kMask, kWait, kEmptyEvents };
  for (const Refusal refusal : {Refusal::kMask, Refusal::kWait, Refusal::kEmptyEvents}) {
    SCOPED_TRACE(static_cast<int>(refusal));
    FakeCommCalls calls;
    if (refusal == Refusal::kMask) calls.eventMaskError = ERROR_INVALID_PARAMETER;
    if (refusal == Refusal::kWait) calls.eventWaitError = ERROR_NOT_SUPPORTED;
    OpenedDevice opened = OpenSerialDeviceWith(calls, "COM1");
    ASSERT_EQ(opened.status, DeviceStatus::kOk) << opened.reason;
    EXPECT_FALSE(opened.device->WaitReadable(milliseconds(1)));
    if (refusal == Refusal::kEmptyEvents) {
      // Needs the line wait that the WaitReadable above left pending.
      calls.LinesChange(0);
      EXPECT_FALSE(opened.device->WaitReadable(milliseconds(1)));
    }
    EXPECT_EQ(opened.device->InputChanges(), InputChangeReport::kPolled);
    const int waits = calls.eventWaits;
    EXPECT_FALSE(opened.device->WaitReadable(milliseconds(1)));
    EXPECT_EQ(calls.eventWaits, waits);  // not asked again
  }
}

TEST_F(SerialWin32Device, AVanishedPortIsGoneWithTheSystemsTextAndACancelIsNot) {
  // Called only to get a read pending, which the next line then ends with an error.
  device_->WaitReadable(milliseconds(1));
  calls_.EndPending(ERROR_OPERATION_ABORTED);  // the driver's own end: the device went away
  const DeviceRead lost = device_->Read(buffer_);
  EXPECT_EQ(lost.status, DeviceStatus::kGone);
  EXPECT_FALSE(lost.reason.empty());

  calls_.readError = ERROR_BROKEN_PIPE;
  // True although there are no bytes: it sends the caller on to Read, which is where the status
  // comes out.
  EXPECT_TRUE(device_->WaitReadable(milliseconds(1)));  // the failed read is something to report
  EXPECT_EQ(device_->Read(buffer_).status, DeviceStatus::kGone);

  calls_.readError = ERROR_SUCCESS;
  device_->WaitReadable(milliseconds(1));
  // The pending read ends with ERROR_OPERATION_ABORTED, just as in the first case. What differs is
  // that the device asked for it, so Read reports kOk and not kGone.
  device_->CancelWait();  // closing: the cancelled read is no loss
  EXPECT_FALSE(device_->WaitReadable(milliseconds(1)));
  EXPECT_EQ(device_->Read(buffer_).status, DeviceStatus::kOk);

  calls_.clearError = ERROR_NOT_READY;
  EXPECT_EQ(device_->CheckQueue().status, DeviceStatus::kGone);
}

TEST_F(SerialWin32Device, LineErrorsAreReportedOnceEvenWhenAReadSawThemFirst) {
  calls_.lineErrors = CE_FRAME;
  calls_.queued = "x";
  // The driver gives its flags out once, so the device has to keep what this read saw until
  // CheckQueue is asked.
  device_->Read(buffer_);  // looks at the queue, and so clears the driver's flags
  EXPECT_TRUE(device_->CheckQueue().newLineErrors);
  EXPECT_FALSE(device_->CheckQueue().newLineErrors);
  calls_.lineErrors = CE_BREAK | CE_OVERRUN;
  EXPECT_TRUE(device_->CheckQueue().newLineErrors);
  // Tells that the output buffer is full, so it says nothing about received bytes.
  calls_.lineErrors = CE_TXFULL;  // not a receive error
  EXPECT_FALSE(device_->CheckQueue().newLineErrors);
}

TEST_F(SerialWin32Device, APortWithoutModemLinesReadsCtsOffAndIgnoresRtsWithoutAskingAgain) {
  EXPECT_TRUE(device_->ReadInputs().cts);
  // The fake had CTS on until now, so the false that follows comes from the refusal and not from
  // the line.
  calls_.modemError = ERROR_NOT_SUPPORTED;
  EXPECT_FALSE(device_->ReadInputs().cts);
  // Taken after the refused call. The SetRts and ReadInputs below must be answered from memory,
  // leaving the count as it is, and SetRts still reports kOk so that a port without these lines
  // stays usable.
  const int calls = calls_.modemCalls;
  EXPECT_EQ(device_->SetRts(true).status, DeviceStatus::kOk);
  EXPECT_FALSE(device_->ReadInputs().cts);
  EXPECT_EQ(calls_.modemCalls, calls);
  EXPECT_EQ(device_->InputChanges(), InputChangeReport::kNeverChange);
}

TEST_F(SerialWin32Device, ModemLinesAreDrivenAndReadThroughTheirWin32Calls) {
  struct Drive {
    DeviceOutcome (SerialDevice::*call)(bool);
    bool on;
    DWORD function;
  };
  const Drive drives[] = {
      {&SerialDevice::SetDtr, true, SETDTR},     {&SerialDevice::SetDtr, false, CLRDTR},
      {&SerialDevice::SetBreak, true, SETBREAK}, {&SerialDevice::SetBreak, false, CLRBREAK},
      {&SerialDevice::SetRts, true, SETRTS},     {&SerialDevice::SetRts, false, CLRRTS},
  };
  for (const Drive& drive : drives) {
    // Cleared for each row, so the comparison also proves that one request makes exactly one call.
    calls_.escapes.clear();
    EXPECT_EQ(((*device_).*drive.call)(drive.on).status, DeviceStatus::kOk);
    EXPECT_EQ(calls_.escapes, std::vector<DWORD>{drive.function}) << drive.function;
  }
  struct Read {
    DWORD lines;
    ModemInputs inputs;
  };
  // One line at a time shows that no two are swapped, RLSD being the one that becomes `dcd`; the
  // last row shows that they combine.
  const Read reads[] = {
      {0, {}},
      {MS_DSR_ON, {.dsr = true}},
      {MS_RLSD_ON, {.dcd = true}},
      {MS_RING_ON, {.ri = true}},
      {MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON | MS_RING_ON, {.cts = true, .dsr = true, .dcd = true, .ri = true}},
  };
  for (const Read& read : reads) {
    calls_.modemLines = read.lines;
    EXPECT_EQ(device_->ReadInputs(), read.inputs) << read.lines;
  }
  // The driver accepted each request, so there is no missing line to tell about.
  EXPECT_TRUE(device_->CheckQueue().notice.empty());
}

TEST_F(SerialWin32Device, AReceivedBreakIsReportedOnceBesideTheLineError) {
  calls_.lineErrors = CE_BREAK;
  const DeviceQueue queue = device_->CheckQueue();
  EXPECT_TRUE(queue.breakReceived);
  // Unlike the loopback device, where a break leaves `newLineErrors` false, a CE_BREAK from the
  // driver sets both flags.
  EXPECT_TRUE(queue.newLineErrors);
  EXPECT_FALSE(device_->CheckQueue().breakReceived);
  // A framing error alone must not pass for a break.
  calls_.lineErrors = CE_FRAME;
  EXPECT_FALSE(device_->CheckQueue().breakReceived);
}

TEST_F(SerialWin32Device, DtrOrABreakOnAPortWithoutModemLinesIsToldOnce) {
  calls_.modemError = ERROR_NOT_SUPPORTED;
  EXPECT_EQ(device_->SetDtr(true).status, DeviceStatus::kOk);
  EXPECT_EQ(device_->SetBreak(true).status, DeviceStatus::kOk);
  // Two requests were ignored but one notice comes out, and reading it uses it up. The later
  // SetBreak(false) must not raise it again.
  EXPECT_EQ(device_->CheckQueue().notice, kNoModemLinesNotice);
  EXPECT_EQ(device_->SetBreak(false).status, DeviceStatus::kOk);
  EXPECT_EQ(device_->CheckQueue().notice, "");
  EXPECT_EQ(device_->ReadInputs(), ModemInputs{});
  // Only SetDtr reached the driver; its refusal answers for both SetBreak calls and for
  // ReadInputs.
  EXPECT_EQ(calls_.escapes.size(), 1u) << "not asked again";
}

TEST_F(SerialWin32Device, AWriteCutShortByItsTimeOutIsTimedOut) {
  const std::string bytes = "hello";
  const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(device_->Write(data).status, DeviceStatus::kOk);
  // The driver now takes 2 of the 5 bytes and reports success, so the device can tell the time-out
  // only by comparing the count with what it asked for.
  calls_.writeTaken = 2;
  EXPECT_EQ(device_->Write(data).status, DeviceStatus::kTimedOut);
  // The whole first write, then the two bytes of the second that got out: a timed-out write may
  // have sent part of its data, and here the rest is not tried again.
  EXPECT_EQ(calls_.written, "hellohe");
}

}  // namespace
}  // namespace trelvani
