// What the core tells the user interface: one small struct per notice, and
// Notice, the variant that carries any of them through the channel. A
// notice that refers to bytes (a ByteRun) views them only while it is sent;
// the channel copies them when it keeps the notice for later. The others own
// what they carry.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "channel/byte_times.h"

namespace trelvani {

// The groups of view controls a refresh brings up to date.
inline constexpr int UPDATE_ALL = 0;
inline constexpr int UPDATE_RUN_STATE = 1;  // the engine started or stopped
inline constexpr int UPDATE_LOGGING = 2;    // logging started or stopped
inline constexpr int UPDATE_MONITOR = 3;    // bytes were added to the monitor
inline constexpr int UPDATE_CONSOLE = 4;
inline constexpr int UPDATE_SCRIPT_CLEARED = 5;
inline constexpr int UPDATE_SCRIPT_OPENED = 6;
inline constexpr int UPDATE_STATUS = 7;  // the status texts changed

enum class ByteRunKind {
  kReceived,  // read from the port or given by the console's Receive: logged, then shown
  kSent,      // went out to the port: shown only
  kLogText,   // the text of a LOG instruction: recorded as received bytes
};

// Bytes in the order they were read or written, with the time they were
// (kNoByteTime when the channel had no MonitorTimeClock).
struct ByteRun {
  ByteRunKind kind = ByteRunKind::kReceived;
  std::span<const std::uint8_t> bytes;
  std::int64_t timeMs = kNoByteTime;
};

// The view's controls of `group` (UPDATE_*) are to be brought up to date.
struct Refresh {
  int group = UPDATE_ALL;
};

// One line for the Status pane.
struct StatusText {
  std::string text;
};

// The port's CTS line is now at this level (the first poll after an open
// says it, later polls each change).
struct CtsChanged {
  bool on = false;
};

// The port's DSR, DCD and RI lines are now at these levels (the first poll
// after an open says them, later polls each change of any).
struct ModemLinesChanged {
  bool dsr = false;
  bool dcd = false;
  bool ri = false;
};

enum class OutputLine { kRts, kDtr };

// The port's RTS or DTR line was driven to this level, by a script or by the
// user (an open port only; a port without modem lines takes it as done).
struct OutputLineDriven {
  OutputLine line = OutputLine::kRts;
  bool on = false;
};

// FCHANGE: the log file, when one is open, is closed and the next number
// opened. The channel's recorder has done so by the time the window sees it.
struct LogFileChange {};

// The log file lost bytes (a write failed, the file was removed) or the next
// one could not be opened: `text` says which and why, once per run of
// failures; `loggingEnded` when logging is off now.
struct LogFileFailed {
  std::string text;
  bool loggingEnded = false;
};

// The window fell behind and the channel left these bytes out of what it
// handed over (they are recorded all the same): the traffic views skip them
// here, where the notice stands among the others.
struct TrafficSkipped {
  std::uint64_t receivedBytes = 0;
  std::uint64_t sentBytes = 0;
};

enum class PortState {
  kClosed,      // no port is open (also after an open that failed)
  kConnecting,  // an open was asked for and has not finished yet
  kOpen,
  kLost,  // the open port hung up or failed and was closed (and may be watched for)
};

// The port's state changed. After an open that failed, `failure` says so
// (OpenFailureText) and `reason` gives the system's explanation; both are
// empty otherwise.
struct PortStateChanged {
  PortState state = PortState::kClosed;
  std::string failure;
  std::string reason;
};

// The result of line settings the user asked for: taken by the port, or
// refused (the port keeps the ones it had), with the device's reason.
struct LineSettingsApplied {
  bool accepted = false;
  std::string refusal;
};

using Notice = std::variant<ByteRun, Refresh, StatusText, CtsChanged, ModemLinesChanged, OutputLineDriven,
                            LogFileChange, LogFileFailed, TrafficSkipped, PortStateChanged, LineSettingsApplied>;

}  // namespace trelvani
