/*
 * Unpacks a wait status; a process ended by a signal gives -1.
 */
#include <sys/wait.h>

#include "cli/cli_fixture.h"

namespace trelvani {

int ExitStatus(int systemResult) {
  return WIFEXITED(systemResult) ? WEXITSTATUS(systemResult) : -1;
}

}  // namespace trelvani
