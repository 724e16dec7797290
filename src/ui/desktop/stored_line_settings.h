// Where the port's line settings are kept between runs: CommPort/DCB in the
// program's settings, the 28 bytes of a DCB record (port/dcb.h).
//
// On Windows the settings live in the registry, under
// HKEY_CURRENT_USER\Software\MORVELTIX\Trelvani, and CommPort\DCB is a
// REG_BINARY value of those 28 bytes, as other programs reading that key
// expect it. Qt writes a QByteArray there as its text "@ByteArray(…)" in
// UTF-16 (80 bytes for a record), so the registry is read and written here
// directly; that form, which earlier versions wrote, is still read. Elsewhere, and in settings kept in a file (the
// tests'), Qt's own value is used. Called on the user-interface thread.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <optional>

namespace trelvani {

// The bytes stored, or nothing when there are none.
std::optional<QByteArray> ReadStoredDcb(const QSettings& settings);
// Stores `bytes` in place of what was stored.
void WriteStoredDcb(QSettings& settings, const QByteArray& bytes);

// The platform's own store beside Qt's (stored_line_settings_*.cpp): the
// bytes it holds, or nothing, where Qt's value is read instead; and whether
// it took `bytes`, where Qt's value is written otherwise.
std::optional<QByteArray> ReadPlatformDcb(const QSettings& settings);
bool WritePlatformDcb(const QSettings& settings, const QByteArray& bytes);

}  // namespace trelvani
