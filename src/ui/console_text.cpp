/*
 * Encodes text with Qt's converter in two stages: the whole text at once, then, if that reports an
 * error, character by character with a replacement. EncodeConsoleText chooses between this and
 * UTF-8 on each call. Line ends and their settings names come from one table, searched by value or
 * by name.
 */
#include "ui/console_text.h"

#include <QList>
#include <QStringEncoder>
#include <array>

namespace trelvani {
namespace {

constexpr char kShiftJisName[] = "Shift_JIS";

struct LineEndRow {
  LineEnd lineEnd;
  const char* name;
  const char* bytes;
};

// The first row doubles as RowOf's answer for a value that has no row.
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

QByteArray EncodeShiftJis(const QString& text) {
  QStringEncoder whole(kShiftJisName, QStringConverter::Flag::Stateless);
  QByteArray bytes = whole.encode(text);
  // The error state is known only after encode has run over the whole text.
  if (!whole.hasError()) return bytes;
  // Some character has no code: encode one at a time and put "?" for those,
  // rather than the converter's own substitute (a user-defined character).
  bytes.clear();
  // Goes by code points, not UTF-16 units, so a character stored as a surrogate pair is tried once
  // and gives one "?" rather than two.
  for (const char32_t character : text.toUcs4()) {
    // A new encoder for each character keeps one character's error from counting against the next.
    QStringEncoder single(kShiftJisName, QStringConverter::Flag::Stateless);
    const QByteArray code = single.encode(QString::fromUcs4(&character, 1));
    bytes += single.hasError() ? QByteArray("?") : code;
  }
  return bytes;
}

}  // namespace

// Asks Qt by constructing an encoder, which is invalid when the name has no converter.
bool ShiftJisAvailable() {
  return QStringEncoder(kShiftJisName).isValid();
}

QByteArray EncodeConsoleText(const QString& text, ConsoleEncoding encoding) {
  // Without the converter even a kShiftJis request falls through to UTF-8.
  if (encoding == ConsoleEncoding::kShiftJis && ShiftJisAvailable()) return EncodeShiftJis(text);
  return text.toUtf8();
}

QByteArray LineEndBytes(LineEnd lineEnd) {
  return QByteArray(RowOf(lineEnd).bytes);
}

QString EncodingName(ConsoleEncoding encoding) {
  return QLatin1String(encoding == ConsoleEncoding::kUtf8 ? "UTF-8" : kShiftJisName);
}

// Any name but exactly "UTF-8", the empty one included, gives Shift-JIS.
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
