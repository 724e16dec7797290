#include "port/network/network_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "port/network/net_socket.h"
#include "port/network/telnet_com_port.h"
#include "support/device_reads.h"
#include "support/local_server.h"
#include "support/telnet_server_bytes.h"

namespace trelvani {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::LocalServer;
using namespace telnet;

using testing::AnswersWithRate;
using testing::kOpeningRequests;
using testing::kServerAgrees;
using testing::TelnetOption;

// Opens rfc2217:// on `server` while the server, on the test's thread, takes
// the connection and sends `greeting`.
OpenedDevice OpenTelnetPortGreetedWith(LocalServer& server, const std::string& greeting) {
  auto opening = std::async(std::launch::async, [&server] {
    return OpenNetworkDevice("rfc2217://127.0.0.1:" + std::to_string(server.Port()));
  });
  if (server.Accept() && !greeting.empty()) server.Send(greeting);
  return opening.get();
}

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
  const std::uint16_t closed = LocalServer().Port();  // listened on, and no more
  const struct {
    std::string name;
    DeviceStatus status;
    const char* reason;
  } cases[] = {
      {"tcp://127.0.0.1:" + std::to_string(closed), DeviceStatus::kNotFound, "refused"},
      {"rfc2217://127.0.0.1:" + std::to_string(closed), DeviceStatus::kNotFound, "refused"},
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

// The socket under the device: bytes that wait keep a wait ready until they
// are read, however often it is asked (the system tells of their coming
// once), and the peer's close is something to read too.
TEST(NetSocket, BytesKeepAWaitReadyUntilTheyAreRead) {
  LocalServer server;
  const ConnectedSocket connected = ConnectTcp("127.0.0.1", server.Port(), seconds(5));
  ASSERT_NE(connected.socket, nullptr) << connected.reason;
  ASSERT_TRUE(server.Accept());
  NetSocket& socket = *connected.socket;
  server.Send("ab");
  for (int wait = 0; wait < 3; ++wait) ASSERT_TRUE(socket.WaitReadable(seconds(5))) << "wait " << wait;
  EXPECT_EQ(socket.Waiting(), 2u);
  std::uint8_t buffer[8];
  SocketTransfer received = socket.Receive(buffer);
  EXPECT_EQ(std::string(buffer, buffer + received.count), "ab");
  EXPECT_FALSE(socket.WaitReadable(milliseconds(50))) << "nothing left to read";

  server.Send("c");
  ASSERT_TRUE(socket.WaitReadable(seconds(5)));
  received = socket.Receive(buffer);
  EXPECT_EQ(std::string(buffer, buffer + received.count), "c");
  server.CloseClient();
  ASSERT_TRUE(socket.WaitReadable(seconds(5)));
  EXPECT_EQ(socket.Receive(buffer).status, DeviceStatus::kGone);
}

TEST(NetSocket, AWaitOnAnotherThreadEndsWhenInterruptedOrCancelled) {
  const struct {
    const char* what;
    void (NetSocket::*end)();
  } cases[] = {{"interrupt", &NetSocket::InterruptWait}, {"cancel", &NetSocket::CancelWait}};
  for (const auto& c : cases) {
    LocalServer server;
    const ConnectedSocket connected = ConnectTcp("127.0.0.1", server.Port(), seconds(5));
    ASSERT_NE(connected.socket, nullptr) << c.what << ": " << connected.reason;
    auto waiting = std::async(std::launch::async, [&connected] { return connected.socket->WaitReadable(seconds(60)); });
    ((*connected.socket).*c.end)();
    // Bounded only so that a wait that is never ended fails the test rather than holding it up.
    ASSERT_EQ(waiting.wait_for(seconds(30)), std::future_status::ready) << c.what;
    EXPECT_FALSE(waiting.get()) << c.what;
  }
}

TEST(NetworkDevice, ARawPortDeliversWhatCameBeforeTheServerClosedAndThenIsGone) {
  LocalServer server;
  OpenedDevice opened = OpenNetworkDevice("tcp://127.0.0.1:" + std::to_string(server.Port()));
  ASSERT_NE(opened.device, nullptr) << opened.reason;
  ASSERT_TRUE(server.Accept());
  SerialDevice& device = *opened.device;
  EXPECT_EQ(device.Configure(DefaultDcb()).status, DeviceStatus::kOk) << "a raw port takes any settings";
  EXPECT_EQ(device.SetRts(true).status, DeviceStatus::kOk);
  EXPECT_EQ(device.SetDtr(true).status, DeviceStatus::kOk);
  EXPECT_EQ(device.SetBreak(true).status, DeviceStatus::kOk);
  EXPECT_EQ(device.SetBreak(false).status, DeviceStatus::kOk);
  EXPECT_EQ(device.ReadInputs(), ModemInputs{});
  EXPECT_EQ(device.CheckQueue().notice, "") << "a raw port has no lines to tell of";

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
  const DeviceOutcome configured = opened.device->Configure(DefaultDcb());
  EXPECT_EQ(configured.status, DeviceStatus::kRefused);
  EXPECT_NE(configured.reason.find("did not answer the Telnet negotiation"), std::string::npos) << configured.reason;
  EXPECT_NE(configured.reason.find("use tcp://"), std::string::npos) << configured.reason;
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(5));
  const DeviceQueue queue = opened.device->CheckQueue();
  EXPECT_EQ(queue.status, DeviceStatus::kOk);
  EXPECT_EQ(queue.notice, "") << "told once, with the refused settings";
}

TEST(NetworkDevice, RefusedSettingsCarryTheServersReason) {
  const struct {
    const char* what;
    std::string greeting;
    std::uint32_t answeredRate;  // 0: the settings are never answered
    const char* reason;
  } cases[] = {
      {"refuses the option",
       TelnetOption(kDo, kOptionBinary) + TelnetOption(kWill, kOptionBinary) + TelnetOption(kDont, kOptionComPort), 0,
       "refuses the COM-PORT-OPTION"},
      {"sets another rate", kServerAgrees, 1200, "the port server set the baud rate to 1200 instead of 9600"},
  };
  for (const auto& c : cases) {
    LocalServer server;
    OpenedDevice opened = OpenTelnetPortGreetedWith(server, c.greeting);
    ASSERT_NE(opened.device, nullptr) << c.what << ": " << opened.reason;
    std::thread answering([&server, &c] {
      if (c.answeredRate == 0) return;
      server.Receive(kOpeningRequests.size() + testing::kLineSettingsCommandsSize);
      server.Send(AnswersWithRate(c.answeredRate));
    });
    const DeviceOutcome configured = opened.device->Configure(DefaultDcb());
    answering.join();
    EXPECT_EQ(configured.status, DeviceStatus::kRefused) << c.what;
    EXPECT_NE(configured.reason.find(c.reason), std::string::npos) << c.what << ": " << configured.reason;
  }
}

TEST(NetworkDevice, AnOptionAskedForAgainAndAgainIsRefusedOnceWhileTheServerDoesNotRead) {
  LocalServer server;
  OpenedDevice opened = OpenTelnetPortGreetedWith(server, kServerAgrees);
  ASSERT_NE(opened.device, nullptr) << opened.reason;
  std::string storm;
  for (int request = 0; request < 20000; ++request) storm += TelnetOption(kWill, 77);
  server.Send(storm + "end");
  EXPECT_EQ(testing::ReadFromDevice(*opened.device, 3), "end");
  EXPECT_EQ(server.Receive(storm.size(), milliseconds(200)), kOpeningRequests + TelnetOption(kDont, 77));
}

TEST(NetworkDevice, AServerThatAsksFasterThanItReadsTheAnswersLosesTheConnectionNotMemory) {
  LocalServer server;
  OpenedDevice opened = OpenTelnetPortGreetedWith(server, kServerAgrees);
  ASSERT_NE(opened.device, nullptr) << opened.reason;
  // Each request changes the option, so each is answered; the server never
  // reads the answers.
  std::atomic<bool> stop{false};
  std::string flips;
  for (int flip = 0; flip < 1000; ++flip)
    flips += TelnetOption(kWont, kOptionBinary) + TelnetOption(kWill, kOptionBinary);
  std::thread storm([&server, &stop, &flips] { server.SendUntil(flips, stop); });
  SerialDevice& device = *opened.device;
  DeviceRead read;
  std::uint8_t buffer[4096];
  // Bounded only so that a fault ends the test instead of holding it up. A
  // wait that ends early (the device's own interrupt when it gives up) is
  // followed by a read as the worker's is.
  const auto giveUp = std::chrono::steady_clock::now() + seconds(60);
  while (read.status == DeviceStatus::kOk && std::chrono::steady_clock::now() < giveUp) {
    device.WaitReadable(seconds(1));
    read = device.Read(buffer);
  }
  stop = true;
  storm.join();
  EXPECT_EQ(read.status, DeviceStatus::kFailed);
  EXPECT_NE(read.reason.find("faster than it reads"), std::string::npos) << read.reason;
  EXPECT_EQ(device.CheckQueue().status, DeviceStatus::kFailed) << "the connection stays lost";
}

// The test plays the port server: it reads the commands the device sends for
// DTR and BREAK, and tells of line changes and a break.
TEST(NetworkDevice, ATelnetPortSendsDtrAndBreakAndHearsOfInputLinesAndBreaks) {
  namespace wire = testing::telnet_wire;
  const auto command = [](std::uint8_t code, std::uint8_t value) {
    return testing::ComPortCommand(code, std::string(1, static_cast<char>(value)));
  };
  LocalServer server;
  OpenedDevice opened = OpenTelnetPortGreetedWith(server, kServerAgrees);
  ASSERT_NE(opened.device, nullptr) << opened.reason;
  SerialDevice& device = *opened.device;
  EXPECT_EQ(device.SetDtr(true).status, DeviceStatus::kOk);
  EXPECT_EQ(device.SetBreak(true).status, DeviceStatus::kOk);
  EXPECT_EQ(device.SetBreak(false).status, DeviceStatus::kOk);
  EXPECT_EQ(device.SetDtr(false).status, DeviceStatus::kOk);
  const std::string commands = command(wire::kSetControl, wire::kDtrOn) + command(wire::kSetControl, wire::kBreakOn) +
                               command(wire::kSetControl, wire::kBreakOff) + command(wire::kSetControl, wire::kDtrOff);
  EXPECT_EQ(server.Receive(kOpeningRequests.size() + commands.size()), kOpeningRequests + commands);

  server.Send(command(wire::kModemStateNotice, wire::kDcdOn | wire::kDsrOn | wire::kDcdChanged) + "a");
  EXPECT_EQ(testing::ReadFromDevice(device, 1), "a");
  EXPECT_EQ(device.ReadInputs(), (ModemInputs{.dsr = true, .dcd = true}));
  server.Send(command(wire::kLineStateNotice, wire::kBreakArrived) + "b");
  EXPECT_EQ(testing::ReadFromDevice(device, 1), "b");
  EXPECT_TRUE(device.CheckQueue().breakReceived);
  EXPECT_FALSE(device.CheckQueue().breakReceived);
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
