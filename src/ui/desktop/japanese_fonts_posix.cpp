// Linux desktops: Noto's CJK faces (Debian: fonts-noto-cjk) for Japanese
// text; fontconfig finds a fixed-pitch face for the monitor's katakana.
#include "ui/desktop/japanese_fonts.h"

namespace trelvani {

QStringList JapaneseTextFamilies() {
  return {QStringLiteral("Noto Sans CJK JP")};
}

QStringList JapaneseFixedPitchFamilies() {
  return {};
}

}  // namespace trelvani
