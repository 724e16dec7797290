// Opening a file by a UTF-8 name with the C library, on every platform: the
// C library's fopen reads a name in the system's code page on Windows, where
// the name must reach the system as UTF-16.
#pragma once

#include <cstdio>

namespace trelvani {

// std::fopen for a UTF-8 `path`; `mode` as fopen takes it ("rb", "wb"). A
// file opened for writing is opened as OpenForWriting does. Null with errno
// set when the file cannot be opened.
std::FILE* OpenFile(const char* path, const char* mode);

// Opens `path` (UTF-8) write-only in binary, created or emptied, as a C
// library descriptor (the one write/_write and CloseDescriptor take). A FIFO
// nobody reads fails at once (ENXIO) instead of holding the open until a
// reader comes; writes wait for a slow reader as usual. -1 with errno set on
// failure.
int OpenForWriting(const char* path);

// Closes a descriptor from OpenForWriting; false with errno set when the
// system reports an error (a write that failed late, on a network file).
bool CloseDescriptor(int descriptor);

}  // namespace trelvani
