// `trelvani-cli run --junit FILE`: the run as a JUnit XML report, the format
// CI systems show test results from. One test suite for the run, named after
// the script, with the port and its settings as properties; one test case
// per process of the script ("process 1" ...) and one for the run as a whole
// ("exit status"). A process still running when the run ended on a status
// other than 0, and the run's own case when its status is not 0, carry a
// failure with the status, what it means and the status texts (its message
// also holds the last status text of an EXPECT that ran out of time without
// a TIMEOUT); the last monitor lines are the suite's system-out.
//
// The report replaces FILE as a whole: it is written into a temporary file
// beside it, which is then renamed, so a reader sees the old report or the
// new one, never half of one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelvani {

// The monitor lines a report keeps, the last ones of the run.
inline constexpr int kReportedMonitorLines = 200;

struct RunReport {
  std::string suiteName;  // the script file's name without its folder and extension
  double seconds = 0;     // from the start of the script to the end of the run
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<bool> processesRunning;  // one per process of the script: still running at the end
  int status = 0;
  std::string statusMeaning;  // what the status says, in words
  std::vector<std::string> statusTexts;
  std::vector<std::string> monitorLines;
};

// The report as an XML document.
std::string JunitXml(const RunReport& report);

// `text` as XML character data, or as an attribute value with `attribute`:
// markup characters as entities; line ends kept in text, as references in
// attributes; the control characters XML cannot hold as their pictures
// (U+2400 + the byte, so 0x01 shows as ␁); a byte that is not UTF-8 as
// U+FFFD.
std::string XmlEscaped(std::string_view text, bool attribute);

// The temporary file a report is written into, in FILE's folder, kept from
// the start of the run so that a folder that cannot be written ends the run
// before the script starts.
class ReportFile {
 public:
  explicit ReportFile(std::string path);
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  // Removes the temporary file when the report was not written.
  ~ReportFile();

  // Makes the temporary file; "" or why it cannot be written.
  std::string Prepare();
  // Writes `content` into the temporary file and renames it to the report's
  // path; "" or why not (the report's old content is then untouched).
  std::string Replace(std::string_view content);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string temporary_;
};

}  // namespace trelvani
