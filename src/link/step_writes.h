// The engine's way to the port on the worker: the bytes its DATA instructions
// send during one engine step are gathered and go to the port with one write
// when the step ends. A reply written as several DATA lines ("/PONG" then
// ":0D0A") so leaves as one burst, as it would from a program that answers
// with one write, and costs one system call instead of one per line.
//
// Nothing else changes for a script: a DATA that has started still sends all
// its bytes (they are gathered before anything else runs, and the worker
// flushes after every step, also after a stop), no instruction after a
// stopped one adds bytes, the order of the bytes is kept, and a modem line
// change (RTS, DTR, a break) or anything else the engine shows first lets out the bytes sent before it.
// Gathered bytes are shown as sent when they are let out, and only those the
// port took: the monitor shows what went out, in the order the script did
// things.
//
// Threads: the worker only, which runs every engine step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/engine_port.h"

namespace trelvani {

class StepWrites final : public EnginePort {
 public:
  // Enough for a step of ordinary replies; a step that sends more writes in
  // pieces of this size, in order.
  static constexpr std::size_t kCapacity = 4096;

  explicit StepWrites(EnginePort& port) : port_(port) {}

  // Let out what was gathered, then write straight to the port; its result.
  RESULT WriteByte(std::uint8_t byte) override;
  RESULT WriteBytes(std::span<const std::uint8_t> bytes) override;
  // Each lets out what was gathered, then drives the line; the port's result.
  RESULT SetRts(bool on) override;
  RESULT SetDtr(bool on) override;
  RESULT SetBreak(bool on) override;
  // Gathers the bytes, to be written and shown through `channel` when they
  // are let out. The engine always passes its one channel.
  void Send(MainWindowChannel& channel, std::span<const std::uint8_t> bytes) override;
  void LetOut() override { Flush(); }
  bool PortLost() const override { return port_.PortLost(); }

  // Sends what was gathered with one request to the port. The worker calls
  // it after every engine step.
  void Flush();

 private:
  EnginePort& port_;
  MainWindowChannel* channel_ = nullptr;  // where the gathered bytes are shown
  std::array<std::uint8_t, kCapacity> gathered_{};
  std::size_t count_ = 0;
};

}  // namespace trelvani
