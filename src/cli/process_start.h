// What the runner sets up first, so that it reads its command line and writes
// its output alike on every platform: arguments and output are UTF-8, and
// bytes written pass unchanged ("\n" stays "\n").
#pragma once

#include <string>
#include <vector>

namespace trelvani {

// Call once at start, before anything is printed.
void PrepareStandardStreams();

// The command-line arguments after the program name, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace trelvani
