// The console's text as bytes: the characters in the console's encoding
// (Shift-JIS as Windows' code page 932 has it, the program's own, or UTF-8),
// or, in HEX mode, the bytes typed as pairs of hexadecimal digits; and for
// Send the line end the user chose (none by default: the text goes out as
// typed).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace trelvani {

enum class ConsoleEncoding { kShiftJis, kUtf8 };
enum class LineEnd { kNone, kCr, kLf, kCrLf };

// What the console's commands use; the defaults are the program's own behaviour.
struct ConsoleOptions {
  ConsoleEncoding encoding = ConsoleEncoding::kShiftJis;
  LineEnd lineEnd = LineEnd::kNone;
  bool hex = false;  // the console's text is bytes in hexadecimal; Send adds no line end then
};

// `text` in `encoding`; when a character has no code in it, no bytes and
// that character, so that nothing of the text goes out.
struct EncodedText {
  QByteArray bytes;
  std::optional<char32_t> unencodable;
};
EncodedText EncodeConsoleText(const QString& text, ConsoleEncoding encoding);

// The bytes of `text` written as pairs of hexadecimal digits ("0D 0A",
// "0d0a"), blanks allowed between the pairs; when something else is there,
// no bytes and the word that is not a byte, as typed.
struct HexText {
  QByteArray bytes;
  std::optional<QString> refused;
};
HexText ParseHexBytes(const QString& text);

// What to tell the user when `character` cannot be sent in `encoding`: the
// character itself and its code point.
QString UnencodableText(char32_t character, ConsoleEncoding encoding);
// What to tell the user when `word` is not hexadecimal bytes.
QString NotHexText(const QString& word);

// The bytes of `lineEnd`: nothing, CR, LF or CR LF.
QByteArray LineEndBytes(LineEnd lineEnd);

// The names the settings keep the options under, and back; an unknown name
// gives the default.
QString EncodingName(ConsoleEncoding encoding);
ConsoleEncoding EncodingFromName(const QString& name);
QString LineEndName(LineEnd lineEnd);
LineEnd LineEndFromName(const QString& name);

}  // namespace trelvani
