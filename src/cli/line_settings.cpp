/*
 * Converts line settings from text to a Dcb and back, using the same tables of names in both
 * directions. Parsing splits the text at commas, converts every field, reports the first problem
 * in field order, and only then fills in a default Dcb and has the combination checked. `error`
 * must be empty on entry, because any text in it counts as a failure.
 */
#include "cli/line_settings.h"

#include <charconv>
#include <vector>

namespace trelvani {
namespace {

std::vector<std::string_view> SplitAtCommas(std::string_view text) {
  std::vector<std::string_view> fields;
  // A trailing comma gives an empty last field, so "9600,8,N,1," has five fields and is refused
  // for its flow control. The views point into the caller's text and must not outlive it.
  for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos; text.remove_prefix(comma + 1)) {
    fields.push_back(text.substr(0, comma));
  }
  fields.push_back(text);
  return fields;
}

// A whole number, or none; `tooLarge` tells a number past 32 bits apart
// from what is no number at all.
std::optional<std::uint32_t> Number(std::string_view field, bool* tooLarge = nullptr) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // On overflow from_chars still moves past all the digits, so `end` tells 4294967296, which is
  // too large, from 4294967296x, which is no number. Both give no value.
  if (tooLarge != nullptr) *tooLarge = error == std::errc::result_out_of_range && end == field.data() + field.size();
  if (error != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
  return value;
}

struct Named {
  std::string_view name;
  std::uint8_t value;
};

constexpr Named kParities[] = {
    {"N", kNoParity}, {"O", kOddParity}, {"E", kEvenParity}, {"M", kMarkParity}, {"S", kSpaceParity}};
constexpr Named kStopBits[] = {{"1", kOneStopBit}, {"1.5", kOneAndHalfStopBits}, {"2", kTwoStopBits}};

// Names must match exactly, case included: "n" is no parity.
std::optional<std::uint8_t> Lookup(const Named* table, std::size_t size, std::string_view name) {
  for (std::size_t i = 0; i < size; ++i) {
    if (table[i].name == name) return table[i].value;
  }
  return std::nullopt;
}

struct NamedFlow {
  std::string_view name;
  FlowControl flow;
};

constexpr NamedFlow kFlows[] = {
    {"none", FlowControl::kNone}, {"rtscts", FlowControl::kRtsCts}, {"xonxoff", FlowControl::kXonXoff}};

std::optional<FlowControl> Flow(std::string_view name) {
  for (const NamedFlow& flow : kFlows) {
    if (flow.name == name) return flow.flow;
  }
  return std::nullopt;
}

std::string_view NameOf(const Named* table, std::size_t size, std::uint8_t value) {
  for (std::size_t i = 0; i < size; ++i) {
    if (table[i].value == value) return table[i].name;
  }
  return "?";
}

}  // namespace

std::optional<Dcb> ParseLineSettings(std::string_view text, std::string& error) {
  const std::vector<std::string_view> fields = SplitAtCommas(text);
  if (fields.size() < 4 || fields.size() > 5) {
    error = "expected BAUD,BITS,PARITY,STOP[,FLOW], e.g. 9600,8,N,1";
    return std::nullopt;
  }
  bool baudTooLarge = false;
  const auto baud = Number(fields[0], &baudTooLarge);
  const auto bits = Number(fields[1]);
  const auto parity = Lookup(kParities, std::size(kParities), fields[2]);
  const auto stop = Lookup(kStopBits, std::size(kStopBits), fields[3]);
  // A missing fifth field means no flow control, while an unknown name gives no value and is
  // refused below.
  const auto flow = fields.size() == 5 ? Flow(fields[4]) : std::optional<FlowControl>(FlowControl::kNone);
  // This test must come first: a baud rate that is too large also has no value and would otherwise
  // be told as not being a number.
  if (baudTooLarge)
    error = "the baud rate is too large (at most 4294967295)";
  else if (!baud || *baud == 0)
    error = "the baud rate must be a number above 0";
  else if (!bits || *bits < 5 || *bits > 8)
    error = "the data bits must be 5, 6, 7 or 8";
  else if (!parity)
    error = "the parity must be N, O, E, M or S";
  else if (!stop)
    error = "the stop bits must be 1, 1.5 or 2";
  else if (!flow)
    error = "the flow control must be none, rtscts or xonxoff";
  if (!error.empty()) return std::nullopt;
  Dcb dcb = DefaultDcb();
  dcb.BaudRate = *baud;
  dcb.ByteSize = static_cast<std::uint8_t>(*bits);
  dcb.Parity = *parity;
  dcb.StopBits = *stop;
  dcb = WithFlowControl(dcb, *flow);
  // Each field is valid by itself at this point; what can still fail is how they go together.
  if (!IsAcceptedDcb(dcb)) {
    error = "this combination of data bits and stop bits is not possible";
    return std::nullopt;
  }
  return dcb;
}

std::string FormatLineSettings(const Dcb& dcb) {
  std::string_view flow = "other";
  for (const NamedFlow& named : kFlows) {
    // If applying a flow control changes nothing, the Dcb already has it. This avoids naming the
    // fields that make up each kind.
    if (WithFlowControl(dcb, named.flow) == dcb) flow = named.name;
  }
  return std::to_string(dcb.BaudRate) + "," + std::to_string(dcb.ByteSize) + "," +
         std::string(NameOf(kParities, std::size(kParities), dcb.Parity)) + "," +
         std::string(NameOf(kStopBits, std::size(kStopBits), dcb.StopBits)) + "," + std::string(flow);
}

}  // namespace trelvani
