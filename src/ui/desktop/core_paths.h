// Paths between the window and the core. The core takes and gives paths as
// UTF-8 on every platform (std::string, turned into std::filesystem paths
// as UTF-8, into UTF-16 on Windows); the window holds them as QString. Qt's
// own file name encoding (QFile::encodeName) is the system's code page on
// Windows, 932 on a Japanese one, which the core would misread: a Japanese
// name ended the program, and a log folder could not be used. Every path
// crosses between the two here.
#pragma once

#include <QString>
#include <filesystem>
#include <string>

#include "platform/utf8_path.h"

namespace trelvani {

// `path` as the core takes it.
inline std::string CorePath(const QString& path) {
  return path.toStdString();
}

// `path` as the core's file system paths take it.
inline std::filesystem::path CoreFilePath(const QString& path) {
  return Utf8Path(CorePath(path));
}

// A path the core gave, as the window shows and opens it.
inline QString WindowPath(const std::string& path) {
  return QString::fromStdString(path);
}

}  // namespace trelvani
