// Windows: the report is written into a named temporary file, held open for
// the whole run so that no other run can remove it; a run that starts
// removes the temporary files of the same report that no run holds open,
// those of runs that were killed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "cli/report_file.h"
#include "platform/open_file.h"
#include "platform/utf8_path.h"

namespace trelvani {
namespace {

std::string Utf8Name(const std::filesystem::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

// Removes the temporary files of the report `path` left by killed runs; one
// a live run holds open cannot be removed, and is left.
void RemoveStaleTemporaries(const std::string& path) {
  const std::filesystem::path report = Utf8Path(path);
  const std::filesystem::path folder = report.has_parent_path() ? report.parent_path() : std::filesystem::path(".");
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (IsNamedTemporaryOf(Utf8Name(entry.path()), Utf8Name(report))) {
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

}  // namespace

struct ReportFile::Temporary {
  std::FILE* file = nullptr;
  std::string name;
  ~Temporary() {
    if (file != nullptr) std::fclose(file);
    std::error_code ignored;
    if (!name.empty()) std::filesystem::remove(Utf8Path(name), ignored);
  }
};

ReportFile::ReportFile(std::string path) : path_(std::move(path)) {}

ReportFile::~ReportFile() = default;

std::string ReportFile::OpenTemporary() {
  RemoveStaleTemporaries(path_);
  auto temporary = std::make_unique<Temporary>();
  temporary->name = NamedTemporaryPath(path_);
  temporary->file = OpenFile(temporary->name.c_str(), "wb");
  if (temporary->file == nullptr) {
    const int error = errno;
    temporary->name.clear();
    return std::strerror(error);
  }
  temporary_ = std::move(temporary);
  return "";
}

std::string ReportFile::MoveIntoPlace(std::string_view content) {
  // However it ends, the temporary file is gone afterwards.
  const std::unique_ptr<Temporary> temporary = std::move(temporary_);
  const bool written = std::fwrite(content.data(), 1, content.size(), temporary->file) == content.size();
  const int writeError = errno;
  const bool closed = std::fclose(std::exchange(temporary->file, nullptr)) == 0;
  if (!written || !closed) return std::strerror(written ? errno : writeError);
  std::error_code error;
  std::filesystem::rename(Utf8Path(temporary->name), Utf8Path(path_), error);
  if (error) return error.message();
  temporary->name.clear();
  return "";
}

}  // namespace trelvani
