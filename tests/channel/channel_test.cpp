#include "channel/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "channel/status_texts.h"

namespace trelvani {
namespace {

// Records each message with the thread that handled it; answers wParam + lParam.
class RecordingWindow : public MainWindow {
 public:
  LResult HandleMessage(unsigned message, WParam wParam, LParam lParam) override {
    handledOn.push_back(std::this_thread::get_id());
    messages.push_back(message);
    if (message == WM_APP_STATUS_TEXT) texts.emplace_back(reinterpret_cast<const char*>(lParam));
    return static_cast<LResult>(wParam) + lParam;
  }
  std::vector<std::thread::id> handledOn;
  std::vector<unsigned> messages;
  std::vector<std::string> texts;
};

TEST(Channel, AByteRunOutsideABatchIsOneMessagePerByte) {
  MainWindowChannel channel;
  RecordingWindow window;
  channel.AttachMainWindow(window);
  const std::uint8_t bytes[] = {1, 2, 3};
  channel.SendByteRun(WM_APP_SENT_BYTE, bytes, 3);
  EXPECT_EQ(window.messages, std::vector<unsigned>(3, WM_APP_SENT_BYTE));
}

TEST(Channel, WithoutAMainWindowEverySendIsDroppedAndAnswersZero) {
  MainWindowChannel channel;
  EXPECT_FALSE(channel.HasMainWindow());
  EXPECT_EQ(channel.SendToMainWindow(WM_APP_QUERY_SIGNAL, 1, 1), 0);
  ReportEngineStatus(channel, "RTS ON");
  RecordingWindow window;
  channel.AttachMainWindow(window);
  channel.DetachMainWindow();
  EXPECT_EQ(channel.SendToMainWindow(WM_APP_QUERY_SIGNAL, 1, 1), 0);
  EXPECT_TRUE(window.messages.empty());
}

TEST(Channel, StatusTextsAreFormattedAndHandledBeforeTheSenderGoesOn) {
  MainWindowChannel channel;
  RecordingWindow window;
  channel.AttachMainWindow(window);
  ReportLineStatus(channel, 12, "[Parser] 知らない記述に遭遇した");
  ReportLineStatus(channel, 0, "[Generator] 命令が多すぎる");
  ReportEngineStatus(channel, "RTS ON");
  EXPECT_EQ(window.texts, (std::vector<std::string>{"12: [Parser] 知らない記述に遭遇した",
                                                    "0: [Generator] 命令が多すぎる", "[Engine] RTS ON"}));
}

TEST(Channel, MessagesFromAnotherThreadAreHandledOnTheUserInterfaceThreadInOrder) {
  MainWindowChannel channel;
  RecordingWindow window;
  channel.AttachMainWindow(window);
  constexpr int kMessages = 1000;
  constexpr unsigned kFirst = 0x9000;  // numbers the window gives no meaning
  std::atomic<bool> answersRight{true};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    for (int i = 0; i < kMessages; ++i) {
      if (channel.SendToMainWindow(kFirst + static_cast<unsigned>(i % 8), static_cast<WParam>(i), 1) != i + 1) {
        answersRight = false;
      }
    }
    finished = true;
  });
  while (!finished) channel.DispatchPendingMessages(std::chrono::milliseconds(10));
  worker.join();
  ASSERT_EQ(window.messages.size(), static_cast<std::size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) EXPECT_EQ(window.messages[i], kFirst + static_cast<unsigned>(i % 8));
  for (std::thread::id id : window.handledOn) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(answersRight);
}

TEST(Channel, DetachingReleasesASenderThatIsWaiting) {
  MainWindowChannel channel;
  RecordingWindow window;
  channel.AttachMainWindow(window);
  std::atomic<bool> waiting{false};
  channel.SetWakeUp([&] { waiting = true; });
  LResult answer = -1;
  std::thread worker([&] { answer = channel.SendToMainWindow(WM_APP_QUERY_SIGNAL, 5, 5); });
  while (!waiting) std::this_thread::yield();
  channel.DetachMainWindow();
  worker.join();
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(window.messages.empty());
}

