// The worker: runs the engine's timer, takes console bytes, polls the port
// and steps the engine, and gives every received byte its path: the engine
// first, then the OMIT filter, then the user interface, a second time when it
// is the ENCODE byte.
//
// Each iteration takes every byte that is waiting, from the console and from
// the port, and steps the engine after each byte that releases a process, so
// a script sees what it would see with one byte per iteration (a following
// WAIT DATA misses nothing) while the port is read in chunks. What a step's
// DATA instructions send leaves with one write when the step ends.
//
// Received bytes are recorded in the log file as they pass into the channel,
// here on the worker: recording never waits for the window. The notices
// (bytes to show, texts) are collected and handed to the user-interface
// thread together: once the oldest has waited a millisecond (two at most,
// the clock counting whole ones) or they carry 64 KiB. Waking the
// user-interface thread costs more than handling a notice, and on a small
// machine the thread woken takes the processor the device's answer needs;
// doing it once a millisecond instead of after every reply keeps a scripted
// answer as quick as a plain program's. The worker never waits for a batch to
// be handled: while the window is busy with one, the next goes on growing up
// to the channel's backlog limit, and the traffic beyond it is skipped on
// screen and said so (MainWindowChannel).
//
// Before the script's first step the worker looks at the port once, without
// reading it, so that what the port said as it opened (a port server's
// answers to the line settings) is told before anything the script does.
//
// The port's requests (CCommunication::RequestOpen and the others) are
// carried out before each poll, so that every call that may wait on the
// device is made here, never on the user-interface thread.
//
// Bytes that could not be sent are told once the script has stopped (and at
// the end), as one status text of the port (CCommunication).
//
// A port that is away and watched for (CCommunication::SetReconnect) is
// looked for before each poll when a look is due on the worker's clock, and
// the wait between iterations ends when the next look is due; the script
// runs on meanwhile.
//
// Between iterations the worker waits on the port for as long as the engine
// allows: 1 ms while a process is ready or notices wait to be handed over,
// until the next WAIT TIME runs out or the next look for a port that is
// away, at most a second when nothing is due; a received byte, a change of
// the port's input lines, a console byte, a start, a signal change or a stop
// ends the wait at once. A device that cannot tell a change of its lines is
// looked at every millisecond while a script waits for one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/channel.h"
#include "compiler/option_registers.h"
#include "engine/engine.h"
#include "link/communication.h"
#include "link/step_writes.h"
#include "link/worker_thread.h"
#include "platform/clock.h"

namespace trelvani {

// "ワーカーが止まった (%s)": the worker ended on an unexpected exception.
std::string WorkerFailureText(std::string_view what);

class CLoggerManager : public CWorkerThread {
 public:
  static constexpr std::size_t kChunk = 4096;

  CLoggerManager(Engine& engine, const OptionRegisters& registers, MainWindowChannel& channel, const Clock& clock);
  ~CLoggerManager() override;

  // The port the worker polls; null for none. Set before Start.
  void SetPort(CCommunication* port) { port_ = port; }
  // The engine's gathered writes, let out after every step; null when the
  // engine writes to its port directly. Set before Start.
  void SetStepWrites(StepWrites* writes) { stepWrites_ = writes; }

  // User-interface thread: a byte from the console, to be treated as
  // received. Returns 0.
  int QueueConsoleByte(std::uint8_t byte);

  // Any thread: the worker has work now (a start, a signal change); ends its wait.
  void RequestWork() { WakeWorker(); }

 protected:
  void OnStart() override;
  void OnStep() override;
  void OnEnd() override;
  void OnEnded() override;
  void OnFailure(const std::string& what) override;
  void OnStopRequested() override;
  void WaitForWork() override;
  void WakeWorker() override;

 private:
  void StepEngine();
  void HandOverNoticesWhenDue();
  void RunTimerTicks();
  void DeliverConsoleBytes();
  void PollPort();
  // The path of `count` received bytes in order, stepping the engine after
  // each byte that releases a process.
  void DeliverReceivedBytes(const std::uint8_t* bytes, std::size_t count);
  // The port's input lines are at these levels now; the engine learns them
  // before the window does, which gets the batch later.
  void ReportInputs(const std::optional<ModemInputs>& inputs);
  void ShowReceived(const std::uint8_t* bytes, std::size_t count);
  void ReportUnsentOnceStopped();

  Engine& engine_;
  const OptionRegisters& registers_;
  MainWindowChannel& channel_;
  const Clock& clock_;
  CCommunication* port_ = nullptr;
  StepWrites* stepWrites_ = nullptr;

  std::uint64_t tickBase_ = 0;                   // the time up to which timer ticks have run
  std::optional<std::uint64_t> batchStartedMs_;  // when the notices not yet handed over began

  std::mutex consoleMutex_;
  std::vector<std::uint8_t> consoleQueue_;  // guarded by consoleMutex_

  // Worker only.
  std::vector<std::uint8_t> consoleTaken_;
  std::array<std::uint8_t, 2 * kChunk> shown_{};  // room for every byte twice (ENCODE)
};

}  // namespace trelvani
