#include "port/network/telnet_com_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/byte_values.h"
#include "support/telnet_server_bytes.h"

namespace trelvani {
namespace {

using namespace telnet;
using Bytes = std::vector<std::uint8_t>;
using Clock = TelnetComPort::Clock;
using testing::AllByteValues;

const Clock::time_point kStart{};
const Clock::time_point kBeforeAnswerTime = kStart + TelnetComPort::kAnswerTime / 2;
const Clock::time_point kAfterAnswerTime = kStart + TelnetComPort::kAnswerTime * 2;

Bytes BytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Option(std::uint8_t verb, std::uint8_t option) {
  return {kIac, verb, option};
}

// A COM-PORT-OPTION subnegotiation as it goes on the wire (values written as given).
Bytes Sub(std::uint8_t command, Bytes value) {
  return Concat({{kIac, kSb, kOptionComPort, command}, value, {kIac, kSe}});
}

// What the server's bytes carry as data, fed to the port `parts` bytes at a time.
Bytes Decode(TelnetComPort& port, Bytes wire, std::size_t part) {
  Bytes data;
  for (std::size_t from = 0; from < wire.size(); from += part) {
    const std::size_t size = std::min(part, wire.size() - from);
    const std::size_t count = port.DecodeInPlace(std::span(wire).subspan(from, size));
    data.insert(data.end(), wire.begin() + static_cast<std::ptrdiff_t>(from),
                wire.begin() + static_cast<std::ptrdiff_t>(from + count));
  }
  return data;
}

// A port whose server has agreed to BINARY both ways and to the COM-PORT-OPTION.
TelnetComPort AgreedPort() {
  TelnetComPort port(kStart);
  Bytes answers = BytesOf(testing::kServerAgrees);
  port.DecodeInPlace(answers);
  port.TakeOutgoing();
  return port;
}

TEST(TelnetNegotiation, TheClientAsksForBinaryAndOffersTheComPortOnceAnswered) {
  TelnetComPort port(kStart);
  EXPECT_EQ(port.TakeOutgoing(),
            Concat({Option(kWill, kOptionBinary), Option(kDo, kOptionBinary), Option(kWill, kOptionComPort)}));
  EXPECT_TRUE(port.AwaitsAnswers(kBeforeAnswerTime));
  EXPECT_FALSE(port.ComPortAgreed());

  Bytes answers = BytesOf(testing::kServerAgrees);
  EXPECT_EQ(port.DecodeInPlace(answers), 0u);
  EXPECT_TRUE(port.TakeOutgoing().empty()) << "answers to our own requests need no answer";
  EXPECT_TRUE(port.ComPortAgreed());
  EXPECT_FALSE(port.AwaitsAnswers(kBeforeAnswerTime));
  EXPECT_EQ(port.TakeProblems(kAfterAnswerTime), "");
}

TEST(TelnetNegotiation, RequestsAreAnsweredOnlyWhenTheyChangeSomethingAndUnknownOptionsAreRefused) {
  const struct {
    const char* what;
    Bytes received;
    Bytes answer;
  } cases[] = {
      {"echo offered: refused", Option(kWill, 1), Option(kDont, 1)},
      {"terminal type asked for: refused", Option(kDo, 24), Option(kWont, 24)},
      {"a server offering a com port: refused", Option(kWill, kOptionComPort), Option(kDont, kOptionComPort)},
      {"suppress go-ahead both ways: accepted", Concat({Option(kWill, 3), Option(kDo, 3)}),
       Concat({Option(kDo, 3), Option(kWill, 3)})},
      {"binary asked for again: already on", Option(kDo, kOptionBinary), {}},
      {"an unknown option switched off: nothing to do", Option(kDont, 24), {}},
      {"binary switched off: agreed", Option(kWont, kOptionBinary), Option(kDont, kOptionBinary)},
  };
  for (const auto& c : cases) {
    TelnetComPort port = AgreedPort();
    Bytes received = c.received;
    EXPECT_EQ(port.DecodeInPlace(received), 0u) << c.what;
    EXPECT_EQ(port.TakeOutgoing(), c.answer) << c.what;
  }
}

TEST(TelnetNegotiation, AnUnsupportedOptionAskedForAgainAndAgainIsRefusedOnce) {
  TelnetComPort port = AgreedPort();
  Bytes storm;
  for (int round = 0; round < 1000; ++round) {
    storm.insert(storm.end(), {kIac, kWill, 77, kIac, kDo, 77, kIac, kWill, 24});
  }
  for (std::size_t part : {storm.size(), std::size_t{7}}) {
    Bytes wire = storm;
    EXPECT_EQ(Decode(port, wire, part), Bytes{});
  }
  EXPECT_EQ(port.TakeOutgoing(), Concat({Option(kDont, 77), Option(kWont, 77), Option(kDont, 24)}));
}

TEST(TelnetNegotiation, AServerThatRefusesOrIgnoresTheComPortIsReportedOnce) {
  TelnetComPort refusing(kStart);
  Bytes refusal = Option(kDont, kOptionComPort);
  refusing.DecodeInPlace(refusal);
  EXPECT_TRUE(refusing.ComPortRefused());
  refusing.TakeOutgoing();
  refusing.SendLineSettings(DefaultDcb(), kStart);
  refusing.SendRts(true, kStart);
  EXPECT_TRUE(refusing.TakeOutgoing().empty()) << "no command for an option the server refused";
  EXPECT_NE(refusing.TakeProblems(kStart).find("refuses the COM-PORT-OPTION"), std::string::npos);
  EXPECT_EQ(refusing.TakeProblems(kAfterAnswerTime), "");

  TelnetComPort silent(kStart);
  EXPECT_EQ(silent.TakeProblems(kBeforeAnswerTime), "");
  EXPECT_NE(silent.TakeProblems(kAfterAnswerTime).find("use tcp://"), std::string::npos);
  EXPECT_FALSE(silent.AwaitsAnswers(kAfterAnswerTime));
  EXPECT_EQ(silent.TakeProblems(kAfterAnswerTime), "");
}

TEST(TelnetData, EveryByteValueAndRunsOfIacPassBothWaysSplitAnywhere) {
  const std::string text = AllByteValues() + std::string(7, '\xFF') + "\r\n\r" + std::string(1, '\0') + "\xFF";
  const Bytes data = BytesOf(text);
  TelnetComPort sender = AgreedPort();
  Bytes wire;
  sender.EncodeData(data, wire);
  std::size_t iacs = 0;
  for (const std::uint8_t byte : data) iacs += byte == kIac ? 1 : 0;
  EXPECT_EQ(wire.size(), data.size() + iacs) << "each IAC doubled, nothing else added in binary mode";

  for (std::size_t part = 1; part <= 9; ++part) {
    TelnetComPort receiver = AgreedPort();
    EXPECT_EQ(Decode(receiver, wire, part), data) << "fed " << part << " bytes at a time";
  }
}

TEST(TelnetData, WithoutBinaryACrIsFollowedByNulOnTheWireAndTheNulIsDropped) {
  TelnetComPort port(kStart);
  Bytes refusals = Concat({Option(kDont, kOptionBinary), Option(kWont, kOptionBinary)});
  port.DecodeInPlace(refusals);
  Bytes wire;
  port.EncodeData(BytesOf("a\r\nb\r"), wire);
  EXPECT_EQ(wire, Bytes({'a', '\r', 0, '\n', 'b', '\r', 0}));
  EXPECT_EQ(Decode(port, Bytes({'a', '\r', 0, 'b', '\r', '\n', 0}), 1), Bytes({'a', '\r', 'b', '\r', '\n', 0}));
}

TEST(TelnetData, ACutWriteOwesTheRestOfItsLastEscape) {
  TelnetComPort binary = AgreedPort();
  EXPECT_EQ(binary.CompletionAfterCut(Bytes{'a', kIac}), kIac);
  EXPECT_EQ(binary.CompletionAfterCut(Bytes{'a', kIac, kIac}), std::nullopt);
  EXPECT_EQ(binary.CompletionAfterCut(Bytes{kIac, kIac, kIac}), kIac);
  EXPECT_EQ(binary.CompletionAfterCut(Bytes{'\r'}), std::nullopt);
  EXPECT_EQ(binary.CompletionAfterCut(Bytes{}), std::nullopt);

  TelnetComPort text(kStart);
  Bytes refusal = Option(kDont, kOptionBinary);
  text.DecodeInPlace(refusal);
  EXPECT_EQ(text.CompletionAfterCut(Bytes{'a', '\r'}), std::uint8_t{0});
}

TEST(TelnetCommands, LineSettingsBecomeComPortCommands) {
  const struct {
    const char* what;
    std::uint32_t baudRate;
    std::uint8_t byteSize;
    std::uint8_t parity;
    std::uint8_t stopBits;
    FlowControl flow;
    Bytes baud;
    std::uint8_t dataSize, parityValue, stopSize, control;
  } cases[] = {
      {"57600 8E2", 57600, 8, kEvenParity, kTwoStopBits, FlowControl::kNone, {0, 0, 0xE1, 0}, 8, 3, 2, 1},
      {"9600 7O1 xonxoff", 9600, 7, kOddParity, kOneStopBit, FlowControl::kXonXoff, {0, 0, 0x25, 0x80}, 7, 2, 1, 2},
      {"300 5M1.5 rtscts", 300, 5, kMarkParity, kOneAndHalfStopBits, FlowControl::kRtsCts, {0, 0, 1, 0x2C}, 5, 4, 3, 3},
      {"115200 6S1", 115200, 6, kSpaceParity, kOneStopBit, FlowControl::kNone, {0, 1, 0xC2, 0}, 6, 5, 1, 1},
      {"an IAC in the rate is doubled",
       0x00FF00FF,
       8,
       kNoParity,
       kOneStopBit,
       FlowControl::kNone,
       {0, kIac, kIac, 0, kIac, kIac},
       8,
       1,
       1,
       1},
  };
  for (const auto& c : cases) {
    Dcb dcb = WithFlowControl(DefaultDcb(), c.flow);
    dcb.BaudRate = c.baudRate;
    dcb.ByteSize = c.byteSize;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stopBits;
    TelnetComPort port = AgreedPort();
    port.SendLineSettings(dcb, kStart);
    const Bytes expected =
        Concat({Sub(kSetBaudRate, c.baud), Sub(kSetDataSize, {c.dataSize}), Sub(kSetParity, {c.parityValue}),
                Sub(kSetStopSize, {c.stopSize}), Sub(kSetControl, {c.control}),
                Sub(kSetModemStateMask, {kIac, kIac}),  // every line and change: an IAC, doubled
                Sub(kSetLineStateMask, {kLineBreak})});
    EXPECT_EQ(port.TakeOutgoing(), expected) << c.what;
  }
  TelnetComPort port = AgreedPort();
  port.SendRts(true, kStart);
  port.SendRts(false, kStart);
  EXPECT_EQ(port.TakeOutgoing(), Concat({Sub(kSetControl, {kControlRtsOn}), Sub(kSetControl, {kControlRtsOff})}));
}

// The answers ser2net gives to the default settings.
Bytes AnswersTo(const Dcb& dcb, std::uint8_t parityAnswer) {
  const std::uint32_t rate = dcb.BaudRate;
  return Concat(
      {Sub(kServerAnswer + kSetBaudRate, {static_cast<std::uint8_t>(rate >> 24), static_cast<std::uint8_t>(rate >> 16),
                                          static_cast<std::uint8_t>(rate >> 8), static_cast<std::uint8_t>(rate)}),
       Sub(kServerAnswer + kSetDataSize, {dcb.ByteSize}), Sub(kServerAnswer + kSetParity, {parityAnswer}),
       Sub(kServerAnswer + kSetStopSize, {kStopSizeOne}), Sub(kServerAnswer + kSetControl, {kControlNoFlow})});
}

TEST(TelnetCommands, AnswersSplitAcrossReadsSettleTheSettingsAndDataAroundThemPasses) {
  const Dcb dcb = DefaultDcb();
  const Bytes wire = Concat({BytesOf("ab"), AnswersTo(dcb, kParityNone), BytesOf("c\xFF\xFF")});
  for (std::size_t part = 1; part <= 7; ++part) {
    TelnetComPort port = AgreedPort();
    port.SendLineSettings(dcb, kStart);
    EXPECT_TRUE(port.AwaitsAnswers(kBeforeAnswerTime));
    EXPECT_EQ(Decode(port, wire, part), BytesOf("abc\xFF")) << part;
    EXPECT_FALSE(port.AwaitsAnswers(kBeforeAnswerTime)) << part;
    EXPECT_EQ(port.TakeDifferingAnswers(), "") << part;
    EXPECT_EQ(port.TakeProblems(kAfterAnswerTime), "") << part;
  }
}

TEST(TelnetCommands, ADifferentAnswerIsReportedOnceUnlessTheCommandThatAwaitsItTakesIt) {
  TelnetComPort port = AgreedPort();
  port.SendLineSettings(DefaultDcb(), kStart);
  Bytes answers = AnswersTo(DefaultDcb(), kParityEven);
  port.DecodeInPlace(answers);
  EXPECT_EQ(port.TakeProblems(kBeforeAnswerTime), "the port server set the parity to E instead of N");
  EXPECT_EQ(port.TakeDifferingAnswers(), "") << "reported already";

  port.SendLineSettings(DefaultDcb(), kStart);
  answers = AnswersTo(DefaultDcb(), kParityEven);
  port.DecodeInPlace(answers);
  EXPECT_EQ(port.TakeProblems(kBeforeAnswerTime), "") << "once for each kind";

  Dcb fast = DefaultDcb();
  fast.BaudRate = 9600;
  port.SendLineSettings(fast, kStart);
  Dcb slow = fast;
  slow.BaudRate = 1200;
  answers = AnswersTo(slow, kParityEven);
  port.DecodeInPlace(answers);
  EXPECT_EQ(
      port.TakeDifferingAnswers(),
      "the port server set the baud rate to 1200 instead of 9600; the port server set the parity to E instead of N");
  EXPECT_EQ(port.TakeProblems(kBeforeAnswerTime), "") << "taken by the command";
}

// Line settings sent after DTR (a script's stop bits after --dtr) take only
// their own answers: a lie about DTR is the port's news, told as such.
TEST(TelnetCommands, ALieAboutAModemLineIsNotTakenWithTheLineSettings) {
  TelnetComPort port = AgreedPort();
  port.SendDtr(true, kStart);
  port.SendLineSettings(DefaultDcb(), kStart);
  Bytes answers = Concat({Sub(kServerAnswer + kSetControl, {kControlDtrOff}), AnswersTo(DefaultDcb(), kParityNone)});
  port.DecodeInPlace(answers);
  EXPECT_EQ(port.TakeDifferingAnswers(), "");
  EXPECT_EQ(port.TakeProblems(kBeforeAnswerTime), "the port server set DTR to off instead of on");
}

TEST(TelnetNegotiation, WhyCommandsCannotBeSentIsSaidUntilTheServerAgreesAndNotReportedAgain) {
  TelnetComPort silent(kStart);
  const std::string unanswered = silent.TellComPortProblem();
  EXPECT_NE(unanswered.find("did not answer the Telnet negotiation"), std::string::npos) << unanswered;
  EXPECT_NE(unanswered.find("use tcp://"), std::string::npos) << unanswered;
  EXPECT_EQ(silent.TakeProblems(kAfterAnswerTime), "") << "told already";

  TelnetComPort refusing(kStart);
  Bytes refusal = Option(kDont, kOptionComPort);
  refusing.DecodeInPlace(refusal);
  EXPECT_NE(refusing.TellComPortProblem().find("refuses the COM-PORT-OPTION"), std::string::npos);
  EXPECT_NE(refusing.TellComPortProblem(), "") << "said each time it is asked";
  EXPECT_EQ(refusing.TakeProblems(kAfterAnswerTime), "") << "told already";

  EXPECT_EQ(AgreedPort().TellComPortProblem(), "");
}

TEST(TelnetCommands, OnlyTheAnswerToTheLatestOfSeveralCommandsCounts) {
  TelnetComPort port = AgreedPort();
  port.SendRts(true, kStart);
  port.SendRts(false, kStart);
  Bytes answers = Concat({Sub(kServerAnswer + kSetControl, {kControlRtsOn})});
  port.DecodeInPlace(answers);
  EXPECT_TRUE(port.AwaitsAnswers(kBeforeAnswerTime));
  answers = Sub(kServerAnswer + kSetControl, {kControlRtsOff});
  port.DecodeInPlace(answers);
  EXPECT_FALSE(port.AwaitsAnswers(kBeforeAnswerTime));
  EXPECT_EQ(port.TakeDifferingAnswers(), "");
}

TEST(TelnetCommands, AnUnansweredKindIsReportedOnceAndNeverAwaitedAgain) {
  TelnetComPort port = AgreedPort();
  port.SendRts(true, kStart);
  EXPECT_TRUE(port.AwaitsAnswers(kBeforeAnswerTime));
  EXPECT_EQ(port.TakeProblems(kBeforeAnswerTime), "");
  EXPECT_EQ(port.TakeProblems(kAfterAnswerTime), "the port server did not confirm RTS within 1 s; going on without it");

  port.SendRts(false, kAfterAnswerTime);
  EXPECT_FALSE(port.AwaitsAnswers(kAfterAnswerTime));
  EXPECT_FALSE(port.TakeOutgoing().empty()) << "the command still goes out";
  EXPECT_EQ(port.TakeProblems(kAfterAnswerTime + TelnetComPort::kAnswerTime * 2), "");

  // Other kinds are still awaited.
  port.SendLineSettings(DefaultDcb(), kAfterAnswerTime);
  EXPECT_TRUE(port.AwaitsAnswers(kAfterAnswerTime));
}

// The runner sends its settings three times before a script starts (the
// opening's, its own, a script's stop bits), before anyone has taken the
// problems: a server that never answers is waited for once, not each time.
TEST(TelnetCommands, ACommandOverdueWhenTheSameKindIsSentAgainIsNoLongerAwaited) {
  TelnetComPort port = AgreedPort();
  port.SendLineSettings(DefaultDcb(), kStart);
  EXPECT_TRUE(port.AwaitsAnswers(kBeforeAnswerTime));
  port.SendLineSettings(DefaultDcb(), kAfterAnswerTime);
  EXPECT_FALSE(port.AwaitsAnswers(kAfterAnswerTime)) << "every kind went unanswered already";
  port.SendRts(true, kAfterAnswerTime);
  EXPECT_TRUE(port.AwaitsAnswers(kAfterAnswerTime)) << "a kind not sent before is awaited";
  const std::string problems = port.TakeProblems(kAfterAnswerTime);
  for (const char* kind : {"the baud rate", "the data bits", "the parity", "the stop bits", "the flow control"}) {
    const std::string told = std::string("the port server did not confirm ") + kind + " within 1 s";
    const std::size_t first = problems.find(told);
    EXPECT_NE(first, std::string::npos) << problems;
    EXPECT_EQ(problems.find(told, first + 1), std::string::npos) << "once\n" << problems;
  }
  EXPECT_EQ(problems.find("RTS"), std::string::npos) << problems;
}

TEST(TelnetCommands, CtsComesFromModemStateNotificationsSplitAcrossReads) {
  const Bytes on = Concat({BytesOf("x"), Sub(kServerAnswer + kNotifyModemState, {kModemCts | kModemCtsChanged})});
  const Bytes off = Sub(kServerAnswer + kNotifyModemState, {kModemCtsChanged});
  for (std::size_t part = 1; part <= on.size(); ++part) {
    TelnetComPort port = AgreedPort();
    EXPECT_FALSE(port.Inputs().cts);
    EXPECT_EQ(Decode(port, on, part), BytesOf("x")) << part;
    EXPECT_TRUE(port.Inputs().cts) << part;
    EXPECT_TRUE(Decode(port, off, part).empty()) << part;
    EXPECT_FALSE(port.Inputs().cts) << part;
  }
}

TEST(TelnetCommands, ModemLinesBecomeSetControlCommandsAndAnswersSettleThem) {
  struct Case {
    void (TelnetComPort::*send)(bool, Clock::time_point);
    bool on;
    std::uint8_t value;
  };
  const Case cases[] = {
      {&TelnetComPort::SendDtr, true, 8},    {&TelnetComPort::SendDtr, false, 9}, {&TelnetComPort::SendBreak, true, 5},
      {&TelnetComPort::SendBreak, false, 6}, {&TelnetComPort::SendRts, true, 11}, {&TelnetComPort::SendRts, false, 12},
  };
  for (const Case& c : cases) {
    TelnetComPort port = AgreedPort();
    (port.*c.send)(c.on, kStart);
    EXPECT_EQ(port.TakeOutgoing(), Sub(kSetControl, {c.value})) << int{c.value};
    EXPECT_TRUE(port.AwaitsAnswers(kBeforeAnswerTime)) << int{c.value};
    Bytes answer = Sub(kServerAnswer + kSetControl, {c.value});
    port.DecodeInPlace(answer);
    EXPECT_FALSE(port.AwaitsAnswers(kBeforeAnswerTime)) << int{c.value};
    EXPECT_EQ(port.TakeProblems(kAfterAnswerTime), "") << int{c.value};
  }
  TelnetComPort port = AgreedPort();
  port.SendDtr(true, kStart);
  Bytes answer = Sub(kServerAnswer + kSetControl, {kControlDtrOff});
  port.DecodeInPlace(answer);
  EXPECT_EQ(port.TakeProblems(kBeforeAnswerTime), "the port server set DTR to off instead of on");
  port.SendBreak(true, kStart);
  EXPECT_EQ(port.TakeProblems(kAfterAnswerTime),
            "the port server did not confirm BREAK within 1 s; going on without it");
}

TEST(TelnetCommands, InputLinesComeFromModemStateNotifications) {
  struct Case {
    std::uint8_t state;
    ModemInputs inputs;
  };
  const Case cases[] = {
      {0x00, {}},
      {kModemDsr | kModemDsrChanged, {.dsr = true}},
      {kModemDcd | kModemDcdChanged, {.dcd = true}},
      {kModemRi, {.ri = true}},
      {kModemRiEnded, {}},
      {0xF0, {.cts = true, .dsr = true, .dcd = true, .ri = true}},
  };
  TelnetComPort port = AgreedPort();
  for (const Case& c : cases) {
    const Bytes wire = Concat({BytesOf("x"), Sub(kServerAnswer + kNotifyModemState, {c.state}), BytesOf("y")});
    EXPECT_EQ(Decode(port, wire, 2), BytesOf("xy")) << int{c.state};
    EXPECT_EQ(port.Inputs(), c.inputs) << int{c.state};
  }
}

TEST(TelnetCommands, ABreakInALineStateNotificationIsTakenOnce) {
  TelnetComPort port = AgreedPort();
  Bytes wire = Sub(kServerAnswer + kNotifyLineState, {0x60});  // the transmitter empty: no break
  port.DecodeInPlace(wire);
  EXPECT_FALSE(port.TakeBreak());
  wire = Concat({Sub(kServerAnswer + kNotifyLineState, {kLineBreak | 0x60}), BytesOf("z")});
  EXPECT_EQ(Decode(port, wire, 1), BytesOf("z"));
  EXPECT_TRUE(port.TakeBreak());
  EXPECT_FALSE(port.TakeBreak());
}

TEST(TelnetCommands, OverlongAndBrokenSubnegotiationsAreSkippedWithoutLosingData) {
  TelnetComPort port = AgreedPort();
  const Bytes signature(TelnetComPort::kLongestSubnegotiation * 2, 'S');
  const Bytes wire = Concat({Sub(kServerAnswer + 1, signature), BytesOf("a"),
                             // IAC followed by neither IAC nor SE ends a subnegotiation: here with a NOP.
                             Bytes{kIac, kSb, kOptionComPort, kServerAnswer + kNotifyModemState, kModemCts, kIac, 241},
                             BytesOf("b"), Sub(kServerAnswer + kNotifyModemState, {})});
  EXPECT_EQ(Decode(port, wire, 3), BytesOf("ab"));
  EXPECT_FALSE(port.Inputs().cts);
}

TEST(TelnetCommands, ASubnegotiationThatGrowsTooLongOnEscapedIacIsSkippedToo) {
  // A modem-state notice whose value is followed by escaped IACs up to past
  // the limit: cut at the limit, it would read as CTS on.
  const Bytes value = Concat({{kModemCts}, Bytes(TelnetComPort::kLongestSubnegotiation * 2, kIac)});
  const Bytes wire = Concat({Sub(kServerAnswer + kNotifyModemState, value), BytesOf("z")});
  TelnetComPort port = AgreedPort();
  EXPECT_EQ(Decode(port, wire, wire.size()), BytesOf("z"));
  EXPECT_FALSE(port.Inputs().cts);
}

}  // namespace
}  // namespace trelvani
