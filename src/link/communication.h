// The program's one serial port: opened by name, configured with the line
// settings of a DCB record, polled by the worker for received bytes, breaks
// and changes of the input lines (CTS, DSR, DCD, RI), written by the scripts
// and the console, RTS, DTR and breaks driven by the scripts.
//
// Threads. Every call that may wait on the device (an open, line settings,
// a write) is made by one thread at a time: the worker once the port hands
// its requests to it (HandRequestsToWorker), and before that (or after
// TakeRequestsBack) the thread that owns the port. The user-interface thread
// asks through the Request calls (RequestOpen, RequestSettings,
// RequestStopBits, RequestSend, RequestRts, RequestDtr, RequestBreak), which return at once while the worker
// serves them, and learns the outcome from a notice (PortStateChanged,
// LineSettingsApplied, sent bytes). Open, ApplyDcb and SetStopBits make the
// call on the calling thread; use them only while no worker serves the port
// (the runner sets its port up before the worker starts). Poll, ReadReceived,
// LookAtPort, WaitUntilReadable, WriteBytes,
// SetRts, SetDtr, SetBreak, CarryOutRequests and ReportUnsentBytes run on the
// worker (SetDtr also on the thread that opens the port before the worker
// runs); Close, IsOpen,
// Lost, LineSettings and AbandonWrites on either.
//
// One mutex guards the port's state (the device in use, its name and
// settings), and it is held only for bookkeeping and for the calls that never
// wait (a look at the queue, a read of what is waiting, the modem lines): a call
// that may wait takes a share of the device under the lock and makes the call
// without it. So the user-interface thread never waits on the mutex for a
// device: not for a write that a device which takes no more bytes holds for
// its time-out (WriteTimeLimit), not for a port server that
// takes a second to confirm line settings, not for a network port's
// connection. The mutex is never held while the port reaches the user
// interface either. AbandonWrites, which a stop and Close call, ends a write
// in progress at once; Close also cuts short a wait and waits until every
// share is given back, so that when Close returns the device is closed and
// free for the next open. An open still under way when Close comes (or
// another open is asked for) is stale: the device it opens is closed again,
// never used.
//
// Paced sends (SetSendPacing): with a delay per character or per line set,
// every write (the script's and the console's) goes out one byte at a time,
// each followed by its pause, for a receiver that drops characters arriving
// at full speed. The worker waits out the pauses; AbandonWrites ends one at
// once. With neither set (the default) a write is one request, as always.
//
// Bytes that do not go out (no port, a lost one, a failed or abandoned write)
// are never shown as sent. They are counted, and ReportUnsentBytes tells the
// user once how many, as one status text: the worker does so once the script
// has stopped, and when it ends; Open does so for the port it replaces.
//
// Reconnecting. With SetReconnect on, a device that hangs up or fails is
// watched for under the same name (a /dev/serial/by-id link keeps its name
// across replugs): the worker calls ReopenWhenDue, which looks for it once per
// ReopenInterval on the worker's clock, never more often, and opens it again
// with the line settings and the RTS and DTR levels it had. The look and the open run
// without the lock, since a port server may take seconds to answer. While the
// port is away, writes count their bytes as not sent, as with no port.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "channel/channel.h"
#include "engine/engine_port.h"
#include "link/port_devices.h"
#include "link/port_texts.h"
#include "platform/clock.h"
#include "port/dcb.h"
#include "port/serial_device.h"

namespace trelvani {

// The pauses of paced sends, in milliseconds: after every byte, and in
// addition after each CR or LF. Zero for both: no pacing.
struct SendPacing {
  std::uint32_t charDelayMs = 0;
  std::uint32_t lineDelayMs = 0;
  bool Paces() const { return charDelayMs != 0 || lineDelayMs != 0; }
  friend bool operator==(const SendPacing&, const SendPacing&) = default;
};

class CCommunication : public EnginePort {
 public:
  // The return codes of the operations are EnginePort::RESULT: RESULT_OK;
  // RESULT_OPEN_FAILED from Open only, when the device could not be opened
  // (the user has been told why); RESULT_FAILED when no port is open (or, for
  // Open, one is open already), or the device refused the request or failed.

