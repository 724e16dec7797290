// Windows keeps file names and system texts in UTF-16; the program keeps all
// text in UTF-8. These convert at the boundary, wherever a Win32 call takes or
// gives text.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace trelvani {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// The system's text for the error code `error` (GetLastError), in the user's
// language, without the line break and full stop that end it; the number
// itself when the system has no text.
std::string SystemErrorText(DWORD error);

}  // namespace trelvani
