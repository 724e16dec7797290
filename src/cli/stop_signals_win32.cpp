#include <windows.h>

#include <csignal>
#include <mutex>

#include "cli/stop_signals.h"

namespace trelvani {
namespace {

// How long a closing console waits for the run to end and save its files:
// Windows ends the process about 5 s after the close event in any case.
constexpr DWORD kCloseGraceMs = 4500;

// The console calls a plain function without context, on a thread it starts
// for each event: the watcher of the process is reached through here.
struct ConsoleEvents {
  std::mutex mutex;
  StopSignalWatcher* watcher = nullptr;
  // Set when the run has ended; never closed, since a late event may still wait on it.
  HANDLE runEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

ConsoleEvents& Events() {
  static ConsoleEvents events;
  return events;
}

// Ctrl+C is SIGINT; Ctrl+Break, a closed console window, a logoff or a
// shutdown are SIGTERM, as a terminal or a service manager sends on POSIX.
int SignalForEvent(DWORD event) {
  return event == CTRL_C_EVENT ? SIGINT : SIGTERM;
}

bool EndsTheProcessOnReturn(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  ConsoleEvents& events = Events();
  {
    std::lock_guard lock(events.mutex);
    if (events.watcher == nullptr) return FALSE;
    events.watcher->Deliver(SignalForEvent(event));
  }
  if (EndsTheProcessOnReturn(event)) WaitForSingleObject(events.runEnded, kCloseGraceMs);
  return TRUE;
}

}  // namespace

struct StopSignalWatcher::Platform {};

StopSignalWatcher::StopSignalWatcher(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
  ConsoleEvents& events = Events();
  {
    std::lock_guard lock(events.mutex);
    events.watcher = this;
  }
  ResetEvent(events.runEnded);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignalWatcher::~StopSignalWatcher() {
  ConsoleEvents& events = Events();
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  {
    std::lock_guard lock(events.mutex);
    events.watcher = nullptr;
  }
  SetEvent(events.runEnded);
}

}  // namespace trelvani
