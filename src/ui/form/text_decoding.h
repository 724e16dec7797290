// Script bytes as text for the panes: scripts written on Linux are UTF-8,
// scripts written on Windows are Shift-JIS.
#pragma once

#include <QString>
#include <string_view>

namespace trelvani {

// `bytes` as UTF-8 when they are valid UTF-8, else as Shift-JIS.
QString DecodeScriptText(std::string_view bytes);

}  // namespace trelvani
