// Windows: the faces a Japanese Windows has. Yu Gothic UI since Windows 8.1,
// Meiryo since Vista, MS UI Gothic before that; MS Gothic is the fixed-pitch
// face whose half-width katakana keep the monitor's columns.
#include "ui/desktop/japanese_fonts.h"

namespace trelvani {

QStringList JapaneseTextFamilies() {
  return {QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI"), QStringLiteral("Meiryo"),
          QStringLiteral("MS UI Gothic")};
}

QStringList JapaneseFixedPitchFamilies() {
  return {QStringLiteral("MS Gothic")};
}

}  // namespace trelvani
