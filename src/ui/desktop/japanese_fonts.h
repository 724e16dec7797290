// The faces the window asks for its Japanese text, by family name, first
// choice first: the ones the platform's Japanese desktop has. A face that is
// missing is passed over by Qt's font matching, so the lists may name more
// faces than a given machine has.
//
// Threads: any (plain lists).
#pragma once

#include <QStringList>

namespace trelvani {

// Put after the desktop's own font: they show the kana and kanji it lacks.
QStringList JapaneseTextFamilies();

// Put before the system's fixed-pitch font for the monitor: a face whose
// half-width katakana are as wide as its Latin letters, so the monitor's
// columns line up. Empty where the system's fixed-pitch font is such a face.
QStringList JapaneseFixedPitchFamilies();

}  // namespace trelvani
