#pragma once

namespace trelvani {

inline constexpr int kExitOk = 0;
inline constexpr int kExitScriptMessages = 1;  // the script gave at least one status text
inline constexpr int kExitUsage = 2;           // a wrong command line, a script or port that cannot be used
inline constexpr int kExitIoError = 3;         // an output could not be written, or a received byte recorded
inline constexpr int kExitPortLost = 4;        // `run`: the port went away during the run
inline constexpr int kExitSystemError = 5;     // the system refused what the command needed
inline constexpr int kExitTransferFailed = 6;  // `send`, `receive`: the transfer failed
inline constexpr int kExitTimeout = 124;       // `run`: the time-out passed
inline constexpr int kExitSignalBase = 128;    // `run`: plus the stop signal's number
inline constexpr int kExitReaderGone = 141;    // the reader of stdout or stderr went away, as a death by SIGPIPE shows

}  // namespace trelvani
