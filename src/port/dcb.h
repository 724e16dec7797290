// The line settings of a serial port as the Windows device-control record
// (DCB) lays them out: 28 bytes, little-endian, with the flag bits packed in
// one 32-bit word. The settings store keeps them as those 28 bytes and the
// port takes them as seven 32-bit words, so the layout is part of the
// program's data, not an implementation detail.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace trelvani {

// Values of Dcb::Parity.
inline constexpr std::uint8_t kNoParity = 0;
inline constexpr std::uint8_t kOddParity = 1;
inline constexpr std::uint8_t kEvenParity = 2;
inline constexpr std::uint8_t kMarkParity = 3;
inline constexpr std::uint8_t kSpaceParity = 4;

// Values of Dcb::StopBits.
inline constexpr std::uint8_t kOneStopBit = 0;
inline constexpr std::uint8_t kOneAndHalfStopBits = 1;
inline constexpr std::uint8_t kTwoStopBits = 2;

// Bits of Dcb::flags, in the documented order from bit 0. The two-bit fields
// keep their values shifted into place; read them with FlagField.
inline constexpr std::uint32_t kDcbBinary = 1u << 0;
inline constexpr std::uint32_t kDcbParity = 1u << 1;
inline constexpr std::uint32_t kDcbOutxCtsFlow = 1u << 2;
inline constexpr std::uint32_t kDcbOutxDsrFlow = 1u << 3;
inline constexpr std::uint32_t kDcbDtrControl = 3u << 4;
inline constexpr std::uint32_t kDcbDsrSensitivity = 1u << 6;
inline constexpr std::uint32_t kDcbTxContinueOnXoff = 1u << 7;
inline constexpr std::uint32_t kDcbOutX = 1u << 8;
inline constexpr std::uint32_t kDcbInX = 1u << 9;
inline constexpr std::uint32_t kDcbErrorChar = 1u << 10;
inline constexpr std::uint32_t kDcbNull = 1u << 11;
inline constexpr std::uint32_t kDcbRtsControl = 3u << 12;
inline constexpr std::uint32_t kDcbAbortOnError = 1u << 14;

// Values of the fDtrControl field.
inline constexpr std::uint32_t kDtrControlDisable = 0;
inline constexpr std::uint32_t kDtrControlEnable = 1;
inline constexpr std::uint32_t kDtrControlHandshake = 2;
// Values of the fRtsControl field.
inline constexpr std::uint32_t kRtsControlDisable = 0;
inline constexpr std::uint32_t kRtsControlEnable = 1;
inline constexpr std::uint32_t kRtsControlHandshake = 2;
inline constexpr std::uint32_t kRtsControlToggle = 3;

// The value of the field `mask` selects in `flags`.
constexpr std::uint32_t FlagField(std::uint32_t flags, std::uint32_t mask) {
  return (flags & mask) >> std::countr_zero(mask);
}
// `flags` with the field `mask` set to `value`.
constexpr std::uint32_t WithFlagField(std::uint32_t flags, std::uint32_t mask, std::uint32_t value) {
  return (flags & ~mask) | ((value << std::countr_zero(mask)) & mask);
}

// The record, field by field at its published offsets. `flags` is the word of
// bit fields (fBinary ... fAbortOnError, then 17 unused bits), handled through
// the masks above so that its layout does not depend on the compiler.
struct Dcb {
  std::uint32_t DCBlength = 0;
  std::uint32_t BaudRate = 0;
  std::uint32_t flags = 0;
  std::uint16_t wReserved = 0;
  std::uint16_t XonLim = 0;
  std::uint16_t XoffLim = 0;
  std::uint8_t ByteSize = 0;
  std::uint8_t Parity = 0;
  std::uint8_t StopBits = 0;
  std::uint8_t XonChar = 0;
  std::uint8_t XoffChar = 0;
  std::uint8_t ErrorChar = 0;
  std::uint8_t EofChar = 0;
  std::uint8_t EvtChar = 0;
  std::uint16_t wReserved1 = 0;

  friend bool operator==(const Dcb&, const Dcb&) = default;
};
static_assert(sizeof(Dcb) == 28, "the record is 28 bytes without padding");

inline constexpr std::size_t kDcbSize = sizeof(Dcb);
inline constexpr std::size_t kDcbWords = kDcbSize / 4;

// 9600 baud, 8 data bits, no parity, one stop bit, no flow control; DTR and
// RTS enabled, XON 0x11 and XOFF 0x13 — what a port gets when it is opened.
Dcb DefaultDcb();

// The seven words of the record as they lie in memory on a little-endian
// machine: word 0 is DCBlength, word 2 the flags, and so on.
std::array<std::uint32_t, kDcbWords> DcbToWords(const Dcb& dcb);
Dcb DcbFromWords(const std::array<std::uint32_t, kDcbWords>& words);

// The 28 bytes of the record, little-endian.
std::array<std::uint8_t, kDcbSize> DcbToBytes(const Dcb& dcb);
// The record from the first 28 bytes of `bytes`; when fewer are given, the
// rest of the record is zero.
Dcb DcbFromBytes(std::span<const std::uint8_t> bytes);

// How a port paces its output, as the command line names it.
enum class FlowControl { kNone, kRtsCts, kXonXoff };
// `dcb` with the flow-control flags set for `flow`: CTS watched and RTS as
// handshake for kRtsCts; XON/XOFF both ways for kXonXoff; neither for kNone.
Dcb WithFlowControl(Dcb dcb, FlowControl flow);

// True when the settings are ones a Windows port accepts: a baud rate other
// than 0, 5 to 8 data bits, a known parity and stop-bit value, 1.5 stop bits
// only with 5 data bits and 2 only with 6 to 8, and distinct XON and XOFF
// characters. A port given anything else refuses it and keeps its settings.
bool IsAcceptedDcb(const Dcb& dcb);

}  // namespace trelvani
