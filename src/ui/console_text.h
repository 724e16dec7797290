// The console's text as bytes: the characters in the console's encoding
// (Shift-JIS, the program's own, or UTF-8), and for Send the line end the
// user chose (none by default: the text goes out as typed).
#pragma once

#include <QByteArray>
#include <QString>

namespace trelvani {

enum class ConsoleEncoding { kShiftJis, kUtf8 };
enum class LineEnd { kNone, kCr, kLf, kCrLf };

// What the console's commands use; the defaults are the program's own behaviour.
struct ConsoleOptions {
  ConsoleEncoding encoding = ConsoleEncoding::kShiftJis;
  LineEnd lineEnd = LineEnd::kNone;
};

// `text` in `encoding`. A character Shift-JIS has no code for goes out as "?".
// Where Qt has no Shift-JIS converter (a build without ICU) the text goes out
// as UTF-8: ShiftJisAvailable() says which.
QByteArray EncodeConsoleText(const QString& text, ConsoleEncoding encoding);
bool ShiftJisAvailable();

// The bytes of `lineEnd`: nothing, CR, LF or CR LF.
QByteArray LineEndBytes(LineEnd lineEnd);

// The names the settings keep the options under, and back; an unknown name
// gives the default.
QString EncodingName(ConsoleEncoding encoding);
ConsoleEncoding EncodingFromName(const QString& name);
QString LineEndName(LineEnd lineEnd);
LineEnd LineEndFromName(const QString& name);

}  // namespace trelvani