  // Shows the user why a port could not be opened: `text` is OpenFailureText
  // of the name, `reason` the system's explanation, shown beside it. Called on
  // the thread that calls Open, without the port's lock. May be empty: then
  // nothing is shown.
  using OpenFailureReporter = std::function<void(std::string_view text, std::string_view reason)>;
  // Opens the device for a port name; OpenPortDevice unless a test plays the device.
  using DeviceOpener = std::function<OpenedDevice(std::string_view name)>;

  // What one look for a port that is watched for came to.
  enum class ReopenResult {
    kNotDue,  // no look was due, or no port is watched for
    kAbsent,  // the port is not there (yet); it is still watched for
    kFailed,  // it is there but would not open or refused its settings; still watched for
    kOpened,  // it is open again, with its settings and RTS and DTR levels
  };
  struct Reopened {
    ReopenResult result = ReopenResult::kNotDue;
    // What to tell the user, once: the return of a lost port
    // (ReconnectedText), or a failure not told before while the port is away
    // (OpenFailureText with the reason, or SettingsRefusedText). Usually empty.
    std::string text;
  };

  // The channel carries the input line notices and the notice of a lost device.
  CCommunication(MainWindowChannel& channel, OpenFailureReporter reportOpenFailure,
                 DeviceOpener openDevice = OpenPortDevice);
  CCommunication(const CCommunication&) = delete;
  CCommunication& operator=(const CCommunication&) = delete;
  // Closes the port. The worker must have stopped polling by then.
  ~CCommunication() override;

  // The thread that owns the port, while no worker serves it: opens the port
  // `name` (see OpenPortDevice and the platform's names) and gives it the
  // default settings (DefaultDcb). RESULT_OK; RESULT_OPEN_FAILED
  // when it cannot be opened (the user is shown OpenFailureText with the
  // reason); RESULT_FAILED when a port is open already (it stays open) or the
  // device refuses the default settings (it stays open as it is).
  RESULT Open(std::string_view name);
  // Any thread: closes the port if one is open; harmless otherwise. Returns
  // once the device is closed. An open under way is abandoned, and requests
  // still queued are dropped (bytes to send are counted as not sent).
  void Close();
  // True while a port is open.
  bool IsOpen() const;
  // Any thread, at once: true once the open port hung up or failed and was
  // closed by Poll, until the next Open or its return (ReopenWhenDue).
  bool Lost() const;
  bool PortLost() const override { return Lost(); }

  // Any thread: with `on`, a port that hangs up or fails is watched for from
  // then on (IsWatched) instead of staying closed; with off, a port watched
  // for now no longer is. Off to begin with.
  void SetReconnect(bool on);
  // With no port open: the port `name` is watched for as a lost one is, to be
  // opened with the default settings once it is there; the first look is due
  // at once. No text is told when it opens. Close ends the watch.
  void AwaitPort(std::string_view name);
  // Any thread: true while a port is watched for.
  bool IsWatched() const;
  // The worker, or the thread that opens the port before the worker runs:
  // while a port is watched for and a look is due on `clock` (the first one
  // ReopenInterval after the loss, each next one an interval after the last
  // look ended), looks whether the device is there (SerialDeviceMayBePresent)
  // and tries to open it, configure it with the settings it had (and those
  // given meanwhile) and raise or drop RTS and DTR as last asked. A port the user
  // closed or opened meanwhile is left alone. The caller tells `text`.
  Reopened ReopenWhenDue(const Clock& clock);
  // Any thread: while a port is watched for, the milliseconds until the next
  // look is due on `clock` (0 when it is due now); nothing otherwise.
  std::optional<std::uint64_t> MsUntilReopen(const Clock& clock) const;
  // The line settings in use, or kept for a port that is watched for.
  Dcb LineSettings() const;

  // The thread that owns the port, while no worker serves it: applies line
  // settings given as the seven words of a DCB record.
  // RESULT_OK, or RESULT_FAILED with no port open or when the settings are
  // refused (IsAcceptedDcb, or the device); the port then keeps its settings.
  // Accepted settings given while a port is watched for are kept for its
  // return, though the result is RESULT_FAILED.
  RESULT ApplyDcb(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4,
                  std::uint32_t w5, std::uint32_t w6);
  RESULT ApplyDcb(const Dcb& dcb);
  // Sets the stop bits (kOneStopBit or kTwoStopBits) of the settings in use.
  // RESULT_OK or RESULT_FAILED, as ApplyDcb.
  RESULT SetStopBits(std::uint8_t value);
  // Why the latest line settings given (Open's default ones, ApplyDcb,
  // SetStopBits) were refused, for the user: the device's reason ("the port
  // server set the baud rate to 1200 instead of 9600"), or that no port is
  // open; "" when they were taken.
  std::string RefusalReason() const;

