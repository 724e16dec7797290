// The network port against a real port server: ser2net on 127.0.0.1 serving
// a pseudo-terminal, which the test plays the device on.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "port/network/network_device.h"
#include "support/device_reads.h"
#include "support/pseudo_terminal.h"
#include "support/ser2net_server.h"

namespace trelvani {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::AllByteValues;
using testing::PseudoTerminal;
using testing::ReadFromDevice;
using testing::Ser2netServer;
using Clock = std::chrono::steady_clock;

std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ser2net serving a pseudo-terminal, and the device connected through it.
class Ser2net : public ::testing::TestWithParam<Ser2netServer::Mode> {
 protected:
  void SetUp() override {
    server = std::make_unique<Ser2netServer>(terminal.path(), GetParam());
    OpenedDevice opened = OpenNetworkDevice(server->PortName());
    ASSERT_NE(opened.device, nullptr) << opened.reason;
    device = std::move(opened.device);
    ASSERT_EQ(device->Configure(DefaultDcb()).status, DeviceStatus::kOk);
    // Once a write has reached the terminal, the server holds it open.
    ASSERT_EQ(device->Write(AsBytes("ready")).status, DeviceStatus::kOk);
    ASSERT_EQ(terminal.Receive(5), "ready") << server->Messages();
  }

  PseudoTerminal terminal;
  std::unique_ptr<Ser2netServer> server;
  std::unique_ptr<SerialDevice> device;
};

TEST_P(Ser2net, EveryByteValueAndRunsOfFfPassBothWays) {
  const std::string bytes = AllByteValues() + std::string(3000, '\xFF') + "\r\n\r" + std::string(1, '\0') + "\xFF";
  ASSERT_EQ(device->Write(AsBytes(bytes)).status, DeviceStatus::kOk);
  EXPECT_EQ(terminal.Receive(bytes.size()), bytes);
  terminal.Send(bytes);
  EXPECT_EQ(ReadFromDevice(*device, bytes.size()), bytes);
}

TEST_P(Ser2net, AServerThatEndsIsALostPort) {
  terminal.Send("before");
  EXPECT_EQ(ReadFromDevice(*device, 6), "before");
  server->Kill();
  ASSERT_TRUE(device->WaitReadable(seconds(5)));
  std::uint8_t buffer[16];
  const DeviceRead read = device->Read(buffer);
  EXPECT_EQ(read.status, DeviceStatus::kGone);
  EXPECT_FALSE(read.reason.empty());
  EXPECT_EQ(device->Write(AsBytes("after")).status, DeviceStatus::kGone);
}

std::string KindName(const ::testing::TestParamInfo<Ser2netServer::Mode>& kind) {
  return ::testing::PrintToString(kind.param);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, Ser2net,
                         ::testing::Values(Ser2netServer::Mode::kRfc2217, Ser2netServer::Mode::kRawTcp), KindName);

using Ser2netRfc2217 = Ser2net;

TEST_P(Ser2netRfc2217, LineSettingsReachTheTerminal) {
  Dcb dcb = DefaultDcb();
  dcb.BaudRate = 57600;
  dcb.Parity = kEvenParity;
  dcb.StopBits = kTwoStopBits;
  ASSERT_EQ(device->Configure(dcb).status, DeviceStatus::kOk);
  // The server sets the terminal before it answers. A pseudo-terminal keeps
  // 8 data bits and no parity whatever it is told.
  termios settings = terminal.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B57600);
  EXPECT_NE(settings.c_cflag & CSTOPB, 0u);

  dcb.BaudRate = 115200;
  dcb.StopBits = kOneStopBit;
  ASSERT_EQ(device->Configure(dcb).status, DeviceStatus::kOk);
  settings = terminal.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B115200);
  EXPECT_EQ(settings.c_cflag & CSTOPB, 0u);
}

TEST_P(Ser2netRfc2217, RtsTheServerNeverConfirmsIsReportedOnceAndNeverStallsThePort) {
  // ser2net does not answer modem control on a pseudo-terminal.
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(device->SetRts(true).status, DeviceStatus::kOk);
  EXPECT_LT(Clock::now() - start, milliseconds(500));
  std::string notice;
  while (notice.empty() && Clock::now() - start < seconds(5)) {
    std::this_thread::sleep_for(milliseconds(50));
    const DeviceQueue queue = device->CheckQueue();
    EXPECT_EQ(queue.status, DeviceStatus::kOk);
    notice = queue.notice;
  }
  EXPECT_EQ(notice, "the port server did not confirm RTS within 1 s; going on without it");

  const Clock::time_point again = Clock::now();
  EXPECT_EQ(device->SetRts(false).status, DeviceStatus::kOk);
  EXPECT_LT(Clock::now() - again, milliseconds(500));
  EXPECT_FALSE(device->ReadInputs().cts) << "a pseudo-terminal has no CTS";
  ASSERT_EQ(device->Write(AsBytes("still here")).status, DeviceStatus::kOk);
  EXPECT_EQ(terminal.Receive(10), "still here");
  terminal.Send("and back");
  EXPECT_EQ(ReadFromDevice(*device, 8), "and back");
  EXPECT_EQ(device->CheckQueue().notice, "");
}

INSTANTIATE_TEST_SUITE_P(Telnet, Ser2netRfc2217, ::testing::Values(Ser2netServer::Mode::kRfc2217), KindName);

}  // namespace
}  // namespace trelvani
