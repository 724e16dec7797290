#include "port/network/telnet_com_port.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace trelvani {
namespace {

using namespace telnet;

std::uint8_t ParityValue(std::uint8_t parity) {
  switch (parity) {
    case kOddParity:
      return kParityOdd;
    case kEvenParity:
      return kParityEven;
    case kMarkParity:
      return kParityMark;
    case kSpaceParity:
      return kParitySpace;
    default:
      return kParityNone;
  }
}

std::uint8_t StopSizeValue(std::uint8_t stopBits) {
  switch (stopBits) {
    case kTwoStopBits:
      return kStopSizeTwo;
    case kOneAndHalfStopBits:
      return kStopSizeOneAndHalf;
    default:
      return kStopSizeOne;
  }
}

// The same flags the local port turns into CRTSCTS, IXON and IXOFF.
std::uint8_t FlowControlValue(const Dcb& dcb) {
  if ((dcb.flags & kDcbOutxCtsFlow) != 0 || FlagField(dcb.flags, kDcbRtsControl) == kRtsControlHandshake) {
    return kControlHardwareFlow;
  }
  if ((dcb.flags & (kDcbOutX | kDcbInX)) != 0) return kControlXonXoff;
  return kControlNoFlow;
}

// The option's slot among those this client takes part in, on our side
// (`ours`) or the server's; nothing for an option it refuses.
std::optional<std::size_t> SlotFor(std::uint8_t option, bool ours) {
  switch (option) {
    case kOptionBinary:
      return 0;
    case kOptionSuppressGoAhead:
      return 1;
    case kOptionComPort:
      // Only the client offers the port; a server offering one is refused.
      return ours ? std::optional<std::size_t>(2) : std::nullopt;
    default:
      return std::nullopt;
  }
}

// Texts for the user go on one line, separated by "; ".
void AppendText(std::string& texts, const std::string& text) {
  if (!texts.empty()) texts += "; ";
  texts += text;
}

std::uint32_t BigEndian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (const std::uint8_t byte : bytes) value = (value << 8) | byte;
  return value;
}

}  // namespace

TelnetComPort::TelnetComPort(Clock::time_point now) : negotiationDeadline_(now + kAnswerTime) {
  sub_.reserve(kLongestSubnegotiation);
  us_[kBinarySlot] = OptionState::kWantYes;
  him_[kBinarySlot] = OptionState::kWantYes;
  us_[kComPortSlot] = OptionState::kWantYes;
  QueueOption(kWill, kOptionBinary);
  QueueOption(kDo, kOptionBinary);
  QueueOption(kWill, kOptionComPort);
}

std::size_t TelnetComPort::DecodeInPlace(std::span<std::uint8_t> bytes) {
  std::size_t out = 0;
  for (std::size_t in = 0; in < bytes.size(); ++in) {
    const std::uint8_t byte = bytes[in];
    switch (parse_) {
      case Parse::kData:
        if (byte == kIac) {
          parse_ = Parse::kIac;
        } else if (byte == 0 && afterCr_ && !ReceivesBinary()) {
          afterCr_ = false;  // the NUL a Telnet sender puts after a bare CR
        } else {
          afterCr_ = byte == '\r';
          bytes[out++] = byte;
        }
        break;
      case Parse::kIac:
        parse_ = Parse::kData;
        if (byte == kIac) {
          afterCr_ = false;
          bytes[out++] = byte;
        } else if (byte >= kWill && byte <= kDont) {
          verb_ = byte;
          parse_ = Parse::kOption;
        } else if (byte == kSb) {
          parse_ = Parse::kSubOption;
        }  // any other command (NOP, go-ahead, data mark...) carries nothing for us
        break;
      case Parse::kOption:
        HandleOption(verb_, byte);
        parse_ = Parse::kData;
        break;
      case Parse::kSubOption:
        subOption_ = byte;
        sub_.clear();
        subTooLong_ = false;
        parse_ = Parse::kSubData;
        break;
      case Parse::kSubData:
        if (byte == kIac) {
          parse_ = Parse::kSubIac;
        } else {
          AddToSubnegotiation(byte);
        }
        break;
      case Parse::kSubIac:
        if (byte == kIac) {
          parse_ = Parse::kSubData;
          AddToSubnegotiation(byte);
        } else if (byte == kSe) {
          parse_ = Parse::kData;
          if (!subTooLong_) HandleSubnegotiation();
        } else {
          // A broken subnegotiation: drop it and read the byte as the command
          // it introduces.
          parse_ = Parse::kIac;
          --in;
        }
        break;
    }
  }
  return out;
}

