// The Telnet side of a serial port on the network: Telnet (RFC 854) with the
// COM-PORT-OPTION (RFC 2217), which carries a serial port's line settings and
// modem lines beside its bytes. This layer only turns bytes into bytes: the
// data the program sends into what goes on the wire, what comes off the wire
// into data, option answers and the port server's news. The device that owns
// the socket feeds it what it receives and sends what it is given, in order.
//
// Negotiation: the client asks for BINARY both ways (so every byte value
// passes) and offers COM-PORT-OPTION; it accepts SUPPRESS-GO-AHEAD both ways
// and refuses every other option (DONT/WONT), once for each option. Each
// option keeps its state, so a request is answered only when it changes
// something, and two ends never answer each other in a loop.
//
// Commands: the line settings, RTS, DTR, BREAK and the modem-state and
// line-state masks go out as subnegotiations. The server answers each setting with the value it took.
// An answer that never comes, or one that differs from what was asked, is a
// problem the user is told about once for each kind of command; a command
// of a kind that went unanswered once is sent later without waiting for an
// answer, so a server that never confirms modem control never stalls a port.
//
// Threads: none of its own; the owner serialises every call.
#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "port/dcb.h"
#include "port/serial_device.h"

namespace trelvani {

namespace telnet {
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kOptionBinary = 0;
inline constexpr std::uint8_t kOptionSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptionComPort = 44;

// COM-PORT-OPTION commands from the client; the server answers with the same
// code plus kServerAnswer.
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kNotifyLineState = 6;
inline constexpr std::uint8_t kNotifyModemState = 7;
inline constexpr std::uint8_t kSetLineStateMask = 10;
inline constexpr std::uint8_t kSetModemStateMask = 11;
inline constexpr std::uint8_t kServerAnswer = 100;

// Values of SET-PARITY, SET-STOPSIZE and SET-CONTROL.
inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kParityOdd = 2;
inline constexpr std::uint8_t kParityEven = 3;
inline constexpr std::uint8_t kParityMark = 4;
inline constexpr std::uint8_t kParitySpace = 5;
inline constexpr std::uint8_t kStopSizeOne = 1;
inline constexpr std::uint8_t kStopSizeTwo = 2;
inline constexpr std::uint8_t kStopSizeOneAndHalf = 3;
inline constexpr std::uint8_t kControlNoFlow = 1;
inline constexpr std::uint8_t kControlXonXoff = 2;
inline constexpr std::uint8_t kControlHardwareFlow = 3;
inline constexpr std::uint8_t kControlBreakOn = 5;
inline constexpr std::uint8_t kControlBreakOff = 6;
inline constexpr std::uint8_t kControlDtrOn = 8;
inline constexpr std::uint8_t kControlDtrOff = 9;
inline constexpr std::uint8_t kControlRtsRequest = 10;
inline constexpr std::uint8_t kControlRtsOn = 11;
inline constexpr std::uint8_t kControlRtsOff = 12;

// The input lines and their changes in NOTIFY-MODEMSTATE and SET-MODEMSTATE-MASK.
inline constexpr std::uint8_t kModemCtsChanged = 0x01;
inline constexpr std::uint8_t kModemDsrChanged = 0x02;
inline constexpr std::uint8_t kModemRiEnded = 0x04;
inline constexpr std::uint8_t kModemDcdChanged = 0x08;
inline constexpr std::uint8_t kModemCts = 0x10;
inline constexpr std::uint8_t kModemDsr = 0x20;
inline constexpr std::uint8_t kModemRi = 0x40;
inline constexpr std::uint8_t kModemDcd = 0x80;
// A break received, in NOTIFY-LINESTATE and SET-LINESTATE-MASK.
inline constexpr std::uint8_t kLineBreak = 0x10;
}  // namespace telnet

class TelnetComPort {
 public:
  using Clock = std::chrono::steady_clock;
  // How long the server has to answer the negotiation and each command.
  static constexpr std::chrono::milliseconds kAnswerTime{1000};
  // A subnegotiation longer than this (a server's signature, say) is skipped.
  static constexpr std::size_t kLongestSubnegotiation = 64;

  // Queues the opening requests (WILL and DO BINARY, WILL COM-PORT-OPTION),
  // to go out first; the server has until `now` + kAnswerTime to answer them.
  explicit TelnetComPort(Clock::time_point now);

  // Takes bytes received from the server, in order and split anywhere: the
  // data among them are moved to the front of `bytes`, and their count is
  // returned. Answers to option requests are queued (TakeOutgoing).
  std::size_t DecodeInPlace(std::span<std::uint8_t> bytes);

  // Appends `data` to `wire` as it must go to the server: each IAC doubled,
  // and while the server has not agreed to receive BINARY, each CR followed
  // by NUL.
  void EncodeData(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& wire) const;
  // When only the first `sent` bytes of what EncodeData gave could be sent,
  // the byte that must still follow them so that the stream stays Telnet
  // (the second IAC of a pair, the NUL after a CR), or nothing.
  std::optional<std::uint8_t> CompletionAfterCut(std::span<const std::uint8_t> sent) const;

  // Queues the line settings (baud rate, data bits, parity, stop bits, flow
  // control) as COM-PORT-OPTION commands, and the requests to hear of
  // changes of CTS, DSR, DCD and RI and of breaks received. `dcb` is one
  // IsAcceptedDcb accepts.
  void SendLineSettings(const Dcb& dcb, Clock::time_point now);
  // Queues SET-CONTROL RTS on or off.
  void SendRts(bool on, Clock::time_point now);
  // Queues SET-CONTROL DTR on or off.
  void SendDtr(bool on, Clock::time_point now);
  // Queues SET-CONTROL BREAK on or off.
  void SendBreak(bool on, Clock::time_point now);