  // Writes one byte. RESULT_OK, or RESULT_FAILED with no port open or when
  // the write failed, timed out or was abandoned; the byte is then counted as
  // not sent.
  RESULT WriteByte(std::uint8_t byte) override;
  // Writes the bytes with one request to the device (the bytes of one DATA
  // instruction). Results as WriteByte; the bytes that did not go out are
  // counted.
  RESULT WriteBytes(std::span<const std::uint8_t> bytes) override;
  // Writes the bytes as WriteBytes does and shows as sent exactly those that
  // went out.
  void Send(MainWindowChannel& channel, std::span<const std::uint8_t> bytes) override;
  // Any thread: the pauses of the writes from now on (see above); kept
  // across opens.
  void SetSendPacing(const SendPacing& pacing);
  // Any thread: the write in progress, and every later one until the next
  // Open, ends at once without writing what is left: the worker is stopping,
  // and a device that takes no more bytes must not hold it up. Reading goes
  // on.
  void AbandonWrites();
  // Worker: when bytes were counted as not sent since the last report, sends
  // UnsentBytesText once with their number, and counts from 0 again.
  void ReportUnsentBytes();
  // Any thread: true when bytes wait to be reported by ReportUnsentBytes.
  bool HasUnsentBytes() const { return unsentBytes_.load() != 0; }
  // --- Requests: device work that the worker carries out in the order asked.
  // While no worker serves the port, each is carried out at once on the
  // calling thread instead.

  // The user-interface thread, while no other thread serves the port: from
  // now on the requests are queued for the worker, which calls
  // CarryOutRequests. Requests made before the worker starts wait for it.
  void HandRequestsToWorker();
  // The worker, as it ends: carries out what is queued, and from then on
  // each request is carried out on the thread that makes it.
  void TakeRequestsBack();
  // Whether the requests that put bytes on the line (sends and breaks) may go
  // out now: while a file transfer owns the port they would corrupt it.
  enum class LineTraffic { kFlows, kHeld };
  // The worker: carries out the queued requests in order. While `traffic` is
  // kHeld it stops before the first send or start of a break, which waits,
  // with every request after it, for a call with kFlows. (A break that is
  // on ends.)
  void CarryOutRequests(LineTraffic traffic = LineTraffic::kFlows);
  // Opens the port `name` as Open does, then applies `settings` (the ones
  // refused are told only with `tellSettings`). The outcome is told as
  // PortStateChanged: kOpen, or kClosed with OpenFailureText and the reason;
  // then, with `tellSettings`, LineSettingsApplied. An open made stale by a
  // Close or by a later open tells nothing, and its device is closed again.
  // Nothing is opened while a port is open.
  void RequestOpen(std::string_view name, const Dcb& settings, bool tellSettings);
  // Applies the settings as ApplyDcb does and tells LineSettingsApplied.
  void RequestSettings(const Dcb& settings);
  // Sets the stop bits as SetStopBits does; nothing is told.
  void RequestStopBits(std::uint8_t value);
  // Writes the bytes with one request and shows those that went out as
  // sent, as Send does: the console's Send.
  void RequestSend(std::span<const std::uint8_t> bytes);
  // Drives RTS as SetRts does, DTR as SetDtr does, or holds or releases a
  // break as SetBreak does (the caller times the break).
  void RequestRts(bool on);
  void RequestDtr(bool on);
  void RequestBreak(bool on);

  // Raises RTS when `on`, else drops it. RESULT_OK, or RESULT_FAILED with no
  // port open or when the device failed. A device without modem lines
  // ignores it. The level is kept for a port that comes back. A level the
  // device took is told as an OutputLineDriven notice.
  RESULT SetRts(bool on) override;
  // The same for DTR. A device without modem lines says so once, as a
  // notice of the next poll.
  RESULT SetDtr(bool on) override;
  // Holds the transmit line in the break state when `on`, releases it
  // otherwise; results as SetDtr. Not kept for a port that comes back.
  RESULT SetBreak(bool on) override;
  // The input lines; all off with no port open.
  ModemInputs ReadInputs();
  // Worker: true when the open device cannot tell a change of its input
  // lines, which must then be looked at often while a script waits for one;
  // false with no port open.
  bool InputChangesArePolled() const;

