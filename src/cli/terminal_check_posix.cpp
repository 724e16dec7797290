/*
 * Asks isatty; a closed descriptor counts as no terminal.
 */
#include <unistd.h>

#include "cli/terminal_check.h"

namespace trelvani {

bool DescriptorIsTerminal(int descriptor) {
  return isatty(descriptor) != 0;
}

}  // namespace trelvani
