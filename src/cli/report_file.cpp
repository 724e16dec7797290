/*
 * Checks the report's target and makes its temporary file in Prepare, then fills and renames that
 * file in Replace; Prepare must succeed before each Replace.
 */
#include "cli/report_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/utf8_path.h"

namespace trelvani {
namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";

}  // namespace

std::string NamedTemporaryPath(const std::string& path) {
  std::random_device entropy;
  const std::string suffix = "." + std::to_string(entropy()) + std::string(kTemporarySuffix);
  std::filesystem::path temporary = Utf8Path(path);
  // Path out/r.xml with number 7 gives out/.r.xml.7.tmp, in the same folder so that a rename can
  // put it in place.
  temporary.replace_filename(u8"." + temporary.filename().u8string() + std::u8string(suffix.begin(), suffix.end()));
  const std::u8string name = temporary.u8string();
  return std::string(name.begin(), name.end());
}

bool IsNamedTemporaryOf(std::string_view name, std::string_view reportName) {
  const std::string prefix = "." + std::string(reportName) + ".";
  if (!name.starts_with(prefix) || !name.ends_with(kTemporarySuffix)) return false;
  // In ".r.tmp" the prefix and suffix share a dot: the length wraps round, substr yields "tmp",
  // and the digit test refuses it.
  const std::string_view number = name.substr(prefix.size(), name.size() - prefix.size() - kTemporarySuffix.size());
  return !number.empty() &&
         std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string ReportFile::Prepare() {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(Utf8Path(path_), error);
  // A missing report passes; a device such as /dev/null is refused, as the rename would replace
  // it.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return "not a regular file (a report replaces its file as a whole)";
  }
  return OpenTemporary();
}

std::string ReportFile::Replace(std::string_view content) {
  if (!temporary_) return "the report's temporary file was not made";
  return MoveIntoPlace(content);
}

}  // namespace trelvani