  // Worker: begins a turn of reading; ReadReceived then reads what the
  // port has. The first poll after an open reports the input lines it finds
  // (a CtsChanged and a ModemLinesChanged notice, and the levels returned
  // for the engine), and later polls report each change. A notice of the
  // device is sent as a status text (PortNoticeText), and a break received
  // as BreakReceivedText, once for each. When the device reports new line
  // errors, nothing is read this turn. While every poll follows a large read
  // (kLargeRead), only one in kPollsPerLook looks at the device (the input
  // lines, line errors, breaks, notices); the others read a chunk at once.
  // A device that hung up or failed is closed and reported once as a status
  // text (PortLostText); from then on the port is closed. With no port
  // open, does nothing.
  std::optional<ModemInputs> Poll();
  // Worker, after Poll: the next chunk of the bytes that were waiting, in
  // order, valid until the next call; empty once the turn has read them all
  // (a read that gets less than it asks for has emptied the device: what
  // arrives after it waits for the next turn).
  std::span<const std::uint8_t> ReadReceived();
  // Worker: looks at the device as a poll does (the input lines, a break,
  // the device's notices, a hang-up) and tells what it finds, without
  // reading what is waiting. Returns the input lines as Poll does.
  std::optional<ModemInputs> LookAtPort();

  // Worker: waits at most `timeout` until Poll has something to do (bytes, a
  // hang-up, a port just opened); after
  // a poll whose last read was large (kLargeRead) it returns true at once,
  // since more bytes are most likely on their way, and the next poll reads a
  // whole chunk even when none is waiting yet.
  // Without a port it waits the whole time unless one is opened. Returns true
  // when Poll should run now.
  bool WaitUntilReadable(std::chrono::milliseconds timeout);
  // Any thread: ends the worker's WaitUntilReadable in progress, or its next
  // one, early (console bytes, a start, a stop).
  void InterruptWait();

 private:
  static constexpr std::size_t kReadChunk = 4096;
  // A read of this many bytes says that the port is busy: the terminal's
  // buffer (4 KiB, less one, on Linux) was filling faster than it was read.
  static constexpr std::size_t kLargeRead = kReadChunk / 2;
  // A look at the device costs one to three system calls, as much as the
  // read itself; in a flood, a look every 8 chunks (32 KiB) sees a change of
  // the input lines within a millisecond at a pseudo-terminal's speed.
  static constexpr int kPollsPerLook = 8;

  // What Poll found while it held the lock; acted on once it is released.
  struct Intake {
    bool open = false;
    ModemInputs inputs;
    bool ctsChanged = false;
    bool modemLinesChanged = false;  // DSR, DCD or RI
    bool breakReceived = false;
    bool lineErrors = false;
    std::size_t waiting = 0;
    std::size_t count = 0;
    std::string notice;      // what the device asks to tell the user, once
    std::string noticeName;  // the port it is about
    bool lost = false;       // the device hung up or failed and is closed now
    std::string lostName;    // the port that was lost
    std::string lostReason;  // the system's reason
  };

  struct OpenRequest {
    std::string name;
    Dcb settings;
    bool tellSettings = false;
    std::uint64_t generation = 0;
  };
  struct SettingsRequest {
    Dcb settings;
  };
  struct StopBitsRequest {
    std::uint8_t value = 0;
  };
  struct SendRequest {
    std::vector<std::uint8_t> bytes;
  };
  struct LineRequest {
    RESULT (CCommunication::*drive)(bool);
    bool on = false;
  };
  using Request = std::variant<OpenRequest, SettingsRequest, StopBitsRequest, SendRequest, LineRequest>;
  static bool PutsBytesOnTheLine(const Request& request);

  RESULT Configure(const Dcb& dcb);
  std::optional<std::uint64_t> BeginOpen(std::string_view name);
  // Nothing when the open went stale and the device was closed again.
  std::optional<RESULT> InstallOpened(std::unique_ptr<SerialDevice> opened, std::uint64_t generation);
  void Submit(Request request);
  void CarryOut(OpenRequest& request);
  void CarryOut(const SettingsRequest& request);
  void CarryOut(const StopBitsRequest& request);
  void CarryOut(const SendRequest& request);
  void CarryOut(const LineRequest& request);
  // With the lock held: empties the queue and returns how many bytes to send it held.
  std::size_t DropRequests();
  std::shared_ptr<SerialDevice> TakeShare();
  // The output lines as last asked since the open; unknown before.
  struct OutputLines {
    std::optional<bool> rts;
    std::optional<bool> dtr;
  };

