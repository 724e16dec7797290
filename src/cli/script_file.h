// The script file of `trelvani-cli run`, looked at before the port is opened,
// so that a script that cannot be compiled ends the run with its reason
// instead of running an empty program.
#pragma once

#include <string>

namespace trelvani {

// Why the file cannot be read as a script ("No such file or directory",
// "Permission denied", "is a directory", "not a regular file"), or "" when it
// can. Never opens anything but a regular file, so a FIFO or a device can
// neither hold it up nor be disturbed.
std::string ScriptFileProblem(const std::string& path);

}  // namespace trelvani
