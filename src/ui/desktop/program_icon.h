// The program's icon and title, for its windows, its message boxes and the
// about box.
#pragma once

#include <QIcon>

namespace trelvani {

// The application's title, the second half of the window title.
inline constexpr char kAppTitle[] = "Trelvani";

// Drawn from the SVG where Qt has its SVG module, else from the same picture
// at 256 pixels (a Qt for Windows built without the module).
QIcon ProgramIcon();

}  // namespace trelvani
