/*
 * Turns typed text into bytes along two separate paths, by character encoding or by hexadecimal
 * digits, each of which gives either the whole result or the item that stopped it. Two message
 * builders put such an item into a sentence for the user. Line ends go through one table that
 * serves their bytes and their settings names in both directions.
 */
#include "ui/console/console_text.h"

#include <QRegularExpression>
#include <array>
#include <string>

#include "text/cp932.h"

namespace trelvani {
namespace {

constexpr char kShiftJisName[] = "Shift_JIS";

struct LineEndRow {
  LineEnd lineEnd;
  const char* name;
  const char* bytes;
};

// A new LineEnd value needs a row here; the first row is also what RowOf falls back to.
constexpr std::array kLineEnds{
    LineEndRow{LineEnd::kNone, "none", ""},
    LineEndRow{LineEnd::kCr, "CR", "\r"},
    LineEndRow{LineEnd::kLf, "LF", "\n"},
    LineEndRow{LineEnd::kCrLf, "CRLF", "\r\n"},
};

const LineEndRow& RowOf(LineEnd lineEnd) {
  for (const LineEndRow& row : kLineEnds) {
    if (row.lineEnd == lineEnd) return row;
  }
  return kLineEnds[0];
}

}  // namespace

EncodedText EncodeConsoleText(const QString& text, ConsoleEncoding encoding) {
  if (encoding == ConsoleEncoding::kUtf8) return {text.toUtf8(), std::nullopt};
  const std::u32string characters = text.toStdU32String();
  const Cp932Encoding encoded = EncodeCp932(characters);
  // One character without a code drops the bytes of the whole text.
  if (encoded.unencodable) return {{}, encoded.unencodable};
  return {QByteArray(encoded.bytes.data(), static_cast<qsizetype>(encoded.bytes.size())), std::nullopt};
}

HexText ParseHexBytes(const QString& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  // Checked before decoding because QByteArray::fromHex skips characters that are not hexadecimal
  // instead of failing.
  static const QRegularExpression hexPairs(QStringLiteral("^(?:[0-9A-Fa-f]{2})+$"));
  HexText parsed;
  // "0D0A 41" splits into two words and gives three bytes; "0D 0" gives no bytes and the refused
  // word "0". Empty or blank text gives no bytes and no refused word.
  for (const QString& word : text.split(blanks, Qt::SkipEmptyParts)) {
    if (!hexPairs.match(word).hasMatch()) return {{}, word};
    parsed.bytes += QByteArray::fromHex(word.toLatin1());
  }
  return parsed;
}

QString UnencodableText(char32_t character, ConsoleEncoding encoding) {
  const char* name = encoding == ConsoleEncoding::kUtf8 ? "UTF-8" : "Shift-JIS (コードページ 932)";
  // The arg call with three strings replaces all markers in one pass, so a "%" as the character is
  // not read as a marker. Code points are padded to four digits: 0xE9 shows as U+00E9.
  return QStringLiteral("%1 に無い文字なので送信しない: 「%2」(U+%3)")
      .arg(QString::fromUtf8(name), QString::fromUcs4(&character, 1),
           QStringLiteral("%1").arg(static_cast<unsigned>(character), 4, 16, QLatin1Char('0')).toUpper());
}

QString NotHexText(const QString& word) {
  return QStringLiteral(
             "16 進数のバイトとして読めないので送信しない: 「%1」(2 桁ずつ、例えば 0D 0A のように入力してください)")
      .arg(word);
}

QByteArray LineEndBytes(LineEnd lineEnd) {
  return QByteArray(RowOf(lineEnd).bytes);
}

QString EncodingName(ConsoleEncoding encoding) {
  return QLatin1String(encoding == ConsoleEncoding::kUtf8 ? "UTF-8" : kShiftJisName);
}

// The match is exact, so "utf-8" or an empty name gives Shift-JIS.
ConsoleEncoding EncodingFromName(const QString& name) {
  return name == QLatin1String("UTF-8") ? ConsoleEncoding::kUtf8 : ConsoleEncoding::kShiftJis;
}

QString LineEndName(LineEnd lineEnd) {
  return QLatin1String(RowOf(lineEnd).name);
}

LineEnd LineEndFromName(const QString& name) {
  for (const LineEndRow& row : kLineEnds) {
    if (name == QLatin1String(row.name)) return row.lineEnd;
  }
  return LineEnd::kNone;
}

}  // namespace trelvani
