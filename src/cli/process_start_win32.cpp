#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "cli/process_start.h"
#include "platform/wide_text_win32.h"

namespace trelvani {

void PrepareStandardStreams() {
  // Text mode would write "\r\n" for each "\n" of a monitor line.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The status texts are Japanese in UTF-8: a console shows them right only
  // when told the bytes are UTF-8.
  SetConsoleOutputCP(CP_UTF8);
}

// argv holds the arguments in the system's code page, which cannot hold every
// file name: they are taken from the UTF-16 command line instead.
std::vector<std::string> Utf8Arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace trelvani
