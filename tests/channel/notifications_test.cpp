/*
 * Checks which notice each sender puts on the channel, and what SendByte does when the window or
 * the port is not there to take the byte. Sends come from the test's own thread with no batching,
 * so the window has handled the notice when the call returns and nothing needs dispatching.
 */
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
using testing::RecordedNotice;
using testing::RecordingMainWindow;

// Has no terminating zero, so the LOG text expected below is exactly these ten bytes.
const std::uint8_t kTenBytes[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(NotificationsTest, EachSenderSendsItsNotice) {
  const struct {
    const char* name;
    std::function<void(MainWindowChannel&)> send;
    std::function<bool(const RecordedNotice&)> expected;
  } cases[] = {
      {"run state", [](MainWindowChannel& c) { NotifyRunStateChanged(c); },
       [](const RecordedNotice& r) {
         return r.Is<Refresh>() && std::get<Refresh>(r.notice).group == UPDATE_RUN_STATE;
       }},
      {"log file change", [](MainWindowChannel& c) { RequestLogFileChange(c); },
       [](const RecordedNotice& r) { return r.Is<LogFileChange>(); }},
      {"LOG text", [](MainWindowChannel& c) { NotifyReceivedText(c, kTenBytes); },
       [](const RecordedNotice& r) { return r.IsRun(ByteRunKind::kLogText) && r.bytes == "0123456789"; }},
      {"sent byte",
       [](MainWindowChannel& c) {
         FakePort port;
         // A value above 0x7F shows that the byte reaches the window unchanged.
         SendByte(port, c, 0xA5);
       },
       [](const RecordedNotice& r) { return r.IsRun(ByteRunKind::kSent) && r.bytes == "\xA5"; }},
  };
  for (const auto& c : cases) {
    // A fresh channel and window per case make the count of one below the work of this sender
    // alone.
    MainWindowChannel channel;
    RecordingMainWindow window;
    channel.AttachMainWindow(window);
    c.send(channel);
    // Fatal, because the next line indexes the first notice.
    ASSERT_EQ(window.notices().size(), 1u) << c.name;
    EXPECT_TRUE(c.expected(window.notices()[0])) << c.name;
  }
}

TEST(NotificationsTest, WithoutMainWindowEverySenderReturnsQuietly) {
  MainWindowChannel channel;
  FakePort port;
  NotifyReceivedText(channel, kTenBytes);
  NotifyRunStateChanged(channel);
  RequestLogFileChange(channel);
  SendByte(port, channel, 'x');
  // The port gets its byte whether or not a window is attached.
  EXPECT_EQ(port.WrittenBytes(), std::vector<std::uint8_t>{'x'});
}

TEST(NotificationsTest, SendByteNeverShowsAByteThePortDidNotTake) {
  MainWindowChannel channel;
  RecordingMainWindow window;
  channel.AttachMainWindow(window);
  FakePort port;
  port.SetOpen(false);
  SendByte(port, channel, 'q');
  // The fake port records the attempt even while closed, so the empty sent text below comes from
  // the failed write, not from a write that was never tried.
  EXPECT_EQ(port.WrittenBytes(), std::vector<std::uint8_t>{'q'});
  EXPECT_EQ(window.SentText(), "");
}

}  // namespace
}  // namespace trelvani
