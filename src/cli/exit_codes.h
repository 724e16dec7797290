#pragma once

namespace trelvani {

inline constexpr int kExitOk = 0;
inline constexpr int kExitScriptMessages = 1;  // the script gave at least one status text
inline constexpr int kExitUsage = 2;           // a wrong command line
inline constexpr int kExitIoError = 3;         // an output file could not be written
inline constexpr int kExitSystemError = 4;     // the system refused what the command needed

}  // namespace trelvani
