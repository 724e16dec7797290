#include "port/network/connect_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace trelvani {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// A platform's look-up result as LookUpBefore needs it, with a name for the
// addresses.
struct FakeLookup {
  std::string addresses;
  DeviceStatus status = DeviceStatus::kOk;
  std::string reason;
};

FakeLookup Found(const std::string& addresses) {
  FakeLookup lookup;
  lookup.addresses = addresses;
  return lookup;
}

// The system's look-up takes no time limit: one that is still going at the
// connect's deadline is given up, and ends later on its own without harm.
TEST(ConnectLimit, ANameLookUpGivesItsResultInTimeAndIsGivenUpAtTheDeadline) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const FakeLookup late = LookUpBefore<FakeLookup>(
      [released] {
        released.wait();
        return Found("192.0.2.1");
      },
      "port-server.example", Clock::now() + milliseconds(300), milliseconds(300));
  EXPECT_EQ(late.status, DeviceStatus::kTimedOut);
  EXPECT_EQ(late.reason, "the name look-up of port-server.example took longer than 300 ms");
  EXPECT_EQ(late.addresses, "");
  release.set_value();  // the abandoned look-up finishes after its caller went on

  const FakeLookup quick =
      LookUpBefore<FakeLookup>([] { return Found("127.0.0.1"); }, "localhost", Clock::now() + seconds(30), seconds(30));
  EXPECT_EQ(quick.status, DeviceStatus::kOk) << quick.reason;
  EXPECT_EQ(quick.addresses, "127.0.0.1");
}

}  // namespace
}  // namespace trelvani
