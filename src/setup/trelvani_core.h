// The objects the program holds once, for one port: the compiled program and
// its settings, the main-window channel, the engine, the serial port, the log
// file writer and the worker; and what opening or clearing a script does to
// them. The desktop program and the headless runner each hold one.
//
// Threads: everything here is called on the user-interface thread, the one
// that attaches the main window to Channel().
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "compiler/option_registers.h"
#include "compiler/parser.h"
#include "compiler/program.h"
#include "engine/engine.h"
#include "link/communication.h"
#include "link/logger_manager.h"
#include "link/step_writes.h"
#include "platform/clock.h"
#include "recording/logging_file.h"
#include "setup/compile_status.h"
#include "setup/log_recorder.h"
#include "setup/notice_handlers.h"

namespace trelvani {

class TrelvaniCore {
 public:
  // `reportOpenFailure` shows the user why a port could not be opened;
  // `openDevice` opens a port's device (tests play devices through it).
  explicit TrelvaniCore(CCommunication::OpenFailureReporter reportOpenFailure,
                        CCommunication::DeviceOpener openDevice = OpenPortDevice);
  TrelvaniCore(const TrelvaniCore&) = delete;
  TrelvaniCore& operator=(const TrelvaniCore&) = delete;
  // Stops the worker (the main window must be detached by then, or its
  // thread must have waited for HasEnded()), then closes the port.
  ~TrelvaniCore();

  MainWindowChannel& Channel() { return channel_; }
  const CompiledProgram& Program() const { return program_; }
  OptionRegisters& Registers() { return registers_; }
  Engine& GetEngine() { return engine_; }
  CCommunication& GetCommunication() { return port_; }
  CLoggingFile& LoggingFile() { return loggingFile_; }
  CLoggerManager& GetLoggerManager() { return manager_; }

  // Opening a script: the settings reset (one stop bit), the compilation
  // (every error becomes a status text), the listing, then the script's stop
  // bits and the log file extension.
  void OpenScript(const std::string& path, std::vector<std::string>& listing);
  // Clearing the script: the settings reset and an empty listing. The
  // compiled program and the log file extension stay.
  void ClearScript(std::vector<std::string>& listing);
  // The stop bits the open script asks for: two when its stop-bits setting
  // is 2, else one.
  std::uint8_t ScriptStopBits() const;

  // Starts `window`'s monitor lines with the local time at which their first
  // byte was read or written, with a new line after a silence of more than
  // `lineGapMs`, when `on`; no times otherwise (the default).
  void ShowMonitorTimes(NoticeHandlers& window, bool on, std::uint32_t lineGapMs);

  // Starts the worker, last of all at start-up, and hands it the port's
  // requests. False when it cannot start.
  bool StartWorker() {
    port_.HandRequestsToWorker();
    return manager_.Start();
  }

  // Handles the messages waiting on the channel, and those that arrive
  // within the given time while none waits.
  using Dispatcher = std::function<void(std::chrono::milliseconds)>;
  // Ends the worker while still handling what it sends, so that every byte
  // it received reaches the log file and the monitor: asks it to stop (a
  // write it is stuck in is abandoned), dispatches until it has ended, then
  // joins it. Gives up after `limit`, leaving the worker asked to stop (detach
  // the main window, and a later Stop ends it). True when it ended. By
  // default the channel's own DispatchPendingMessages dispatches.
  bool StopWorker(std::chrono::milliseconds limit, const Dispatcher& dispatch = {});

 private:
  void ResetScriptSettings();

  MainWindowChannel channel_;
  SystemClock clock_;
  MonitorTimeClock monitorTimes_{clock_};
  CompiledProgram program_;
  OptionRegisters registers_;
  StatusTextCompileSink compileMessages_{channel_};
  ScriptCompiler compiler_{program_, registers_, compileMessages_};
  CLoggingFile loggingFile_;
  LogRecorder recorder_{loggingFile_, channel_};
  CCommunication port_;
  StepWrites stepWrites_{port_};
  Engine engine_;
  CLoggerManager manager_;
};

}  // namespace trelvani
