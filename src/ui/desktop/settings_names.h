// Where the program keeps its settings: the organisation "MORVELTIX", the
// application "Trelvani", in the platform's usual place for them (the file
// ~/.config/MORVELTIX/Trelvani.conf on Linux, the registry key
// HKEY_CURRENT_USER\Software\MORVELTIX\Trelvani on Windows). The tests
// change QSettings' default format to keep theirs in a folder of their own,
// which the registry cannot be moved to.
#pragma once

#include <QSettings>

namespace trelvani {

inline QSettings OpenSettings() {
  return QSettings(QSettings::defaultFormat(), QSettings::UserScope, QStringLiteral("MORVELTIX"),
                   QStringLiteral("Trelvani"));
}

// True when the monitor's lines start with their time; absent means off.
inline constexpr char kMonitorTimestampsKey[] = "Monitor/TimeStamps";
// True while the text view shows beside the monitor; absent means hidden.
inline constexpr char kTextViewKey[] = "TextView/Shown";
// The text view's scroll-back in lines; absent means 10,000.
inline constexpr char kTextViewLinesKey[] = "TextView/Lines";
// The main window's geometry and the splitters' state (QWidget::saveGeometry,
// CTrelvaniView::PaneSizes); absent means the form's own size.
inline constexpr char kWindowGeometryKey[] = "Window/Geometry";
inline constexpr char kPaneSizesKey[] = "Window/PaneSizes";

}  // namespace trelvani
