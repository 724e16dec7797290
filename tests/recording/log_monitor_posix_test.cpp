// Saving the monitor onto a POSIX device that is always full.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "recording/log_monitor.h"

namespace trelvani {
namespace {

class LogMonitorFullDiskTest : public ::testing::Test {
 protected:
  InMemoryMonitorList list_;
  CLogMonitor monitor_{list_};
};

TEST_F(LogMonitorFullDiskTest, AFullDiskIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  monitor_.AddReceived(0x41);
  EXPECT_EQ(monitor_.SaveToFile("/dev/full"), SaveResult::kWriteFailed);
  EXPECT_NE(monitor_.LastSaveError().find("No space left on device"), std::string::npos) << monitor_.LastSaveError();
}

}  // namespace
}  // namespace trelvani
