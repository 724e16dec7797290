/*
 * Builds, checks and converts the line settings. Both byte conversions walk the record through
 * ForEachField, and the word conversions go through the bytes, so the layout is written down once.
 * Values are put together by shifts, which makes the result independent of the machine's byte
 * order.
 */
#include "port/dcb.h"

#include <cstddef>
#include <type_traits>

namespace trelvani {

// The struct lies in memory as the published record does, so a debugger or a
// hex dump of it reads the same as the bytes below.
static_assert(offsetof(Dcb, flags) == 8 && offsetof(Dcb, wReserved) == 12 && offsetof(Dcb, ByteSize) == 18 &&
              offsetof(Dcb, StopBits) == 20 && offsetof(Dcb, EvtChar) == 25 && offsetof(Dcb, wReserved1) == 26);

namespace {

// The record's bytes in order, as (offset, width) pairs of its fields, so the
// byte and word conversions below follow the published layout field by field.
template <typename Visit>
void ForEachField(Dcb& dcb, Visit visit) {
  // The visitor gets each field by reference with its own type, so sizeof gives the width:
  // BaudRate covers bytes 4 to 7, XonLim bytes 14 and 15. A new offset must match the struct.
  visit(0, dcb.DCBlength);
  visit(4, dcb.BaudRate);
  visit(8, dcb.flags);
  visit(12, dcb.wReserved);
  visit(14, dcb.XonLim);
  visit(16, dcb.XoffLim);
  visit(18, dcb.ByteSize);
  visit(19, dcb.Parity);
  visit(20, dcb.StopBits);
  visit(21, dcb.XonChar);
  visit(22, dcb.XoffChar);
  visit(23, dcb.ErrorChar);
  visit(24, dcb.EofChar);
  visit(25, dcb.EvtChar);
  visit(26, dcb.wReserved1);
}

}  // namespace

Dcb DefaultDcb() {
  Dcb dcb;
  dcb.DCBlength = kDcbSize;
  dcb.BaudRate = 9600;
  dcb.flags = kDcbBinary;
  // With binary mode, DTR enabled (1 << 4) and RTS enabled (1 << 12), the flags come to 0x1011.
  dcb.flags = WithFlagField(dcb.flags, kDcbDtrControl, kDtrControlEnable);
  dcb.flags = WithFlagField(dcb.flags, kDcbRtsControl, kRtsControlEnable);
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
  dcb.ByteSize = 8;
  dcb.Parity = kNoParity;
  dcb.StopBits = kOneStopBit;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

std::array<std::uint8_t, kDcbSize> DcbToBytes(const Dcb& dcb) {
  std::array<std::uint8_t, kDcbSize> bytes{};
  // ForEachField takes a record it may change, so a const one is copied first.
  Dcb copy = dcb;
  ForEachField(copy, [&bytes](std::size_t offset, auto value) {
    for (std::size_t i = 0; i < sizeof(value); ++i) {
      // Lowest byte first: 9600 is 0x2580 and becomes 80 25 00 00.
      bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
  });
  return bytes;
}

Dcb DcbFromBytes(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, kDcbSize> record{};
  // Stops at the shorter of the two, so extra input is ignored and missing bytes stay zero.
  for (std::size_t i = 0; i < record.size() && i < bytes.size(); ++i) record[i] = bytes[i];
  Dcb dcb;
  ForEachField(dcb, [&record](std::size_t offset, auto& field) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < sizeof(field); ++i) value |= static_cast<std::uint32_t>(record[offset + i]) << (8 * i);
    field = static_cast<std::remove_reference_t<decltype(field)>>(value);
  });
  return dcb;
}

std::array<std::uint32_t, kDcbWords> DcbToWords(const Dcb& dcb) {
  const std::array<std::uint8_t, kDcbSize> bytes = DcbToBytes(dcb);
  std::array<std::uint32_t, kDcbWords> words{};
  // Byte 5 goes to word 1, shifted by 8 bits.
  for (std::size_t i = 0; i < bytes.size(); ++i) words[i / 4] |= static_cast<std::uint32_t>(bytes[i]) << (8 * (i % 4));
  return words;
}

Dcb DcbFromWords(const std::array<std::uint32_t, kDcbWords>& words) {
  std::array<std::uint8_t, kDcbSize> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
  return DcbFromBytes(bytes);
}

Dcb WithFlowControl(Dcb dcb, FlowControl flow) {
  const bool rtsCts = flow == FlowControl::kRtsCts;
  const bool xonXoff = flow == FlowControl::kXonXoff;
  // Clears the old flow control first, so switching from one kind to another leaves nothing
  // behind. DTR control and the other flags stay as they were.
  dcb.flags &= ~(kDcbOutxCtsFlow | kDcbOutxDsrFlow | kDcbOutX | kDcbInX);
  if (rtsCts) dcb.flags |= kDcbOutxCtsFlow;
  if (xonXoff) dcb.flags |= kDcbOutX | kDcbInX;
  // RTS is always rewritten, so a disabled or toggling RTS becomes enabled without kRtsCts. From
  // the default flags 0x1011, kRtsCts gives 0x2015 and kXonXoff 0x1311.
  dcb.flags = WithFlagField(dcb.flags, kDcbRtsControl, rtsCts ? kRtsControlHandshake : kRtsControlEnable);
  return dcb;
}

bool IsAcceptedDcb(const Dcb& dcb) {
  if (dcb.BaudRate == 0) return false;
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return false;
  if (dcb.Parity > kSpaceParity) return false;
  // An 8250 makes 1.5 stop bits only for 5-bit characters and 2 only for longer ones.
  switch (dcb.StopBits) {
    case kOneStopBit:
      break;
    case kOneAndHalfStopBits:
      if (dcb.ByteSize != 5) return false;
      break;
    case kTwoStopBits:
      if (dcb.ByteSize == 5) return false;
      break;
    default:
      return false;
  }
  // Equal characters could not tell stop from go; this applies even when XON/XOFF is off, so a
  // record with both left at zero is refused.
  return dcb.XonChar != dcb.XoffChar;
}

}  // namespace trelvani