  // With the lock held: drives a line of the open device.
  RESULT DriveOutput(OutputLine line, bool on);
  RESULT DriveLocked(DeviceOutcome (SerialDevice::*drive)(bool), bool on);
  // Without the lock: looks for the port and tries to open it as it was.
  Reopened LookFor(const std::string& name, const Dcb& settings, const OutputLines& outputs);
  Reopened TellFailureOnce(DeviceStatus status, std::string text);
  Reopened Install(std::unique_ptr<SerialDevice> opened, const std::string& name);
  // Writes the bytes, counts those that did not go out, and returns how many did.
  std::size_t Write(std::span<const std::uint8_t> bytes);
  // Without the lock: one byte at a time, each followed by its pause, until
  // a byte does not go out or writes are abandoned; returns how many went out.
  std::size_t WritePaced(SerialDevice& device, std::span<const std::uint8_t> bytes, const SendPacing& pacing);
  // Waits `pause` unless writes are abandoned meanwhile; false when they are.
  bool Pause(std::chrono::milliseconds pause);
  // Gives back the share of the device a wait took without the lock; Close
  // waits until every share is given back.
  void GiveBack(std::shared_ptr<SerialDevice>& device);
  // True until a port just opened has been looked at.
  bool FirstLookDue();
  Intake LookAtDevice();
  // False when the device was lost or reports new line errors.
  bool Tell(const Intake& look);
  static std::optional<ModemInputs> InputsToReport(const Intake& look);
  Intake ReadChunk(std::size_t most);
  void Lose(std::unique_lock<std::mutex>& lock, Intake& intake, std::string reason);
  std::shared_ptr<SerialDevice> Detach(std::unique_lock<std::mutex>& lock);
  void ReportLoss(const Intake& intake);
  void ReportInputs(const Intake& look);
  void SendStatusText(std::string text);

  MainWindowChannel& channel_;
  const OpenFailureReporter reportOpenFailure_;
  const DeviceOpener openDevice_;

  mutable std::mutex mutex_;
  // Signalled when a port opens and when a wait on the device ends.
  std::condition_variable changed_;
  std::shared_ptr<SerialDevice> device_;
  std::string name_;
  Dcb settings_;
  int deviceShares_ = 0;
  std::atomic<bool> lost_{false};  // set under the lock, read without it
  bool interrupted_ = false;       // ends one wait without a port
  bool inputsReported_ = false;
  ModemInputs lastInputs_;
  OutputLines outputs_;
  SendPacing pacing_;
  std::string refusal_;               // why the latest line settings were refused; "" when taken
  std::uint64_t openGeneration_ = 0;  // counts the opens begun and the closes
  std::deque<Request> requests_;
  std::atomic<bool> requestsToWorker_{false};

  // Watching for a port that is away.
  bool reconnect_ = false;
  // name_ is looked for; no device is open. Set under the lock; read
  // without it too, so that the worker's every turn costs no lock while no
  // port is away.
  std::atomic<bool> watched_{false};
  bool announceReturn_ = false;              // it was open and was lost, rather than awaited
  std::optional<std::uint64_t> nextLookMs_;  // when the next look is due; unset: one interval from the first call
  std::optional<DeviceStatus> toldFailure_;  // the failure told while the port is away

  // The open device for AbandonWrites: set and cleared with the device, under
  // its own lock, taken after mutex_ where both are held.
  std::mutex abandonMutex_;
  std::shared_ptr<SerialDevice> abandonable_;
  bool writesAbandoned_ = false;       // until the next Open: a port that comes back takes no writes either
  std::condition_variable abandoned_;  // ends the pause of a paced write
  std::atomic<std::uint64_t> unsentBytes_{0};

  // Worker only, without the lock: the chunk read last, and how many bytes
  // the turn of reading may still read.
  std::array<std::uint8_t, kReadChunk> received_{};
  std::size_t readLeft_ = 0;
  bool lastReadLarge_ = false;  // the last read took kLargeRead or more, until the next poll
  int pollsWithoutLook_ = 0;    // in a row, each after a large read
};

}  // namespace trelvani