// Plays the user-interface thread while `work` runs on a worker thread that
// batches its notices.
template <typename Work>
void RunOnBatchingWorker(MainWindowChannel& channel, Work work) {
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    channel.BatchNoticesFromThisThread();
    work();
    finished = true;
  });
  while (!finished) channel.DispatchPendingMessages(std::chrono::milliseconds(1));
  worker.join();
}

class RunRecordingWindow : public RecordingWindow {
 public:
  // Runs of bytes; a LOG text goes to HandleMessage as by default.
  void HandleTimedBytes(unsigned message, const std::uint8_t* bytes, std::size_t count, std::int64_t timeMs) override {
    if (message == WM_APP_RECEIVED_TEXT) {
      RecordingWindow::HandleTimedBytes(message, bytes, count, timeMs);
      return;
    }
    runs.emplace_back(message, std::string(reinterpret_cast<const char*>(bytes), count));
  }
  std::vector<std::pair<unsigned, std::string>> runs;
};

TEST(ChannelBatch, NoticesWaitForTheFlushAndKeepTheirOrderAndPayloads) {
  MainWindowChannel channel;
  RunRecordingWindow window;
  channel.AttachMainWindow(window);
  std::size_t handledBeforeFlush = 99;
  RunOnBatchingWorker(channel, [&] {
    channel.SendToMainWindow(WM_APP_RECEIVED_BYTE, 'A', 0);
    const std::uint8_t run[] = {'B'};
    channel.SendByteRun(WM_APP_RECEIVED_BYTE, run, 1);  // joins the run before it
    channel.SendToMainWindow(WM_APP_SENT_BYTE, 'x', 0);
    std::string text = "status one";
    channel.SendToMainWindow(WM_APP_STATUS_TEXT, 0, reinterpret_cast<LParam>(text.c_str()));
    text = "overwritten";  // the batch holds its own copy
    const char log[] = "12:00";
    channel.SendToMainWindow(WM_APP_RECEIVED_TEXT, reinterpret_cast<WParam>(log), 5);
    channel.SendToMainWindow(WM_APP_RECEIVED_BYTE, 'C', 0);
    handledBeforeFlush = window.messages.size() + window.runs.size();
    channel.WaitForNotices();
  });
  EXPECT_EQ(handledBeforeFlush, 0u);
  EXPECT_EQ(window.runs, (std::vector<std::pair<unsigned, std::string>>{
                             {WM_APP_RECEIVED_BYTE, "AB"}, {WM_APP_SENT_BYTE, "x"}, {WM_APP_RECEIVED_BYTE, "C"}}));
  EXPECT_EQ(window.messages, (std::vector<unsigned>{WM_APP_STATUS_TEXT, WM_APP_RECEIVED_TEXT}));
  EXPECT_EQ(window.texts, std::vector<std::string>{"status one"});
}

TEST(ChannelBatch, AFlushDoesNotWaitButTheNextOneWaitsForIt) {
  MainWindowChannel channel;
  RecordingWindow window;
  channel.AttachMainWindow(window);
  std::atomic<bool> firstFlushReturned{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    channel.BatchNoticesFromThisThread();
    channel.SendToMainWindow(WM_APP_RECEIVED_BYTE, 'A', 0);
    channel.FlushNotices();  // returns while nobody handles messages yet
    firstFlushReturned = true;
    channel.SendToMainWindow(WM_APP_RECEIVED_BYTE, 'B', 0);
    channel.FlushNotices();  // waits until the first batch has been handled
    channel.WaitForNotices();
    finished = true;
  });
  while (!firstFlushReturned) std::this_thread::yield();
  EXPECT_TRUE(window.messages.empty());
  while (!finished) channel.DispatchPendingMessages(std::chrono::milliseconds(1));
  worker.join();
  EXPECT_EQ(window.messages, std::vector<unsigned>(2, WM_APP_RECEIVED_BYTE));
}

