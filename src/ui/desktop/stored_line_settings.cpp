/*
 * Reads and writes one record, asking the platform's store first and using Qt's value when that
 * store declines.
 */
#include "ui/desktop/stored_line_settings.h"

#include <QString>

namespace trelvani {
namespace {

constexpr char kDcbKey[] = "CommPort/DCB";

}  // namespace

std::optional<QByteArray> ReadStoredDcb(const QSettings& settings) {
  if (std::optional<QByteArray> bytes = ReadPlatformDcb(settings)) return bytes;
  const QVariant stored = settings.value(QLatin1String(kDcbKey));
  // Tells an absent key from a stored but empty value, which is returned as empty bytes.
  if (!stored.isValid()) return std::nullopt;
  return stored.toByteArray();
}

void WriteStoredDcb(QSettings& settings, const QByteArray& bytes) {
  if (WritePlatformDcb(settings, bytes)) return;
  settings.setValue(QLatin1String(kDcbKey), bytes);
}

}  // namespace trelvani
