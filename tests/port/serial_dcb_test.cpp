/*
 * Checks the 28-byte serial settings record against fixed byte and word images, together with the
 * helpers that read and write its flag fields, build the default, switch flow control and judge
 * whether settings are acceptable. DistinctRecord and kDistinctBytes spell the same record twice
 * and have to change together, because the layout and stored-length tests compare conversions
 * against both. The flow control and acceptance tests begin with DefaultDcb and alter it, so a
 * changed default reaches them too.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "port/dcb.h"

namespace trelvani {
namespace {

// A record with a different value in every field, and its published bytes.
Dcb DistinctRecord() {
  Dcb dcb;
  dcb.DCBlength = 28;
  dcb.BaudRate = 0x0001C200;  // 115200
  // Sets bits 0, 2, 4, 7, 9, 11 and 14, so the two low bytes are nonzero and unequal and a swap of
  // them would show.
  dcb.flags = 0x00004A95;
  dcb.wReserved = 0x0102;
  dcb.XonLim = 0x0304;
  dcb.XoffLim = 0x0506;
  dcb.ByteSize = 7;
  dcb.Parity = kEvenParity;
  dcb.StopBits = kTwoStopBits;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.ErrorChar = 0x3F;
  dcb.EofChar = 0x1A;
  dcb.EvtChar = 0x0D;
  dcb.wReserved1 = 0x0708;
  return dcb;
}

// Fields of more than one byte are stored low byte first, so 0x0001C200 becomes 00 C2 01 00.
constexpr std::array<std::uint8_t, kDcbSize> kDistinctBytes = {
    0x1C, 0x00, 0x00, 0x00,        // DCBlength
    0x00, 0xC2, 0x01, 0x00,        // BaudRate
    0x95, 0x4A, 0x00, 0x00,        // flags
    0x02, 0x01,                    // wReserved
    0x04, 0x03,                    // XonLim
    0x06, 0x05,                    // XoffLim
    0x07, 0x02, 0x02,              // ByteSize, Parity, StopBits
    0x11, 0x13, 0x3F, 0x1A, 0x0D,  // XonChar, XoffChar, ErrorChar, EofChar, EvtChar
    0x08, 0x07,                    // wReserved1
};

TEST(Dcb, BytesAndWordsFollowThePublishedLayout) {
  const Dcb dcb = DistinctRecord();
  EXPECT_EQ(DcbToBytes(dcb), kDistinctBytes);
  EXPECT_EQ(DcbFromBytes(kDistinctBytes), dcb);
  // Each word takes the next four bytes, low byte first, and so cuts across fields: 0x02070506 is
  // XoffLim 0x0506 in the low half, then ByteSize 7 and Parity 2.
  const std::array<std::uint32_t, kDcbWords> words = {0x0000001C, 0x0001C200, 0x00004A95, 0x03040102,
                                                      0x02070506, 0x3F131102, 0x07080D1A};
  EXPECT_EQ(DcbToWords(dcb), words);
  EXPECT_EQ(DcbFromWords(words), dcb);
}

TEST(Dcb, StoredRecordsOfOtherLengthsUseTheirFirst28Bytes) {
  std::vector<std::uint8_t> longer(kDistinctBytes.begin(), kDistinctBytes.end());
  // The 12 extra bytes are 0xEE rather than zero, so one that leaked into a field would break the
  // equality.
  longer.resize(40, 0xEE);
  EXPECT_EQ(DcbFromBytes(longer), DistinctRecord());

  // Ten bytes end inside flags: four for DCBlength, four for BaudRate, then 95 4A. What is cut off
  // counts as zero, which gives 0x00004A95 and zero in the later fields.
  const std::vector<std::uint8_t> shorter(kDistinctBytes.begin(), kDistinctBytes.begin() + 10);
  Dcb expected;
  expected.DCBlength = 28;
  expected.BaudRate = 0x0001C200;
  expected.flags = 0x4A95;
  EXPECT_EQ(DcbFromBytes(shorter), expected);
  EXPECT_EQ(DcbFromBytes({}), Dcb{});
}

TEST(Dcb, FlagFieldsSitAtTheirDocumentedBits) {
  // fBinary, fDtrControl = enable and fRtsControl = enable, as a port is set up by default.
  EXPECT_EQ(DefaultDcb().flags, 0x1011u);
  // Toggle is 3 in the two bits from bit 12, and 3 << 12 is 0x3000. DTR handshake is 2 from bit 4,
  // which adds 0x20 and must leave the RTS field alone.
  std::uint32_t flags = WithFlagField(0, kDcbRtsControl, kRtsControlToggle);
  EXPECT_EQ(flags, 0x3000u);
  flags = WithFlagField(flags, kDcbDtrControl, kDtrControlHandshake);
  EXPECT_EQ(flags, 0x3020u);
  EXPECT_EQ(FlagField(flags, kDcbRtsControl), kRtsControlToggle);
  EXPECT_EQ(FlagField(flags, kDcbDtrControl), kDtrControlHandshake);
  EXPECT_EQ(kDcbAbortOnError, 0x4000u);
  EXPECT_EQ(kDcbOutX | kDcbInX, 0x300u);
}

TEST(Dcb, DefaultIs9600EightNoneOneWithoutFlowControl) {
  const Dcb dcb = DefaultDcb();
  EXPECT_EQ(dcb.DCBlength, 28u);
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, kNoParity);
  EXPECT_EQ(dcb.StopBits, kOneStopBit);
  EXPECT_EQ(dcb.flags & (kDcbOutxCtsFlow | kDcbOutxDsrFlow | kDcbOutX | kDcbInX), 0u);
  EXPECT_TRUE(IsAcceptedDcb(dcb));
}

TEST(Dcb, FlowControlSetsTheFlagsThatGoTogether) {
  const Dcb rtsCts = WithFlowControl(DefaultDcb(), FlowControl::kRtsCts);
  EXPECT_NE(rtsCts.flags & kDcbOutxCtsFlow, 0u);
  EXPECT_EQ(FlagField(rtsCts.flags, kDcbRtsControl), kRtsControlHandshake);
  EXPECT_EQ(rtsCts.flags & (kDcbOutX | kDcbInX), 0u);

  // Built on the RTS/CTS record, not on the default, so the new mode must also undo the old one:
  // the CTS flag goes and the RTS field returns from handshake to enable.
  const Dcb xonXoff = WithFlowControl(rtsCts, FlowControl::kXonXoff);
  EXPECT_EQ(xonXoff.flags & (kDcbOutX | kDcbInX), kDcbOutX | kDcbInX);
  EXPECT_EQ(xonXoff.flags & kDcbOutxCtsFlow, 0u);
  EXPECT_EQ(FlagField(xonXoff.flags, kDcbRtsControl), kRtsControlEnable);

  EXPECT_EQ(WithFlowControl(xonXoff, FlowControl::kNone).flags, DefaultDcb().flags);
}

struct AcceptanceCase {
  const char* what;
  std::uint32_t baudRate;
  std::uint8_t byteSize;
  std::uint8_t parity;
  std::uint8_t stopBits;
  std::uint8_t xoffChar;
  bool accepted;
};

TEST(Dcb, RefusesWhatAWindowsPortRefuses) {
  const AcceptanceCase cases[] = {
      {"9600 8N1", 9600, 8, kNoParity, kOneStopBit, 0x13, true},
      {"a rate without a speed code", 250000, 8, kNoParity, kOneStopBit, 0x13, true},
      {"baud rate 0", 0, 8, kNoParity, kOneStopBit, 0x13, false},
      {"5 data bits", 9600, 5, kNoParity, kOneStopBit, 0x13, true},
      {"4 data bits", 9600, 4, kNoParity, kOneStopBit, 0x13, false},
      {"9 data bits", 9600, 9, kNoParity, kOneStopBit, 0x13, false},
      {"space parity", 9600, 7, kSpaceParity, kOneStopBit, 0x13, true},
      {"parity 5", 9600, 8, 5, kOneStopBit, 0x13, false},
      {"1.5 stop bits after 5 data bits", 9600, 5, kNoParity, kOneAndHalfStopBits, 0x13, true},
      {"1.5 stop bits after 8 data bits", 9600, 8, kNoParity, kOneAndHalfStopBits, 0x13, false},
      {"2 stop bits after 6 data bits", 9600, 6, kNoParity, kTwoStopBits, 0x13, true},
      {"2 stop bits after 5 data bits", 9600, 5, kNoParity, kTwoStopBits, 0x13, false},
      {"stop bits 3", 9600, 8, kNoParity, 3, 0x13, false},
      {"XON equal to XOFF", 9600, 8, kNoParity, kOneStopBit, 0x11, false},
  };
  for (const AcceptanceCase& c : cases) {
    Dcb dcb = DefaultDcb();
    dcb.BaudRate = c.baudRate;
    dcb.ByteSize = c.byteSize;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stopBits;
    // XonChar keeps its default of 0x11, so the row that sets XOFF to 0x11 makes the two
    // characters clash.
    dcb.XoffChar = c.xoffChar;
    EXPECT_EQ(IsAcceptedDcb(dcb), c.accepted) << c.what;
  }
  EXPECT_FALSE(IsAcceptedDcb(Dcb{})) << "the all-zero record of a first start";
}

}  // namespace
}  // namespace trelvani
