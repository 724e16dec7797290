// Qt keeps the settings in a file here, where its QByteArray value is all
// there is: no store of our own beside it.
#include "ui/desktop/stored_line_settings.h"

namespace trelvani {

std::optional<QByteArray> ReadPlatformDcb(const QSettings&) {
  return std::nullopt;
}

bool WritePlatformDcb(const QSettings&, const QByteArray&) {
  return false;
}

}  // namespace trelvani
