// `trelvani-cli run --junit FILE`: the run as a JUnit XML report, the format
// CI systems show test results from. One test suite for the run, named after
// the script, with the port and its settings as properties; one test case
// per process of the script ("process 1" ...) and one for the run as a whole
// ("exit status"). A process still running when the run ended on a status
// other than 0, and the run's own case when its status is not 0, carry a
// failure with the status, what it means and the status texts (its message
// also holds the last status text of an EXPECT that ran out of time without
// a TIMEOUT); the last monitor lines are the suite's system-out. ReportFile
// (report_file.h) writes it.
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

}  // namespace trelvani
