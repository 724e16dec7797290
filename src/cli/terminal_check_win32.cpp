/*
 * Any character device counts, since _isatty answers nonzero for it.
 */
#include <io.h>

#include "cli/terminal_check.h"

namespace trelvani {

bool DescriptorIsTerminal(int descriptor) {
  return _isatty(descriptor) != 0;
}

}  // namespace trelvani
