// The worker: runs the engine's timer, takes console bytes, polls the port
// and steps the engine, and gives every received byte its path: the engine
// first, then the OMIT filter, then the user interface, a second time when it
// is the ENCODE byte.
//
// Each iteration takes every byte that is waiting, from the console and from
// the port, and steps the engine after each byte that releases a process, so
// a script sees what it would see with one byte per iteration (a following
// WAIT DATA misses nothing) while the port is read in chunks. What a step's
// DATA instructions send leaves with one write when the step ends. The notices of
// an iteration go to the user-interface thread in one batch at its end (the
// worker goes on while they are handled, and waits for them before the next
// batch), or earlier with a question that needs an answer. Between iterations the worker
// waits on the port for as long as the engine allows: 1 ms while a process is
// ready or waits for CTS, until the next WAIT TIME runs out, at most a second
// when nothing is due; a received byte, a console byte, a start, a signal
// change or a stop ends the wait at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "compiler/option_registers.h"
#include "engine/engine.h"
#include "link/channel.h"
#include "link/clock.h"
#include "link/communication.h"
#include "link/step_writes.h"
#include "link/worker_thread.h"

namespace trelvani {

class CLoggerManager : public CWorkerThread {
 public:
  static constexpr std::size_t kChunk = 4096;

  CLoggerManager(Engine& engine, const OptionRegisters& registers, MainWindowChannel& channel,
                 const MillisecondClock& clock);
  ~CLoggerManager() override;

  // The port the worker polls; null for none. Set before Start.
  void SetPort(CCommunication* port) { port_ = port; }
  // The engine's gathered writes, let out after every step; null when the
  // engine writes to its port directly. Set before Start.
  void SetStepWrites(StepWrites* writes) { stepWrites_ = writes; }

  // User-interface thread: a byte from the console, to be treated as
  // received. Returns 0.
  int QueueConsoleByte(std::uint8_t byte);

  // Worker: the path of one received byte. Returns 0.
  int DeliverReceivedByte(std::uint8_t byte);
  // Worker: the same for `count` bytes in order, stepping the engine after
  // each byte that releases a process.
  void DeliverReceivedBytes(const std::uint8_t* bytes, std::size_t count);

  // Worker, from the port's OnByte: keeps a byte read from the port. Returns
  // nonzero when the chunk is full, which ends the poll so that the chunk is
  // delivered before more is read.
  int AcceptPortByte(std::uint8_t byte);

  // Any thread: the worker has work now (a start, a signal change); ends its wait.
  void RequestWork() { WakeWorker(); }

 protected:
  void OnStart() override;
  void OnStep() override;
  void OnEnd() override;
  void WaitForWork() override;
  void WakeWorker() override;

 private:
  void StepEngine();
  void RunTimerTicks();
  void DeliverConsoleBytes();
  void PollPort();
  void ShowReceived(const std::uint8_t* bytes, std::size_t count);

  Engine& engine_;
  const OptionRegisters& registers_;
  MainWindowChannel& channel_;
  const MillisecondClock& clock_;
  CCommunication* port_ = nullptr;
  StepWrites* stepWrites_ = nullptr;

  std::uint64_t tickBase_ = 0;  // the time up to which timer ticks have run

  std::mutex consoleMutex_;
  std::vector<std::uint8_t> consoleQueue_;  // guarded by consoleMutex_

  // Worker only.
  std::vector<std::uint8_t> consoleTaken_;
  std::array<std::uint8_t, kChunk> portBytes_{};
  std::size_t portByteCount_ = 0;
  std::array<std::uint8_t, 2 * kChunk> shown_{};  // room for every byte twice (ENCODE)
};

}  // namespace trelvani
