#include <cstdio>

#include "platform/open_file.h"

namespace trelvani {

std::FILE* OpenFile(const char* path, const char* mode) {
  return std::fopen(path, mode);
}

}  // namespace trelvani
