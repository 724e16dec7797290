#include "port/network/network_device.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "port/network/net_socket.h"
#include "port/network/telnet_com_port.h"
#include "support/device_reads.h"
#include "support/local_server.h"
#include "support/ser2net_server.h"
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

// Runs `check` in a child process with a network of its own, as on a machine
// whose only IPv6 address is the loopback one (::1) and whose IPv4 has an
// address besides 127.0.0.1; name look-ups go to a name server in that
// network that never answers. The child's exit status: 0 when the check
// passed, kNoNamespace where the system does not let a test make a network
// of its own (the test skips then), or 1 with what went wrong on stderr.
constexpr int kNoNamespace = 77;

bool BringUpLoopbackWithAnotherIpv4Address() {
  const int control = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  if (ioctl(control, SIOCGIFFLAGS, &request) != 0) return false;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (ioctl(control, SIOCSIFFLAGS, &request) != 0) return false;
  ifreq alias{};
  std::strcpy(alias.ifr_name, "lo:1");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "10.9.9.9", &address.sin_addr);
  std::memcpy(&alias.ifr_addr, &address, sizeof address);
  return ioctl(control, SIOCSIFADDR, &alias) == 0;
}

// The name server of the child's network: it takes queries and never answers.
bool SilenceNameServer(const std::string& folder) {
  const int server = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  inet_pton(AF_INET, "10.9.9.9", &address.sin_addr);
  if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  const std::string config = folder + "/resolv.conf";
  if (FILE* file = std::fopen(config.c_str(), "w")) {
    std::fputs("nameserver 10.9.9.9\n", file);
    std::fclose(file);
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(config.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
}

int InOwnNetwork(const std::function<bool()>& check) {
  const pid_t child = fork();
  if (child == 0) {
    char folder[] = "/tmp/trelvani-netns-XXXXXX";
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0 || mkdtemp(folder) == nullptr ||
        !BringUpLoopbackWithAnotherIpv4Address() || !SilenceNameServer(folder)) {
      _exit(kNoNamespace);
    }
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(NetworkConnect, LoopbackAndNumericAddressesConnectWithoutAGlobalIpv6Address) {
  const int status = InOwnNetwork([] {
    const int listener = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::fprintf(stderr, "cannot listen on ::1\n");
      return false;
    }
    const std::string port = std::to_string(ntohs(address.sin6_port));
    for (const std::string& name : {"tcp://[::1]:" + port, "tcp://[0:0:0:0:0:0:0:1]:" + port}) {
      const OpenedDevice opened = OpenNetworkDevice(name);
      if (!opened.device) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), opened.reason.c_str());
        return false;
      }
    }
    return true;
  });
  if (status == kNoNamespace) GTEST_SKIP() << "this system lets no test make a network of its own";
  EXPECT_EQ(status, 0);
}

TEST(NetworkConnect, TheNameLookUpCountsAgainstTheConnectLimit) {
  const int status = InOwnNetwork([] {
    const ConnectedSocket connected = ConnectTcp("port-server.example", 4001, milliseconds(300));
    if (connected.status == DeviceStatus::kTimedOut &&
        connected.reason == "the name look-up of port-server.example took longer than 300 ms") {
      return true;
    }
    std::fprintf(stderr, "status %d: %s\n", static_cast<int>(connected.status), connected.reason.c_str());
    return false;
  });
  if (status == kNoNamespace) GTEST_SKIP() << "this system lets no test make a network of its own";
  EXPECT_EQ(status, 0);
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
