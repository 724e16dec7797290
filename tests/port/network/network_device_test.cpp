#include "port/network/network_device.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "port/network/net_socket.h"
#include "support/device_reads.h"
#include "support/local_server.h"
#include "support/ser2net_server.h"

namespace trelvani {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::LocalServer;

TEST(NetworkPortNames, AddressesAreReadAndMistakesNamed) {
  const struct {
    const char* name;
    bool network;
    bool valid;
    NetworkPortKind kind;
    const char* host;
    std::uint16_t port;
    const char* error;
  } cases[] = {
      {"rfc2217://lab-console:7001", true, true, NetworkPortKind::kRfc2217, "lab-console", 7001, ""},
      {"tcp://192.168.1.20:4001", true, true, NetworkPortKind::kRawTcp, "192.168.1.20", 4001, ""},
      {"RFC2217://[::1]:2217", true, true, NetworkPortKind::kRfc2217, "::1", 2217, ""},
      {"tcp://host:65535", true, true, NetworkPortKind::kRawTcp, "host", 65535, ""},
      {"tcp://host", true, false, NetworkPortKind::kRawTcp, "", 0, "port number is missing"},
      {"tcp://:4001", true, false, NetworkPortKind::kRawTcp, "", 0, "host is missing"},
      {"tcp://host:0", true, false, NetworkPortKind::kRawTcp, "", 0, "from 1 to 65535"},
      {"tcp://host:65536", true, false, NetworkPortKind::kRawTcp, "", 0, "from 1 to 65535"},
      {"tcp://host:40a", true, false, NetworkPortKind::kRawTcp, "", 0, "from 1 to 65535"},
      {"tcp://host:4001/", true, false, NetworkPortKind::kRawTcp, "", 0, "from 1 to 65535"},
      {"tcp://::1:4001", true, false, NetworkPortKind::kRawTcp, "", 0, "[ADDRESS]:PORT"},
      {"tcp://[::1]4001", true, false, NetworkPortKind::kRawTcp, "", 0, "[ADDRESS]:PORT"},
      {"tcp://user:pass@host:1", true, false, NetworkPortKind::kRawTcp, "", 0, "user information"},
      {"rfc2217://user@[::1]:1", true, false, NetworkPortKind::kRfc2217, "", 0, "user information"},
      {"loopback", false, false, NetworkPortKind::kRawTcp, "", 0, "not a network port name"},
      {"/dev/ttyUSB0", false, false, NetworkPortKind::kRawTcp, "", 0, "not a network port name"},
      {"telnet://host:23", false, false, NetworkPortKind::kRawTcp, "", 0, "not a network port name"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNetworkPortName(c.name), c.network) << c.name;
    std::string error;
    const std::optional<NetworkPortAddress> address = ParseNetworkPortName(c.name, error);
    ASSERT_EQ(address.has_value(), c.valid) << c.name;
    if (address) {
      EXPECT_EQ(address->kind, c.kind) << c.name;
      EXPECT_EQ(address->host, c.host) << c.name;
      EXPECT_EQ(address->port, c.port) << c.name;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
  }
}

TEST(NetworkConnect, FailuresSayWhy) {
  const std::uint16_t closed = testing::FreeTcpPort();
  const struct {
    std::string name;
    DeviceStatus status;
    const char* reason;
  } cases[] = {
      {"tcp://127.0.0.1:" + std::to_string(closed), DeviceStatus::kNotFound, "Connection refused"},
      {"rfc2217://127.0.0.1:" + std::to_string(closed), DeviceStatus::kNotFound, "Connection refused"},
      {"tcp://no-such-host.invalid:4001", DeviceStatus::kNotFound, "name not found"},
      {"tcp://127.0.0.1:99999", DeviceStatus::kNotFound, "from 1 to 65535"},
  };
  for (const auto& c : cases) {
    const OpenedDevice opened = OpenNetworkDevice(c.name);
    EXPECT_EQ(opened.device, nullptr) << c.name;
    EXPECT_EQ(opened.status, c.status) << c.name;
    EXPECT_NE(opened.reason.find(c.reason), std::string::npos) << c.name << ": " << opened.reason;
  }
}

TEST(NetworkConnect, AConnectionThatIsNotTakenTimesOut) {
  // A backlog of one: the first connection fills it and the next waits.
  LocalServer full(0);
  const ConnectedSocket first = ConnectTcp("127.0.0.1", full.Port(), seconds(5));
  ASSERT_NE(first.socket, nullptr) << first.reason;
  const ConnectedSocket second = ConnectTcp("127.0.0.1", full.Port(), milliseconds(300));
  EXPECT_EQ(second.socket, nullptr);
  EXPECT_EQ(second.status, DeviceStatus::kTimedOut);
  EXPECT_NE(second.reason.find("no answer within 300 ms"), std::string::npos) << second.reason;
}

TEST(NetworkDevice, ARawPortDeliversWhatCameBeforeTheServerClosedAndThenIsGone) {
  LocalServer server;
  OpenedDevice opened = OpenNetworkDevice("tcp://127.0.0.1:" + std::to_string(server.Port()));
  ASSERT_NE(opened.device, nullptr) << opened.reason;
  ASSERT_TRUE(server.Accept());
  SerialDevice& device = *opened.device;
  EXPECT_EQ(device.Configure(DefaultDcb()), DeviceStatus::kOk) << "a raw port takes any settings";
  EXPECT_EQ(device.SetRts(true), DeviceStatus::kOk);
  EXPECT_FALSE(device.ReadCts());

  server.Send("last words");
  server.CloseClient();
  EXPECT_EQ(testing::ReadFromDevice(device, 10), "last words");
  ASSERT_TRUE(device.WaitReadable(seconds(5)));
  std::uint8_t buffer[16];
  const DeviceRead gone = device.Read(buffer);
  EXPECT_EQ(gone.status, DeviceStatus::kGone);
  EXPECT_NE(gone.reason.find("closed the connection"), std::string::npos) << gone.reason;
  EXPECT_EQ(device.CheckQueue().status, DeviceStatus::kGone);
}

TEST(NetworkDevice, ATelnetPortOnAServerThatNeverAnswersOpensAfterABoundedWaitAndSaysSo) {
  LocalServer silent;
  const auto start = std::chrono::steady_clock::now();
  OpenedDevice opened = OpenNetworkDevice("rfc2217://127.0.0.1:" + std::to_string(silent.Port()));
  ASSERT_NE(opened.device, nullptr) << opened.reason;
  EXPECT_EQ(opened.device->Configure(DefaultDcb()), DeviceStatus::kRefused);
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(5));
  const DeviceQueue queue = opened.device->CheckQueue();
  EXPECT_EQ(queue.status, DeviceStatus::kOk);
  EXPECT_NE(queue.notice.find("did not answer the Telnet negotiation"), std::string::npos) << queue.notice;
  EXPECT_EQ(opened.device->CheckQueue().notice, "") << "told once";
}

TEST(NetworkDevice, InterruptAndCancelEndAWaitAsOnALocalPort) {
  LocalServer server;
  OpenedDevice opened = OpenNetworkDevice("tcp://127.0.0.1:" + std::to_string(server.Port()));
  ASSERT_NE(opened.device, nullptr) << opened.reason;
  SerialDevice& device = *opened.device;
  device.InterruptWait();
  EXPECT_FALSE(device.WaitReadable(seconds(5)));
  EXPECT_FALSE(device.WaitReadable(milliseconds(10))) << "an interrupt ends one wait";
  device.CancelWait();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device.WaitReadable(seconds(5)));
  EXPECT_FALSE(device.WaitReadable(seconds(5)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(4)) << "a cancel ends every later wait";
}

}  // namespace
}  // namespace trelvani
