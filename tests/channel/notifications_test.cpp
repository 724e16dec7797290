#include "channel/notifications.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/engine_port.h"
#include "support/fake_port.h"
#include "support/recording_main_window.h"

namespace trelvani {
namespace {

using testing::FakePort;
using testing::RecordingMainWindow;

const std::uint8_t kTenBytes[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

struct SenderCase {
  const char* name;
  std::function<void(MainWindowChannel&)> send;
  unsigned message;
  WParam wParam;
  LParam lParam;
};

TEST(NotificationsTest, EachSenderSendsItsMessage) {
  const SenderCase cases[] = {
      {"run state", [](MainWindowChannel& c) { NotifyRunStateChanged(c); }, WM_APP_REFRESH, UPDATE_RUN_STATE, 0},
      {"log file change", [](MainWindowChannel& c) { RequestLogFileChange(c); }, WM_APP_LOG_FILE_CHANGE, 0, 0},
      {"query CTS on", [](MainWindowChannel& c) { QuerySignal(c, SIG_CTS, kWaitForOn); }, WM_APP_QUERY_SIGNAL, SIG_CTS,
       1},
      {"query EX3 off", [](MainWindowChannel& c) { QuerySignal(c, SIG_EX3, kWaitForOff); }, WM_APP_QUERY_SIGNAL,
       SIG_EX3, 0},
      {"query odd level", [](MainWindowChannel& c) { QuerySignal(c, SIG_EX1, 7); }, WM_APP_QUERY_SIGNAL, SIG_EX1, 7},
      {"sent byte",
       [](MainWindowChannel& c) {
         FakePort port;
         SendByte(port, c, 0xA5);
       },
       WM_APP_SENT_BYTE, 0xA5, 0},
  };
  for (const SenderCase& c : cases) {
    MainWindowChannel channel;
    RecordingMainWindow window;
    channel.AttachMainWindow(window);
    c.send(channel);
    ASSERT_EQ(window.messages().size(), 1u) << c.name;
    EXPECT_EQ(window.messages()[0].message, c.message) << c.name;
    EXPECT_EQ(window.messages()[0].wParam, c.wParam) << c.name;
    EXPECT_EQ(window.messages()[0].lParam, c.lParam) << c.name;
  }
}

TEST(NotificationsTest, ReceivedTextArrivesAsOneMessageWithAllItsBytes) {
  MainWindowChannel channel;
  RecordingMainWindow window;
  channel.AttachMainWindow(window);
  EXPECT_EQ(NotifyReceivedText(channel, kTenBytes, sizeof kTenBytes), 0);
  ASSERT_EQ(window.CountOf(WM_APP_RECEIVED_TEXT), 1u);
  EXPECT_EQ(window.ReceivedText(), "0123456789");
}

// The main window answers a query with the handler's result; the sender passes it back unchanged.
class AnsweringWindow : public MainWindow {
 public:
  LResult HandleMessage(unsigned, WParam, LParam) override { return 0x10080; }
};

TEST(NotificationsTest, QuerySignalReturnsTheAnswer) {
  MainWindowChannel channel;
  AnsweringWindow window;
  channel.AttachMainWindow(window);
  EXPECT_EQ(QuerySignal(channel, SIG_CTS, kWaitForOn), 0x10080);
}

TEST(NotificationsTest, WithoutMainWindowEverySenderReturnsQuietly) {
  MainWindowChannel channel;
  FakePort port;
  EXPECT_EQ(NotifyReceivedText(channel, kTenBytes, sizeof kTenBytes), 0);
  NotifyRunStateChanged(channel);
  RequestLogFileChange(channel);
  EXPECT_EQ(QuerySignal(channel, SIG_CTS, kWaitForOn), 0);
  SendByte(port, channel, 'x');
  EXPECT_EQ(port.WrittenBytes(), std::vector<std::uint8_t>{'x'});
}

TEST(NotificationsTest, SendByteNeverShowsAByteThePortDidNotTake) {
  MainWindowChannel channel;
  RecordingMainWindow window;
  channel.AttachMainWindow(window);
  FakePort port;
  port.SetOpen(false);
  SendByte(port, channel, 'q');
  EXPECT_EQ(port.WrittenBytes(), std::vector<std::uint8_t>{'q'});
  EXPECT_EQ(window.SentText(), "");
}

}  // namespace
}  // namespace trelvani
