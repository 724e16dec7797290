#include <cstdio>

#include "platform/open_file.h"
#include "platform/wide_text_win32.h"

namespace trelvani {

std::FILE* OpenFile(const char* path, const char* mode) {
  return _wfopen(WideFromUtf8(path).c_str(), WideFromUtf8(mode).c_str());
}

}  // namespace trelvani
