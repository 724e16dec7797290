// Windows: CommPort\DCB as a REG_BINARY value under the key Qt keeps the
// settings in (QSettings' native format names it in fileName(), as
// "\HKEY_CURRENT_USER\Software\MORVELTIX\Trelvani").
#include <windows.h>

#include <QString>
#include <string>

#include "ui/desktop/stored_line_settings.h"

namespace trelvani {
namespace {

constexpr wchar_t kDcbValue[] = L"DCB";

// The key CommPort under the settings' own in HKEY_CURRENT_USER, or nothing
// for settings kept elsewhere (a file, or the machine's scope).
std::optional<std::wstring> CommPortKey(const QSettings& settings) {
  const QString user = QStringLiteral("\\HKEY_CURRENT_USER\\");
  const QString name = settings.fileName();
  if (settings.format() != QSettings::NativeFormat || !name.startsWith(user, Qt::CaseInsensitive)) return std::nullopt;
  return name.mid(user.size()).append(QStringLiteral("\\CommPort")).toStdWString();
}

// Qt's own form of a QByteArray, "@ByteArray(…)" in UTF-16, which it
// stores as REG_BINARY too when the bytes hold a zero, as a DCB record does.
bool IsQtText(const QByteArray& bytes) {
  static constexpr char16_t kQtPrefix[] = u"@ByteArray(";
  return bytes.startsWith(QByteArray(reinterpret_cast<const char*>(kQtPrefix), sizeof kQtPrefix - sizeof(char16_t)));
}

}  // namespace

std::optional<QByteArray> ReadPlatformDcb(const QSettings& settings) {
  const std::optional<std::wstring> key = CommPortKey(settings);
  if (!key) return std::nullopt;
  // A DCB record is 28 bytes; a longer value is read whole and cut by the
  // caller, as Qt's would be.
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key->c_str(), kDcbValue, RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;  // none, or text: Qt reads that
  }
  QByteArray bytes(static_cast<qsizetype>(size), '\0');
  if (RegGetValueW(HKEY_CURRENT_USER, key->c_str(), kDcbValue, RRF_RT_REG_BINARY, nullptr, bytes.data(), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  bytes.truncate(static_cast<qsizetype>(size));
  if (IsQtText(bytes)) return std::nullopt;  // Qt reads its own
  return bytes;
}

bool WritePlatformDcb(const QSettings& settings, const QByteArray& bytes) {
  const std::optional<std::wstring> key = CommPortKey(settings);
  if (!key) return false;
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key->c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS) {
    return false;  // Qt then writes it as it can
  }
  const LONG result = RegSetValueExW(handle, kDcbValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.constData()),
                                     static_cast<DWORD>(bytes.size()));
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

}  // namespace trelvani
