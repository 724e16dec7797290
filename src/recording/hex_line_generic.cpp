/*
 * Chooses the byte-at-a-time writer without testing the processor.
 */
#include "recording/hex_line.h"

namespace trelvani {

WholeLinesWriter FastestWholeLinesWriter() {
  return WriteWholeLinesPlain;
}

}  // namespace trelvani
