#include "channel/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel/status_texts.h"
#include "support/recording_main_window.h"
#include "support/settable_clock.h"

namespace trelvani {
namespace {

using testing::BytesOf;
using testing::RecordedNotice;
using testing::RecordingMainWindow;

using Lines = std::vector<std::string>;

// Each notice the window handled as a line: "R:ab", "S:x", "L:12:00", a
// status text, "refresh 3".
Lines LinesOf(const RecordingMainWindow& window) {
  Lines lines;
  for (const RecordedNotice& record : window.notices()) {
    if (const auto* run = std::get_if<ByteRun>(&record.notice)) {
      static constexpr const char* kKinds[] = {"R:", "S:", "L:"};
      lines.push_back(kKinds[static_cast<int>(run->kind)] + record.bytes);
    } else if (const auto* status = std::get_if<StatusText>(&record.notice)) {
      lines.push_back(status->text);
    } else if (const auto* refresh = std::get_if<Refresh>(&record.notice)) {
      lines.push_back("refresh " + std::to_string(refresh->group));
    } else if (const auto* skipped = std::get_if<TrafficSkipped>(&record.notice)) {
      lines.push_back("skipped R" + std::to_string(skipped->receivedBytes) + " S" + std::to_string(skipped->sentBytes));
    } else {
      lines.push_back("other");
    }
  }
  return lines;
}

// The time each byte run carried.
std::vector<std::int64_t> TimesOf(const RecordingMainWindow& window) {
  std::vector<std::int64_t> times;
  for (const RecordedNotice& record : window.notices()) {
    if (const auto* run = std::get_if<ByteRun>(&record.notice)) times.push_back(run->timeMs);
  }
  return times;
}

TEST(Channel, AByteRunOutsideABatchIsOneNoticeAndNoBytesAreNone) {
  MainWindowChannel channel;
  RecordingMainWindow window;
  channel.AttachMainWindow(window);
  channel.SendByteRun(ByteRunKind::kSent, BytesOf("abc"));
  channel.SendByteRun(ByteRunKind::kSent, {});
  EXPECT_EQ(LinesOf(window), Lines{"S:abc"});
  EXPECT_EQ(TimesOf(window), std::vector<std::int64_t>{kNoByteTime});
}

TEST(Channel, WithoutAMainWindowEverySendIsDropped) {
  MainWindowChannel channel;
  EXPECT_FALSE(channel.HasMainWindow());
  ReportEngineStatus(channel, "RTS ON");
  RecordingMainWindow window;
  channel.AttachMainWindow(window);
  channel.DetachMainWindow();
  channel.Send(Refresh{UPDATE_ALL});
  channel.SendByteRun(ByteRunKind::kReceived, BytesOf("x"));
  EXPECT_TRUE(LinesOf(window).empty());
}

TEST(Channel, StatusTextsAreFormattedAndHandledBeforeTheSenderGoesOn) {
  MainWindowChannel channel;
  RecordingMainWindow window;
  channel.AttachMainWindow(window);
  ReportLineStatus(channel, 12, "[Parser] 知らない記述に遭遇した");
  ReportLineStatus(channel, 0, "[Generator] 命令が多すぎる");
  ReportEngineStatus(channel, "RTS ON");
  SendStatusText(channel, "as it is");
  EXPECT_EQ(LinesOf(window), (Lines{"12: [Parser] 知らない記述に遭遇した", "0: [Generator] 命令が多すぎる",
                                    "[Engine] RTS ON", "as it is"}));
}

TEST(Channel, NoticesFromAnotherThreadAreHandledOnTheUserInterfaceThreadInOrder) {
  MainWindowChannel channel;
  RecordingMainWindow window;
  channel.AttachMainWindow(window);
  constexpr int kNotices = 1000;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    for (int i = 0; i < kNotices; ++i) {
      // The text lives only during the send: the window sees it all the same.
      const std::string text = std::to_string(i);
      if (i % 2 == 0) {
        channel.Send(StatusText{text});
      } else {
        channel.SendByteRun(ByteRunKind::kReceived, BytesOf(text));
      }
    }
    finished = true;
  });
  while (!finished) channel.DispatchPendingMessages(std::chrono::milliseconds(10));
  worker.join();
  const Lines lines = LinesOf(window);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kNotices));
  for (int i = 0; i < kNotices; ++i) EXPECT_EQ(lines[i], (i % 2 == 0 ? "" : "R:") + std::to_string(i));
  for (const RecordedNotice& record : window.notices()) EXPECT_EQ(record.handledOn, std::this_thread::get_id());
}

