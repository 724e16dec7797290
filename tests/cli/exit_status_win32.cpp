#include "cli/cli_fixture.h"

namespace trelvani {

// The command interpreter returns the program's exit code itself.
int ExitStatus(int systemResult) {
  return systemResult;
}

}  // namespace trelvani
