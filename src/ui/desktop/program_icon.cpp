/*
 * Builds one icon from two embedded resources, adding the vector picture before the bitmap.
 */
#include "ui/desktop/program_icon.h"

namespace trelvani {

QIcon ProgramIcon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/trelvani.svg"));
  icon.addFile(QStringLiteral(":/trelvani-256.png"));
  return icon;
}

}  // namespace trelvani
