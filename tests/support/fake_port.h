// A port for tests: records what is written and how the modem lines are
// driven, and can play a port that is not open.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_port.h"

namespace trelvani::testing {

class FakePort : public EnginePort {
 public:
  // While closed, every operation fails with RESULT_FAILED as a port that is
  // not open does.
  void SetOpen(bool open);

  RESULT WriteByte(std::uint8_t byte) override;
  RESULT SetRts(bool on) override;
  RESULT SetDtr(bool on) override;
  RESULT SetBreak(bool on) override;
  void LetOut() override {
    if (onLetOut) onLetOut();
  }

  // Called each time the engine lets out what it sent.
  std::function<void()> onLetOut;

  // Every byte WriteByte was given, also while closed.
  std::vector<std::uint8_t> WrittenBytes() const;
  // Every SetRts call in order, also while closed.
  std::vector<bool> RtsCalls() const;
  // Every SetDtr and SetBreak call in order, also while closed: "DTR ON",
  // "DTR OFF", "BREAK ON", "BREAK OFF".
  std::vector<std::string> LineCalls() const;

 private:
  mutable std::mutex mutex_;
  bool open_ = true;
  std::vector<std::uint8_t> written_;
  std::vector<bool> rtsCalls_;
  std::vector<std::string> lineCalls_;
};

}  // namespace trelvani::testing
