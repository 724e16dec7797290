// The names of a report's temporary files: a run that starts removes those
// a killed run left (where files cannot be unnamed), so the pattern must take
// every name the runner makes and no name a user may have given a file.
#include "cli/report_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace trelvani {
namespace {

TEST(ReportTemporaryNames, OnlyTheRunnersOwnNamesForTheReportAreTaken) {
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {".r.xml.123.tmp", true},   {".r.xml.4294967295.tmp", true}, {".r.xml..tmp", false},  // no number
      {".r.xml.12a.tmp", false},                                                            // not a number
      {".r.xml.123.tmp~", false},                                                           // another program's copy
      {"r.xml.123.tmp", false},                                                             // not hidden
      {".rr.xml.123.tmp", false},                                                           // another report's
      {".xml.123.tmp", false},    {".r.xml.123.TMP", false},       {"r.xml", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNamedTemporaryOf(c.name, "r.xml"), c.taken) << c.name;
}

TEST(ReportTemporaryNames, EveryNameMadeIsBesideTheReportAndTakenAsItsOwn) {
  const std::string made = NamedTemporaryPath("out/report.xml");
  const std::filesystem::path path(made);
  EXPECT_EQ(path.parent_path(), std::filesystem::path("out"));
  EXPECT_TRUE(IsNamedTemporaryOf(path.filename().string(), "report.xml")) << made;
  EXPECT_NE(NamedTemporaryPath("out/report.xml"), made) << "a name of its own for each run";
}

}  // namespace
}  // namespace trelvani
