#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/open_file.h"
#include "platform/wide_text_win32.h"

namespace trelvani {

std::FILE* OpenFile(const char* path, const char* mode) {
  return _wfopen(WideFromUtf8(path).c_str(), WideFromUtf8(mode).c_str());
}

// Windows has no FIFOs in the file system: opening never waits for a reader.
int OpenForWriting(const char* path) {
  return _wopen(WideFromUtf8(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}

bool CloseDescriptor(int descriptor) {
  return _close(descriptor) == 0;
}

}  // namespace trelvani
