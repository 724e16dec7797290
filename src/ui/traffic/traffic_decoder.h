// The bytes of one direction of the traffic as text to show: Shift-JIS or
// UTF-8, with every control character (0x00-0x1F, 0x7F: CR as <0D>, LF as
// <0A>) and every byte that is no part of a character shown as "<XX>", its
// value in hexadecimal, which every font can draw (the Control Pictures
// block, ␍ ␊, is missing from the usual fixed-pitch and CJK faces). A
// character whose bytes are split across calls is completed by the next call.
//
// Threads: any, one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "ui/console/console_text.h"

namespace trelvani {

class TrafficDecoder {
 public:
  explicit TrafficDecoder(ConsoleEncoding encoding = ConsoleEncoding::kShiftJis);
  ~TrafficDecoder();
  TrafficDecoder(TrafficDecoder&&) noexcept;
  TrafficDecoder& operator=(TrafficDecoder&&) noexcept;

  // Appends the text of `bytes` to `out`, as UTF-8.
  void Decode(std::span<const std::uint8_t> bytes, std::string& out);
  // Forgets a character begun and not finished.
  void Reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace trelvani
