// What the runner sets up first, so that it reads its command line and writes
// its output alike on every platform: arguments and output are UTF-8, and
// bytes written pass unchanged ("\n" stays "\n").
#pragma once

#include <string>
#include <vector>

namespace trelvani {

// Call once at start, first in main, before anything is opened or printed
// and before any thread starts. On POSIX: opens each of standard input,
// output and error that is closed on the null device, so that the port, a
// log file or a script cannot become one of them (monitor lines would go to
// the device, status texts into the log); ignores SIGPIPE, so that writing to
// a pipe nobody reads fails with "reader gone" instead of killing the
// process; and readies the interruption that InterruptWrites
// (standard_streams.h) sends to a thread stuck in a write.
void PrepareStandardStreams();

// The command-line arguments after the program name, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace trelvani