void TelnetComPort::EncodeData(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& wire) const {
  const bool binary = SendsBinary();
  wire.reserve(wire.size() + data.size() + data.size() / 8);
  for (const std::uint8_t byte : data) {
    wire.push_back(byte);
    if (byte == kIac) {
      wire.push_back(kIac);
    } else if (byte == '\r' && !binary) {
      wire.push_back(0);
    }
  }
}

std::optional<std::uint8_t> TelnetComPort::CompletionAfterCut(std::span<const std::uint8_t> sent) const {
  const auto lastOther = std::find_if(sent.rbegin(), sent.rend(), [](std::uint8_t byte) { return byte != kIac; });
  if ((lastOther - sent.rbegin()) % 2 != 0) return kIac;
  if (!sent.empty() && sent.back() == '\r' && !SendsBinary()) return std::uint8_t{0};
  return std::nullopt;
}

void TelnetComPort::SendLineSettings(const Dcb& dcb, Clock::time_point now) {
  if (us_[kComPortSlot] != OptionState::kYes) return;
  SendSetting(kBaudRate, kSetBaudRate, dcb.BaudRate, 4, now);
  SendSetting(kDataSize, kSetDataSize, dcb.ByteSize, 1, now);
  SendSetting(kParity, kSetParity, ParityValue(dcb.Parity), 1, now);
  SendSetting(kStopSize, kSetStopSize, StopSizeValue(dcb.StopBits), 1, now);
  SendSetting(kFlowControl, kSetControl, FlowControlValue(dcb), 1, now);
  // Servers answer the mask with the modem state itself, or not at all: no
  // answer is awaited.
  const std::uint8_t modemMask[] = {kModemCts | kModemDsr | kModemRi | kModemDcd | kModemCtsChanged | kModemDsrChanged |
                                    kModemRiEnded | kModemDcdChanged};
  QueueCommand(kSetModemStateMask, modemMask);
  const std::uint8_t lineMask[] = {kLineBreak};
  QueueCommand(kSetLineStateMask, lineMask);
}

void TelnetComPort::SendRts(bool on, Clock::time_point now) {
  SendControl(kRts, on ? kControlRtsOn : kControlRtsOff, now);
}

void TelnetComPort::SendDtr(bool on, Clock::time_point now) {
  SendControl(kDtr, on ? kControlDtrOn : kControlDtrOff, now);
}

void TelnetComPort::SendBreak(bool on, Clock::time_point now) {
  SendControl(kBreak, on ? kControlBreakOn : kControlBreakOff, now);
}

void TelnetComPort::SendControl(Answer kind, std::uint8_t value, Clock::time_point now) {
  if (us_[kComPortSlot] != OptionState::kYes) return;
  SendSetting(kind, kSetControl, value, 1, now);
}

std::vector<std::uint8_t> TelnetComPort::TakeOutgoing() {
  return std::exchange(outgoing_, {});
}

bool TelnetComPort::AwaitsAnswers(Clock::time_point now) const {
  const bool negotiating = us_[kBinarySlot] == OptionState::kWantYes || him_[kBinarySlot] == OptionState::kWantYes ||
                           us_[kComPortSlot] == OptionState::kWantYes;
  if (negotiating && now < negotiationDeadline_) return true;
  for (const Awaited& awaited : awaited_) {
    if (awaited.outstanding > 0 && now < awaited.deadline) return true;
  }
  return false;
}

std::string TelnetComPort::ComPortProblem() const {
  switch (us_[kComPortSlot]) {
    case OptionState::kWantYes:
      return "the port server did not answer the Telnet negotiation within 1 s (for a raw TCP port, use tcp://)";
    case OptionState::kNo:
      return "the port server refuses the COM-PORT-OPTION: it keeps its own line settings and modem lines";
    case OptionState::kYes:
      break;
  }
  return "";
}

std::string TelnetComPort::TellComPortProblem() {
  (ComPortRefused() ? comPortRefusalReported_ : negotiationReported_) = true;
  return ComPortProblem();
}