TEST(Channel, DetachingReleasesASenderThatIsWaiting) {
  MainWindowChannel channel;
  RecordingMainWindow window;
  channel.AttachMainWindow(window);
  std::atomic<bool> waiting{false};
  channel.SetWakeUp([&] { waiting = true; });
  std::thread worker([&] { channel.Send(Refresh{UPDATE_STATUS}); });
  while (!waiting) std::this_thread::yield();
  channel.DetachMainWindow();
  worker.join();
  EXPECT_TRUE(LinesOf(window).empty());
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

TEST(ChannelBatch, NoticesWaitForTheFlushAndKeepTheirOrderAndPayloads) {
  MainWindowChannel channel;
  RecordingMainWindow window;
  channel.AttachMainWindow(window);
  std::size_t handledBeforeFlush = 99;
  RunOnBatchingWorker(channel, [&] {
    channel.SendByteRun(ByteRunKind::kReceived, BytesOf("A"));
    channel.Send(ByteRun{ByteRunKind::kReceived, BytesOf("B")});  // joins the run before it
    channel.SendByteRun(ByteRunKind::kSent, BytesOf("x"));
    std::string text = "status one";
    channel.Send(StatusText{text});
    text = "overwritten";  // the batch holds its own copy
    std::string log = "12:00";
    channel.SendByteRun(ByteRunKind::kLogText, BytesOf(log));
    log = "xx:xx";
    channel.SendByteRun(ByteRunKind::kLogText, BytesOf("!"));  // a LOG text stays one notice
    channel.SendByteRun(ByteRunKind::kReceived, BytesOf("C"));
    channel.Send(Refresh{UPDATE_MONITOR});
    handledBeforeFlush = LinesOf(window).size();
    channel.WaitForNotices();
  });
  EXPECT_EQ(handledBeforeFlush, 0u);
  EXPECT_EQ(LinesOf(window), (Lines{"R:AB", "S:x", "status one", "L:12:00", "L:!", "R:C", "refresh 3"}));
}

// Records what the channel gives it as one text: "|" for a file change.
class TextRecorder : public ReceivedRecorder {
 public:
  void Record(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    recorded_.append(bytes.begin(), bytes.end());
  }
  void ChangeFile() override {
    std::lock_guard lock(mutex_);
    recorded_ += '|';
  }
  std::string Recorded() const {
    std::lock_guard lock(mutex_);
    return recorded_;
  }

 private:
  mutable std::mutex mutex_;
  std::string recorded_;
};

// The window may fall behind for as long as it likes: the worker's flush
// never waits for it, the batch that grows meanwhile keeps its byte runs up
// to the limit and counts the rest where they stood, and the recorder has
// every received byte all the same.
TEST(ChannelBatch, AFlushNeverWaitsAndTrafficBeyondTheBacklogLimitIsSkippedOnScreenButRecorded) {
  MainWindowChannel channel;
  RecordingMainWindow window;
  TextRecorder recorder;
  channel.SetRecorder(&recorder);
  channel.SetBacklogLimit(4);
  channel.AttachMainWindow(window);
  std::atomic<bool> flushedTwice{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    channel.BatchNoticesFromThisThread();
    channel.SendByteRun(ByteRunKind::kReceived, BytesOf("A"));
    channel.FlushNotices();  // handed over; the window is busy elsewhere
    channel.SendByteRun(ByteRunKind::kReceived, BytesOf("BCD"));
    channel.SendByteRun(ByteRunKind::kSent, BytesOf("xy"));  // over the limit of 4: skipped
    channel.Send(StatusText{"kept"});
    channel.SendByteRun(ByteRunKind::kReceived, BytesOf("EF"));  // skipped, counted in the same notice
    channel.FlushNotices();                                      // returns though the first batch was not handled
    flushedTwice = true;
    channel.WaitForNotices();
    finished = true;
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!flushedTwice && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  EXPECT_TRUE(flushedTwice) << "a flush waited for the window";
  EXPECT_TRUE(LinesOf(window).empty());
  EXPECT_EQ(recorder.Recorded(), "ABCDEF");
  while (!finished) channel.DispatchPendingMessages(std::chrono::milliseconds(1));
  worker.join();
  EXPECT_EQ(LinesOf(window), (Lines{"R:A", "R:BCD", "skipped R2 S2", "kept"}));
}

TEST(ChannelRecorder, ReceivedBytesAndLogTextsAreRecordedInOrderBeforeTheWindowSeesThemWithOrWithoutOne) {
  MainWindowChannel channel;
  TextRecorder recorder;
  channel.SetRecorder(&recorder);
  channel.SendByteRun(ByteRunKind::kReceived, BytesOf("a"));  // no window yet: recorded all the same
  RecordingMainWindow window;
  channel.AttachMainWindow(window);
  std::vector<std::string> recordedWhenShown;
  window.SetOnNotice([&](const RecordedNotice&) { recordedWhenShown.push_back(recorder.Recorded()); });

  channel.Send(ByteRun{ByteRunKind::kReceived, BytesOf("b")});
  channel.SendByteRun(ByteRunKind::kSent, BytesOf("not recorded"));
  RunOnBatchingWorker(channel, [&] {
    channel.SendByteRun(ByteRunKind::kLogText, BytesOf("[log]"));
    channel.Send(LogFileChange{});
    channel.SendByteRun(ByteRunKind::kReceived, BytesOf("c"));
    channel.WaitForNotices();
  });
  EXPECT_EQ(recorder.Recorded(), "ab[log]|c");
  EXPECT_EQ(recordedWhenShown, (std::vector<std::string>{"ab", "ab", "ab[log]|c", "ab[log]|c", "ab[log]|c"}));
}

// A time the test sets, read by whichever thread batches: milliseconds
// since midnight.
class SetTimes {
 public:
  SetTimes() : times_(clock_) {}
  void SetNow(std::uint64_t ms) { clock_.steadyMs = ms; }
  const MonitorTimeClock* Clock() const { return &times_; }

 private:
  testing::SettableClock clock_;
  MonitorTimeClock times_;
};

TEST(ChannelBatch, BytesAndLogTextsCarryTheTimeTheyEnteredTheBatchNotTheTimeTheyAreHandled) {
  MainWindowChannel channel;
  RecordingMainWindow window;
  channel.AttachMainWindow(window);
  SetTimes times;
  const auto send = [&] {
    times.SetNow(100);
    channel.SendByteRun(ByteRunKind::kReceived, BytesOf("A"));
    channel.SendByteRun(ByteRunKind::kReceived, BytesOf("B"));  // the same time: one run
    times.SetNow(105);
    channel.SendByteRun(ByteRunKind::kReceived, BytesOf("C"));  // a later time: a run of its own
    channel.SendByteRun(ByteRunKind::kLogText, BytesOf("12:00"));
    times.SetNow(107);
    channel.SendByteRun(ByteRunKind::kSent, BytesOf("x"));
    times.SetNow(5000);  // handled much later
    channel.WaitForNotices();
  };

  channel.SetByteTimes(times.Clock());
  RunOnBatchingWorker(channel, send);
  EXPECT_EQ(LinesOf(window), (Lines{"R:AB", "R:C", "L:12:00", "S:x"}));
  EXPECT_EQ(TimesOf(window), (std::vector<std::int64_t>{100, 105, 105, 107}));

  // Without a source nothing is read, and runs join whatever the time.
  window.Clear();
  channel.SetByteTimes(nullptr);
  RunOnBatchingWorker(channel, send);
  EXPECT_EQ(LinesOf(window), (Lines{"R:ABC", "L:12:00", "S:x"}));
  EXPECT_EQ(TimesOf(window), std::vector<std::int64_t>(3, kNoByteTime));
}

TEST(ChannelBatch, WithoutAMainWindowTheBatchIsDropped) {
  MainWindowChannel channel;
  RecordingMainWindow window;
  RunOnBatchingWorker(channel, [&] {
    channel.SendByteRun(ByteRunKind::kReceived, BytesOf("A"));
    channel.FlushNotices();
  });
  channel.AttachMainWindow(window);
  RunOnBatchingWorker(channel, [&] { channel.FlushNotices(); });
  EXPECT_TRUE(LinesOf(window).empty());
}

}  // namespace
}  // namespace trelvani
