// The file a JUnit report (junit_report.h) is written into. The report
// replaces FILE as a whole: it is written into a temporary file beside it,
// which is then renamed, so a reader sees the old report or the new one,
// never half of one. A run that is killed outright leaves nothing behind: on
// Linux the temporary file has no name until it is whole (an unnamed file
// linked into place); elsewhere, and on a Linux file system without unnamed
// files, it has a name of our own pattern (".FILE.NUMBER.tmp"), and the next
// run writing the same report removes those no live run holds open.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace trelvani {

class ReportFile {
 public:
  explicit ReportFile(std::string path);
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  // Drops the temporary file when the report was not written.
  ~ReportFile();

  // Makes the temporary file, kept from the start of the run so that a
  // folder that cannot be written ends the run before the script starts;
  // "" or why it cannot be written.
  std::string Prepare();
  // Writes `content` into the temporary file and puts it in the report's
  // place; "" or why not (the report's old content is then untouched).
  std::string Replace(std::string_view content);
  const std::string& Path() const { return path_; }

 private:
  struct Temporary;  // the platform's temporary file

  // The platform's halves of Prepare and Replace.
  std::string OpenTemporary();
  std::string MoveIntoPlace(std::string_view content);

  std::string path_;
  std::unique_ptr<Temporary> temporary_;
};

// A name of our own pattern for a temporary file beside `path`, made new for
// each call, so that two runs writing the same report never share one.
std::string NamedTemporaryPath(const std::string& path);
// True when `name` (a file name without folder) is one NamedTemporaryPath
// gives for a report named `reportName`.
bool IsNamedTemporaryOf(std::string_view name, std::string_view reportName);

}  // namespace trelvani