std::string TelnetComPort::TakeDifferingAnswers() {
  // A modem line's answer is the port's news, not the settings': it stays
  // for TakeProblems, told as any other lie about a line is.
  const auto lineSettings = std::stable_partition(differing_.begin(), differing_.end(),
                                                  [](const Differing& answer) { return answer.kind <= kFlowControl; });
  std::string texts;
  for (auto answer = differing_.begin(); answer != lineSettings; ++answer) AppendText(texts, answer->text);
  differing_.erase(differing_.begin(), lineSettings);
  return texts;
}

std::string TelnetComPort::TakeProblems(Clock::time_point now) {
  if (!negotiationReported_ && us_[kComPortSlot] == OptionState::kWantYes && now >= negotiationDeadline_) {
    negotiationReported_ = true;
    AddProblem(ComPortProblem());
  }
  if (!comPortRefusalReported_ && ComPortRefused()) {
    comPortRefusalReported_ = true;
    AddProblem(ComPortProblem());
  }
  for (const Differing& answer : differing_) Report(answer.kind, answer.text);
  differing_.clear();
  GiveUpOverdueAnswers(now);
  return std::exchange(problems_, {});
}

void TelnetComPort::GiveUpOverdueAnswers(Clock::time_point now) {
  for (std::size_t kind = 0; kind < kAnswerKinds; ++kind) {
    Awaited& awaited = awaited_[kind];
    if (awaited.outstanding == 0 || now < awaited.deadline) continue;
    awaited.outstanding = 0;
    unanswered_[kind] = true;
    Report(static_cast<Answer>(kind), std::string("the port server did not confirm ") +
                                          AnswerName(static_cast<Answer>(kind)) + " within 1 s; going on without it");
  }
}

void TelnetComPort::HandleOption(std::uint8_t verb, std::uint8_t option) {
  const bool ours = verb == kDo || verb == kDont;
  const bool enable = verb == kDo || verb == kWill;
  const std::optional<std::size_t> slot = SlotFor(option, ours);
  if (!slot) {
    // Refuse what we do not support, once for each option and side: a server
    // that asks again and again (and need not read our answers) would
    // otherwise have us queue refusals without end. Agreeing to switch it off
    // needs no answer.
    std::bitset<256>& refused = ours ? refusedOurs_ : refusedHis_;
    if (enable && !refused.test(option)) {
      refused.set(option);
      QueueOption(ours ? kWont : kDont, option);
    }
    return;
  }
  OptionState& state = ours ? us_[*slot] : him_[*slot];
  const OptionState wanted = enable ? OptionState::kYes : OptionState::kNo;
  // Answer a request only when it changes the state, never an answer to our
  // own request: so the two ends cannot loop.
  if (state != wanted && state != OptionState::kWantYes) {
    QueueOption(ours ? (enable ? kWill : kWont) : (enable ? kDo : kDont), option);
  }
  state = wanted;
}

void TelnetComPort::AddToSubnegotiation(std::uint8_t byte) {
  if (sub_.size() < kLongestSubnegotiation) {
    sub_.push_back(byte);
  } else {
    subTooLong_ = true;
  }
}

void TelnetComPort::HandleSubnegotiation() {
  if (subOption_ != kOptionComPort || sub_.empty()) return;
  const std::span<const std::uint8_t> value = std::span(sub_).subspan(1);
  if (value.empty()) return;
  switch (sub_[0]) {
    case kServerAnswer + kNotifyModemState:
      inputs_ = ModemInputs{.cts = (value[0] & kModemCts) != 0,
                            .dsr = (value[0] & kModemDsr) != 0,
                            .dcd = (value[0] & kModemDcd) != 0,
                            .ri = (value[0] & kModemRi) != 0};
      break;
    case kServerAnswer + kNotifyLineState:
      if ((value[0] & kLineBreak) != 0) breakReceived_ = true;
      break;
    case kServerAnswer + kSetBaudRate:
      if (value.size() == 4) HandleAnswer(kBaudRate, BigEndian(value));
      break;
    case kServerAnswer + kSetDataSize:
      HandleAnswer(kDataSize, value[0]);
      break;
    case kServerAnswer + kSetParity:
      HandleAnswer(kParity, value[0]);
      break;
    case kServerAnswer + kSetStopSize:
      HandleAnswer(kStopSize, value[0]);
      break;
    case kServerAnswer + kSetControl:
      // SET-CONTROL carries several settings; its value says which one.
      if (value[0] <= kControlHardwareFlow) HandleAnswer(kFlowControl, value[0]);
      if (value[0] >= kControlRtsRequest && value[0] <= kControlRtsOff) HandleAnswer(kRts, value[0]);
      if (value[0] == kControlDtrOn || value[0] == kControlDtrOff) HandleAnswer(kDtr, value[0]);
      if (value[0] == kControlBreakOn || value[0] == kControlBreakOff) HandleAnswer(kBreak, value[0]);
      break;
    default:
      break;  // line state, signature, flow control suspension: not used here
  }
}