TEST(ChannelBatch, AQuestionIsAnsweredAfterEveryNoticeSentBeforeIt) {
  MainWindowChannel channel;
  RecordingWindow window;
  channel.AttachMainWindow(window);
  LResult answer = 0;
  RunOnBatchingWorker(channel, [&] {
    channel.SendToMainWindow(WM_APP_REFRESH, 1, 0);
    channel.SendToMainWindow(WM_APP_LOG_FILE_CHANGE, 0, 0);
    answer = channel.SendToMainWindow(WM_APP_QUERY_SIGNAL, 0x80, 1);
    channel.FlushNotices();  // nothing left to hand over
  });
  EXPECT_EQ(window.messages, (std::vector<unsigned>{WM_APP_REFRESH, WM_APP_LOG_FILE_CHANGE, WM_APP_QUERY_SIGNAL}));
  EXPECT_EQ(answer, 0x81);
}

// A time the test sets, read by whichever thread batches.
class SetTimes : public ByteTimeSource {
 public:
  std::int64_t NowMs() const override { return now.load(); }
  std::atomic<std::int64_t> now{0};
};

class TimedRecordingWindow : public RecordingWindow {
 public:
  struct Timed {
    unsigned message;
    std::string bytes;
    std::int64_t timeMs;
    bool operator==(const Timed&) const = default;
  };
  void HandleTimedBytes(unsigned message, const std::uint8_t* bytes, std::size_t count, std::int64_t timeMs) override {
    timed.push_back(Timed{message, std::string(reinterpret_cast<const char*>(bytes), count), timeMs});
  }
  std::vector<Timed> timed;
};

TEST(ChannelBatch, BytesAndLogTextsCarryTheTimeTheyEnteredTheBatchNotTheTimeTheyAreHandled) {
  using Timed = TimedRecordingWindow::Timed;
  MainWindowChannel channel;
  TimedRecordingWindow window;
  channel.AttachMainWindow(window);
  SetTimes times;
  const char log[] = "12:00";
  const auto send = [&] {
    const std::uint8_t a = 'A', b = 'B', c = 'C';
    times.now = 100;
    channel.SendByteRun(WM_APP_RECEIVED_BYTE, &a, 1);
    channel.SendByteRun(WM_APP_RECEIVED_BYTE, &b, 1);  // the same time: one run
    times.now = 105;
    channel.SendByteRun(WM_APP_RECEIVED_BYTE, &c, 1);  // a later time: a run of its own
    channel.SendToMainWindow(WM_APP_RECEIVED_TEXT, reinterpret_cast<WParam>(log), 5);
    times.now = 107;
    channel.SendToMainWindow(WM_APP_SENT_BYTE, 'x', 0);
    times.now = 5000;  // handled much later
    channel.WaitForNotices();
  };

  channel.SetByteTimes(&times);
  RunOnBatchingWorker(channel, send);
  EXPECT_EQ(window.timed, (std::vector<Timed>{{WM_APP_RECEIVED_BYTE, "AB", 100},
                                              {WM_APP_RECEIVED_BYTE, "C", 105},
                                              {WM_APP_RECEIVED_TEXT, "12:00", 105},
                                              {WM_APP_SENT_BYTE, "x", 107}}));

  // Without a source nothing is read, and runs join whatever the time.
  window.timed.clear();
  channel.SetByteTimes(nullptr);
  RunOnBatchingWorker(channel, send);
  EXPECT_EQ(window.timed, (std::vector<Timed>{{WM_APP_RECEIVED_BYTE, "ABC", kNoByteTime},
                                              {WM_APP_RECEIVED_TEXT, "12:00", kNoByteTime},
                                              {WM_APP_SENT_BYTE, "x", kNoByteTime}}));
}

TEST(ChannelBatch, WithoutAMainWindowTheBatchIsDropped) {
  MainWindowChannel channel;
  RecordingWindow window;
  RunOnBatchingWorker(channel, [&] {
    channel.SendToMainWindow(WM_APP_RECEIVED_BYTE, 'A', 0);
    channel.FlushNotices();
  });
  channel.AttachMainWindow(window);
  RunOnBatchingWorker(channel, [&] { channel.FlushNotices(); });
  EXPECT_TRUE(window.messages.empty());
}

}  // namespace
}  // namespace trelvani
