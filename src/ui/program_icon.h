// The program's icon, for its windows and the about box.
#pragma once

#include <QIcon>

namespace trelvani {

// Drawn from the SVG where Qt has its SVG module, else from the same picture
// at 256 pixels (a Qt for Windows built without the module).
QIcon ProgramIcon();

}  // namespace trelvani