void TelnetComPort::HandleAnswer(Answer kind, std::uint32_t value) {
  Awaited& awaited = awaited_[kind];
  if (awaited.outstanding == 0) return;  // unasked, or answered too late
  // The server answers in order: only the answer to the latest command says
  // what the setting is now.
  if (--awaited.outstanding > 0) return;
  if (value == awaited.value) return;
  differing_.push_back({kind, std::string("the port server set ") + AnswerName(kind) + " to " + ValueText(kind, value) +
                                  " instead of " + ValueText(kind, awaited.value)});
}

const char* TelnetComPort::AnswerName(Answer kind) {
  constexpr const char* kNames[kAnswerKinds] = {"the baud rate",    "the data bits", "the parity", "the stop bits",
                                                "the flow control", "RTS",           "DTR",        "BREAK"};
  return kNames[kind];
}

// The values that read better as the command line writes them; the others
// are shown as numbers.
std::string TelnetComPort::ValueText(Answer kind, std::uint32_t value) {
  struct Name {
    Answer kind;
    std::uint32_t value;
    const char* text;
  };
  constexpr Name kNames[] = {
      {kParity, kParityNone, "N"},
      {kParity, kParityOdd, "O"},
      {kParity, kParityEven, "E"},
      {kParity, kParityMark, "M"},
      {kParity, kParitySpace, "S"},
      {kStopSize, kStopSizeOne, "1"},
      {kStopSize, kStopSizeTwo, "2"},
      {kStopSize, kStopSizeOneAndHalf, "1.5"},
      {kFlowControl, kControlNoFlow, "none"},
      {kFlowControl, kControlXonXoff, "xonxoff"},
      {kFlowControl, kControlHardwareFlow, "rtscts"},
      {kRts, kControlRtsOn, "on"},
      {kRts, kControlRtsOff, "off"},
      {kDtr, kControlDtrOn, "on"},
      {kDtr, kControlDtrOff, "off"},
      {kBreak, kControlBreakOn, "on"},
      {kBreak, kControlBreakOff, "off"},
  };
  for (const Name& name : kNames) {
    if (name.kind == kind && name.value == value) return name.text;
  }
  return std::to_string(value);
}

void TelnetComPort::QueueOption(std::uint8_t verb, std::uint8_t option) {
  outgoing_.insert(outgoing_.end(), {kIac, verb, option});
}

void TelnetComPort::QueueCommand(std::uint8_t command, std::span<const std::uint8_t> value) {
  outgoing_.insert(outgoing_.end(), {kIac, kSb, kOptionComPort, command});
  for (const std::uint8_t byte : value) {
    outgoing_.push_back(byte);
    if (byte == kIac) outgoing_.push_back(kIac);  // and nothing else: values are binary
  }
  outgoing_.insert(outgoing_.end(), {kIac, kSe});
}

void TelnetComPort::SendSetting(Answer kind, std::uint8_t command, std::uint32_t value, std::size_t width,
                                Clock::time_point now) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  QueueCommand(command, std::span(bytes).first(width));
  // A command whose answer is overdue went unanswered, whether or not its
  // problems were taken yet: a set of settings sent again (the opening's, a
  // run's own, a script's stop bits) waits for such a server once, not once
  // for each set.
  GiveUpOverdueAnswers(now);
  if (unanswered_[kind]) return;
  Awaited& awaited = awaited_[kind];
  ++awaited.outstanding;
  awaited.value = value;
  awaited.deadline = now + kAnswerTime;
}

void TelnetComPort::Report(Answer kind, const std::string& text) {
  if (reported_[kind]) return;
  reported_[kind] = true;
  AddProblem(text);
}

void TelnetComPort::AddProblem(const std::string& text) {
  AppendText(problems_, text);
}

}  // namespace trelvani
