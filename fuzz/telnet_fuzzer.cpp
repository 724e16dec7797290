// Feeds arbitrary bytes to the Telnet layer as a port server's, split where
// the input's first byte says, then sends what came through as data. Any
// crash, sanitizer report or broken promise of the layer is a fault: more
// data out than bytes in, more answers than the requests in the input could
// ask for, or data that does not come back unchanged through the encoding.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "port/network/telnet_com_port.h"

namespace {

using trelvani::TelnetComPort;

const TelnetComPort::Clock::time_point kStart{};

// Encoding on one end and decoding on the other gives the data back.
void CheckRoundTrip(std::span<const std::uint8_t> data) {
  const TelnetComPort sender(kStart);
  TelnetComPort receiver(kStart);
  std::vector<std::uint8_t> wire;
  sender.EncodeData(data, wire);
  const std::size_t count = receiver.DecodeInPlace(wire);
  if (count != data.size() || !std::equal(data.begin(), data.end(), wire.begin())) std::abort();
  // A write cut anywhere owes at most one byte to keep the stream whole.
  sender.CompletionAfterCut(std::span(wire).first(wire.size() / 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t part = std::size_t{bytes[0]} + 1;
  std::vector<std::uint8_t> wire(bytes + 1, bytes + size);
  TelnetComPort port(kStart);
  port.TakeOutgoing();
  std::vector<std::uint8_t> data;
  for (std::size_t from = 0; from < wire.size(); from += part) {
    const std::span<std::uint8_t> piece = std::span(wire).subspan(from, std::min(part, wire.size() - from));
    const std::size_t count = port.DecodeInPlace(piece);
    if (count > piece.size()) std::abort();
    data.insert(data.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
  }
  // Each request (three bytes at least) is answered with three bytes at most.
  if (port.TakeOutgoing().size() > wire.size()) std::abort();
  port.SendLineSettings(trelvani::DefaultDcb(), kStart);
  port.SendRts(true, kStart);
  port.TakeOutgoing();
  port.TakeDifferingAnswers();
  port.TakeProblems(kStart + TelnetComPort::kAnswerTime * 2);
  CheckRoundTrip(data);
  return 0;
}
