// Opening a file by a UTF-8 name with the C library, on every platform: the
// C library's fopen reads a name in the system's code page on Windows, where
// the name must reach the system as UTF-16.
#pragma once

#include <cstdio>

namespace trelvani {

// std::fopen for a UTF-8 `path`; `mode` as fopen takes it ("rb", "wb").
// Null with errno set when the file cannot be opened.
std::FILE* OpenFile(const char* path, const char* mode);

}  // namespace trelvani