  // The bytes queued for the server (answers and commands), to be sent before
  // any data that follows; the queue is empty afterwards.
  std::vector<std::uint8_t> TakeOutgoing();

  // True while the server may still answer the opening requests or a command
  // whose answer is awaited.
  bool AwaitsAnswers(Clock::time_point now) const;
  // True once the server agreed to COM-PORT-OPTION: only then are commands
  // sent (SendLineSettings and SendRts do nothing before).
  bool ComPortAgreed() const { return us_[kComPortSlot] == OptionState::kYes; }
  // True once the server refused COM-PORT-OPTION: it takes no settings.
  bool ComPortRefused() const { return us_[kComPortSlot] == OptionState::kNo; }
  // The input lines of the server's last NOTIFY-MODEMSTATE; off before any.
  ModemInputs Inputs() const { return inputs_; }
  // True once when a NOTIFY-LINESTATE told of a break since the last call.
  bool TakeBreak() { return std::exchange(breakReceived_, false); }
  // Why commands cannot be sent (the server did not answer the offer of the
  // COM-PORT-OPTION, or refused it), or "" once it agreed. Told here, it is
  // not reported again by TakeProblems.
  std::string TellComPortProblem();

  // The answers to line settings since the last call that named another
  // value than the one asked for, as one text for the user ("the port server
  // set the baud rate to 1200 instead of 9600"), or "". TakeProblems does not
  // report them then; it reports those to RTS, DTR and BREAK.
  std::string TakeDifferingAnswers();

  // What went wrong since the last call, as texts for the user, separated by
  // "; ": answers that differ (those TakeDifferingAnswers did not take),
  // answers overdue at `now`, the COM-PORT-OPTION refused or not answered.
  // Each kind is reported once for the connection.
  std::string TakeProblems(Clock::time_point now);

 private:
  enum class OptionState : std::uint8_t { kNo, kWantYes, kYes };
  enum class Parse : std::uint8_t { kData, kIac, kOption, kSubOption, kSubData, kSubIac };
  // The commands whose answers are awaited, each kind on its own: SET-CONTROL
  // counts as one kind for the flow control, one for RTS, one for DTR and one
  // for BREAK.
  enum Answer : std::size_t {
    kBaudRate,
    kDataSize,
    kParity,
    kStopSize,
    kFlowControl,
    kRts,
    kDtr,
    kBreak,
    kAnswerKinds
  };
  // The options this client takes part in, by slot.
  static constexpr std::size_t kBinarySlot = 0;
  static constexpr std::size_t kSuppressGoAheadSlot = 1;
  static constexpr std::size_t kComPortSlot = 2;
  static constexpr std::size_t kOptionSlots = 3;

  struct Differing {
    Answer kind;
    std::string text;
  };

  struct Awaited {
    int outstanding = 0;  // commands sent and not answered yet
    std::uint32_t value = 0;
    Clock::time_point deadline;
  };

  void HandleOption(std::uint8_t verb, std::uint8_t option);
  std::string ComPortProblem() const;
  void AddToSubnegotiation(std::uint8_t byte);
  void HandleSubnegotiation();
  void HandleAnswer(Answer kind, std::uint32_t value);
  void QueueOption(std::uint8_t verb, std::uint8_t option);
  void QueueCommand(std::uint8_t command, std::span<const std::uint8_t> value);
  void SendControl(Answer kind, std::uint8_t value, Clock::time_point now);
  void SendSetting(Answer kind, std::uint8_t command, std::uint32_t value, std::size_t width, Clock::time_point now);
  // Commands whose answers are overdue at `now` count as unanswered from now
  // on, each kind reported once.
  void GiveUpOverdueAnswers(Clock::time_point now);
  void Report(Answer kind, const std::string& text);
  void AddProblem(const std::string& text);
  static const char* AnswerName(Answer kind);
  static std::string ValueText(Answer kind, std::uint32_t value);
  bool ReceivesBinary() const { return him_[kBinarySlot] == OptionState::kYes; }
  bool SendsBinary() const { return us_[kBinarySlot] == OptionState::kYes; }

  std::array<OptionState, kOptionSlots> us_{};   // options on our side (DO asks, WILL answers)
  std::array<OptionState, kOptionSlots> him_{};  // options on the server's side (WILL asks, DO answers)
  std::bitset<256> refusedOurs_;                 // unsupported options refused once already (WONT sent)
  std::bitset<256> refusedHis_;                  // the same on the server's side (DONT sent)
  Clock::time_point negotiationDeadline_;
  bool negotiationReported_ = false;
  bool comPortRefusalReported_ = false;

  Parse parse_ = Parse::kData;
  std::uint8_t verb_ = 0;
  bool afterCr_ = false;
  std::uint8_t subOption_ = 0;
  std::vector<std::uint8_t> sub_;
  bool subTooLong_ = false;

  std::array<Awaited, kAnswerKinds> awaited_{};
  std::array<bool, kAnswerKinds> unanswered_{};  // went unanswered once: no longer awaited
  std::array<bool, kAnswerKinds> reported_{};
  std::vector<Differing> differing_;  // answers not taken or reported yet
  ModemInputs inputs_;
  bool breakReceived_ = false;

  std::vector<std::uint8_t> outgoing_;
  std::string problems_;
};

}  // namespace trelvani
