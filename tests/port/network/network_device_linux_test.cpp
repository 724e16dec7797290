// The connects that need a network of the test's own, which only Linux lets
// a test make: a machine whose only IPv6 address is the loopback one, and a
// name server that never answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "port/network/net_socket.h"
#include "port/network/network_device.h"

namespace trelvani {
namespace {

using std::chrono::milliseconds;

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

}  // namespace
}  // namespace trelvani
