// The eight notices the worker, the engine and the compiler send to the main
// window, with their parameter and answer types.
#pragma once

#include <cstdint>

namespace trelvani {

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

inline constexpr unsigned WM_APP = 0x8000;

// wParam: the received byte (0 to 255); lParam: 0.
inline constexpr unsigned WM_APP_RECEIVED_BYTE = WM_APP + 0;
// wParam: the sent byte (0 to 255); lParam: 0.
inline constexpr unsigned WM_APP_SENT_BYTE = WM_APP + 1;
// wParam: pointer to bytes, valid only during the send; lParam: their count.
inline constexpr unsigned WM_APP_RECEIVED_TEXT = WM_APP + 2;
// wParam: the group of view controls to refresh; lParam: 0.
inline constexpr unsigned WM_APP_REFRESH = WM_APP + 3;
// wParam: 0; lParam: pointer to a zero-terminated text, valid only during the send.
inline constexpr unsigned WM_APP_STATUS_TEXT = WM_APP + 4;
// wParam: signal mask; lParam: asked level (1 on, 0 off).
// Answer: nonzero in its low 16 bits when the signal is at that level.
inline constexpr unsigned WM_APP_QUERY_SIGNAL = WM_APP + 5;
// wParam: signal mask; lParam: new level (1 on, 0 off).
inline constexpr unsigned WM_APP_SIGNAL_CHANGED = WM_APP + 6;
// wParam: 0; lParam: 0. Close the log file and open the next number.
inline constexpr unsigned WM_APP_LOG_FILE_CHANGE = WM_APP + 7;

// The groups of view controls a refresh brings up to date.
inline constexpr int UPDATE_ALL = 0;
inline constexpr int UPDATE_RUN_STATE = 1;  // the engine started or stopped
inline constexpr int UPDATE_LOGGING = 2;    // logging started or stopped
inline constexpr int UPDATE_MONITOR = 3;    // bytes were added to the monitor
inline constexpr int UPDATE_CONSOLE = 4;
inline constexpr int UPDATE_SCRIPT_CLEARED = 5;
inline constexpr int UPDATE_SCRIPT_OPENED = 6;
inline constexpr int UPDATE_STATUS = 7;  // the status texts changed

}  // namespace trelvani
