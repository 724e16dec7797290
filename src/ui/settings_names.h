// Where the program keeps its settings: the organisation "MORVELTIX", the
// application "Trelvani", in the platform's usual place for them.
#pragma once

#include <QSettings>

namespace trelvani {

inline QSettings OpenSettings() {
  return QSettings(QStringLiteral("MORVELTIX"), QStringLiteral("Trelvani"));
}

// True when the monitor's lines start with their time; absent means off.
inline constexpr char kMonitorTimestampsKey[] = "Monitor/TimeStamps";

}  // namespace trelvani
