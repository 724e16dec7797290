// `trelvani-cli compile`: compiles a script as opening it does and prints
// its listing on stdout and its status texts on stderr.
#pragma once

#include <string>

namespace trelvani {

struct CompileOptions {
  std::string script;
  std::string codFile;  // empty: not written
  std::string errFile;  // empty: not written
};

// Exit status: 0 no status text, 1 at least one, 3 stdout or a --cod/--err
// file could not be written, 141 the reader of stdout went away.
int RunCompileCommand(const CompileOptions& options);

}  // namespace trelvani
