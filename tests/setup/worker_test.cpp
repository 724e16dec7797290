// The whole road of received and sent bytes through the real worker thread:
// a pseudo-terminal plays the device, the test thread plays the
// user-interface thread, and the log files are real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "channel/notifications.h"
#include "port/serial_device.h"
#include "setup/notice_handlers.h"
#include "setup/trelvani_core.h"
#include "support/pseudo_terminal.h"
#include "support/recording_main_window.h"
#include "support/settable_clock.h"
#include "support/temp_folder.h"

namespace trelvani {
namespace {

using testing::PseudoTerminal;
using testing::ReadFile;
using testing::TempFolder;

// The window of these tests: the real notice handling on top of an in-memory monitor list. It
// changes as the test thread dispatches the channel's messages, so its lines and texts are
// complete only after the worker has stopped and its last notices were handled.
class TestWindow : public NoticeHandlers {
 public:
  explicit TestWindow(CLoggingFile& loggingFile) : NoticeHandlers(loggingFile), monitor_(lines_) {}

  CLogMonitor& GetLogMonitor() override { return monitor_; }
  std::vector<std::string> MonitorLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < lines_.Count(); ++i) lines.push_back(lines_.Text(i));
    return lines;
  }
  // Takes status texts and log file errors alike, in order of arrival, so a check on the number of
  // texts also catches an unexpected error.
  std::vector<std::string> statusTexts;

 protected:
  void UpdateView(int) override {}
  void AddStatusText(const std::string& text) override { statusTexts.push_back(text); }
  void ReportLogFileError(const std::string& text) override { statusTexts.push_back(text); }

 private:
  // Declared before the monitor, which is built on it.
  InMemoryMonitorList lines_;
  CLogMonitor monitor_;
};

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_.Channel().AttachMainWindow(window_);
    core_.LoggingFile().SetFolder(logs_.Path().string());
  }
  void TearDown() override {
    // The worker has to stop while the window is still attached, as its last notices are handled
    // there. Tests that stopped it themselves come through here a second time, and StopWorker must
    // report success then too.
    StopWorker();
    core_.Channel().DetachMainWindow();
  }

  // Opens the port, opens `script` as the document does, starts logging and
  // the engine, then the worker.
  void Run(const std::string& port, const std::string& script) {
    ASSERT_EQ(core_.GetCommunication().Open(port), CCommunication::RESULT_OK);
    const std::string path = logs_ / "script.scr";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before it is opened.
    std::ofstream(path, std::ios::binary) << script;
    std::vector<std::string> listing;
    // Comes before the start of logging because the extension applies from the next file opened.
    // After a script the first log is 0000.LOG; the tests without a script find 0000.log.
    core_.OpenScript(path, listing);
    ASSERT_EQ(core_.LoggingFile().StartLogging(0), CLoggingFile::RESULT_OK);
    core_.GetEngine().EngineStart();
    ASSERT_TRUE(core_.StartWorker());
  }

  // Plays the user-interface thread until `done` holds (at most 20 s).
  void ServeUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      // Waits at most 5 ms for messages, so that the condition is looked at again soon even when
      // none arrive.
      core_.Channel().DispatchPendingMessages(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done()) << "timed out";
  }
  // A wait only sees bytes that arrive after it began.
  void ServeUntilTheFirstProcessWaits(ProcessState wait) {
    // Tests call this before the device sends: a byte that came before the wait began would not
    // count, and the script would hang until the timeout.
    ServeUntil([&] { return core_.GetEngine().Snapshot().slots[0].state == wait; });
  }
  void ServeUntilTheScriptEnds() {
    ServeUntil([this] { return !core_.GetEngine().EngineIsRunning(); });
  }

  // Stops the worker as the runner does: what it still sends is handled.
  void StopWorker() {
    EXPECT_TRUE(core_.StopWorker(std::chrono::seconds(20)));
    core_.LoggingFile().StopLogging();
  }

  // What the device receives, read while the test serves the worker (which
  // may be waiting for the user-interface thread before it writes).
  std::string ReceiveWhileServing(std::size_t count) {
    std::string received;
    std::atomic<bool> done{false};
    // The blocking read gets a thread of its own, which leaves this one free to dispatch messages.
    // The flag is set after the text is stored, and the text is returned only after the join.
    std::thread reader([&] {
      received = device_.Receive(count, std::chrono::seconds(20));
      done = true;
    });
    // A timeout here leaves only ServeUntil, so the reader is still joined below.
    ServeUntil([&] { return done.load(); });
    reader.join();
    return received;
  }

  std::string Log(const std::string& name) const { return ReadFile(logs_ / name); }

  // The order of these members matters: the window takes its log file from the core, so it is
  // built after the core and destroyed before it, and the folder outlives both.
  TempFolder logs_;
  PseudoTerminal device_;
  TrelvaniCore core_{[](std::string_view, std::string_view) {}};
  TestWindow window_{core_.LoggingFile()};
};

TEST_F(WorkerTest, ReceivedBytesReachTheLogAndTheMonitorFilteredAndDoubledAsTheScriptSays) {
  // The received CR is omitted and the ESC doubled, so "xy\r\x1bGO" is logged as "xy", two ESC and
  // "GO". The text of the LOG command is not filtered: its own CR stays in the file.
  Run(device_.path(), "#f:OMIT :0D\n#f:ENCODE :1B\n#WAIT DATA /GO\n#LOG T@c@r@n\n/OK\n");
  ServeUntilTheFirstProcessWaits(PS_WAIT_DATA);
  device_.Send("xy\r\x1bGO");
  EXPECT_EQ(ReceiveWhileServing(2), "OK");
  ServeUntilTheScriptEnds();
  StopWorker();
  EXPECT_EQ(Log("0000.LOG"), "xy\x1b\x1bGOT0\r\n");
  EXPECT_EQ(window_.MonitorLines(), (std::vector<std::string>{
                                        "R: 78 79 1B 1B 47 4F 54 30 0D 0A                   xy..GOT0..      ",
                                        "S: 4F 4B                                           OK              ",
                                    }));
}

TEST_F(WorkerTest, LogFileChangesTakeTheNextFreeNumberAboveTheLast) {
  std::ofstream(logs_ / "0000.LOG") << "old";
  std::ofstream(logs_ / "0002.LOG") << "old";
  // 0000 is taken, so "a" goes to 0001; the first change skips the taken 0002 and opens 0003, the
  // second opens 0004.
  Run(device_.path(), "#LOG a\n#FCHANGE\n#LOG b\n#FCHANGE\n#LOG c\n");
  ServeUntilTheScriptEnds();
  StopWorker();
  EXPECT_EQ(Log("0000.LOG"), "old");
  EXPECT_EQ(Log("0001.LOG"), "a");
  EXPECT_EQ(Log("0002.LOG"), "old");
  EXPECT_EQ(Log("0003.LOG"), "b");
  EXPECT_EQ(Log("0004.LOG"), "c");
}

TEST_F(WorkerTest, ConsoleAndOmittedBytesCountForWaits) {
  // The console's "a" and "." are two of the three bytes, although the "." is left out of the log,
  // and the device's "b" is the third. In the same way "/.!" matches while only "!" is logged.
  Run(device_.path(), "#f:OMIT :2E\n#WAIT BYTE 3\n/1\n#WAIT DATA /.!\n/2\n");
  ServeUntilTheFirstProcessWaits(PS_WAIT_BYTE);
  for (char byte : std::string("a.")) core_.GetLoggerManager().QueueConsoleByte(static_cast<std::uint8_t>(byte));
  ServeUntil([this] { return Log("0000.LOG") == "a"; });  // the console's bytes come first
  device_.Send("b");
  EXPECT_EQ(ReceiveWhileServing(1), "1");
  device_.Send(".!");
  EXPECT_EQ(ReceiveWhileServing(1), "2");
  ServeUntilTheScriptEnds();
  StopWorker();
  EXPECT_EQ(Log("0000.LOG"), "ab!");
}

TEST_F(WorkerTest, AScriptAnswersAPatternInsideALongBurstAndNoByteIsLost) {
  Run(device_.path(), "#WAIT DATA /PING\n/PONG\n");
  ServeUntilTheFirstProcessWaits(PS_WAIT_DATA);
  std::mt19937 random(7);
  std::string burst;
  // Lower-case letters only, so the pattern can match at one place, in the middle of the 400,004
  // bytes.
  for (int i = 0; i < 200000; ++i) burst.push_back(static_cast<char>('a' + random() % 26));  // no "PING" in it
  const std::string sent = burst + "PING" + burst;
  // The device sends from its own thread, since a burst of this size can block until the worker
  // has read part of it, and the worker may in turn need this thread to dispatch.
  std::thread device([&] { device_.Send(sent); });
  std::string answer;
  std::thread reader([&] { answer = device_.Receive(4, std::chrono::seconds(20)); });
  ServeUntil([&] { return Log("0000.LOG").size() == sent.size(); });
  device.join();
  reader.join();
  EXPECT_EQ(answer, "PONG");
  StopWorker();
  EXPECT_EQ(Log("0000.LOG"), sent);
}

TEST_F(WorkerTest, ADeviceThatHangsUpIsReportedOnceAndTheWorkerGoesOn) {
  Run(device_.path(), "#WAIT TIME 200 MS\n#LOG still running\n");
  device_.Send("ab");
  // Waits for the bytes to be logged before hanging up, so that the hang-up cannot take them away.
  ServeUntil([this] { return Log("0000.LOG") == "ab"; });
  device_.CloseMaster();
  ServeUntilTheScriptEnds();
  StopWorker();
  EXPECT_FALSE(core_.GetCommunication().IsOpen());
  // Exactly one text, although the script runs on with the port closed and still writes its last
  // log text.
  ASSERT_EQ(window_.statusTexts.size(), 1u);
  EXPECT_EQ(window_.statusTexts[0].rfind("ポートが切断された[" + device_.path() + "]", 0), 0u)
      << window_.statusTexts[0];
  EXPECT_EQ(Log("0000.LOG"), "abstill running");
}

TEST_F(WorkerTest, SentBytesAreShownBeforeWhatTheSameStepShowsAfterThem) {
  Run(device_.path(), "/AB\n#LOG x\n/C\n");
  ServeUntilTheScriptEnds();
  StopWorker();
  EXPECT_EQ(device_.Receive(3), "ABC");
  // The log text stands between the two sends, so AB and C must not be joined in one S line.
  EXPECT_EQ(window_.MonitorLines(), (std::vector<std::string>{
                                        "S: 41 42                                           AB              ",
                                        "R: 78                                              x               ",
                                        "S: 43                                              C               ",
                                    }));
}

TEST_F(WorkerTest, BytesSentAfterAHangUpAreNotShownAndAreToldOnceTheScriptHasStopped) {
  // The wait of 300 ms leaves time to hang up before the sends. The 2 bytes of "AB" and the 3 of
  // "CDE" then fail, which gives one message for 5 bytes.
  Run(device_.path(), "#WAIT DATA /go\n#WAIT TIME 300 MS\n/AB\n/CDE\n#WAIT TIME 100 MS\n");
  ServeUntilTheFirstProcessWaits(PS_WAIT_DATA);
  device_.Send("go");
  ServeUntil([this] { return Log("0000.LOG") == "go"; });
  device_.CloseMaster();
  ServeUntilTheScriptEnds();
  // The count of unsent bytes may be told only after the engine has stopped, so the end of the
  // script alone is not enough to wait for.
  ServeUntil([this] { return window_.statusTexts.size() == 2; });
  StopWorker();
  ASSERT_EQ(window_.statusTexts.size(), 2u);
  EXPECT_EQ(window_.statusTexts[0].rfind("ポートが切断された[" + device_.path() + "]", 0), 0u);
  EXPECT_EQ(window_.statusTexts[1], "送信できない[" + device_.path() + "] 5 バイト");
  EXPECT_EQ(window_.MonitorLines(), (std::vector<std::string>{
                                        "R: 67 6F                                           go              ",
                                    }));
}

TEST_F(WorkerTest, MonitorTimesAreWhenTheWorkerHadTheBytesAndNeverReachTheLog) {
  testing::SettableClock steady(LocalTime{2024, 1, 1, 10, 0, 0});
  steady.steadyMs = 1000;
  // Ties steady time 1000 to 10:00:00.000, so a byte at 1400 shows as 10:00:00.400.
  const MonitorTimeClock times(steady);  // 10:00:00.000 at 1000
  core_.Channel().SetByteTimes(&times);
  window_.ShowByteTimes(&times, 100);
  ASSERT_EQ(core_.LoggingFile().StartLogging(0), CLoggingFile::RESULT_OK);
  MainWindowChannel& channel = core_.Channel();
  // The worker's part, handed over only once it is all done, a second later.
  std::thread worker([&] {
    // Holds back the notices of this thread until the flush, so the window handles them long after
    // their bytes. The expected times prove that each run keeps its own moment.
    channel.BatchNoticesFromThisThread();
    const auto show = [&](std::uint64_t at, ByteRunKind kind, std::string_view bytes) {
      steady.steadyMs = at;
      channel.SendByteRun(kind, testing::BytesOf(bytes));
    };
    show(1000, ByteRunKind::kReceived, "ab");
    // 50 ms after "ab" it still joins that line, as does the LOG text after it; "d" comes 350 ms
    // later and starts a new one.
    show(1050, ByteRunKind::kReceived, "c");
    NotifyReceivedText(channel, testing::BytesOf("T0"));  // a LOG text
    show(1400, ByteRunKind::kReceived, "d");              // after a pause
    show(1410, ByteRunKind::kSent, "OK");
    // The flush comes a full second after the last run, yet 10:00:01.410 must not appear in any
    // line.
    steady.steadyMs = 2410;
    channel.FlushNotices();
  });
  // The worker has finished before this thread dispatches, so the clock no longer moves while the
  // window handles the batch.
  worker.join();
  channel.DispatchPendingMessages();
  steady.steadyMs = 3000;
  channel.SendByteRun(ByteRunKind::kSent, testing::BytesOf("Z"));  // from this thread: timed as it is handled
  core_.LoggingFile().StopLogging();
  // The channel and the window outlive this local clock, so both have to drop their pointers to it
  // before the test returns.
  channel.SetByteTimes(nullptr);
  window_.ShowByteTimes(nullptr, 100);

  EXPECT_EQ(window_.MonitorLines(),
            (std::vector<std::string>{
                "10:00:00.000 R: 61 62 63 54 30                                  abcT0           ",
                "10:00:00.400 R: 64                                              d               ",
                "10:00:00.410 S: 4F 4B                                           OK              ",
                "10:00:02.000 S: 5A                                              Z               ",
            }));
  EXPECT_EQ(Log("0000.log"), "abcT0d");  // no script has named another extension
}

TEST_F(WorkerTest, AnExceptionEndsTheWorkerAndIsToldOnce) {
  // A port whose opening throws, with a worker of its own beside the core's, which is not started
  // in this test. The port is declared first, so it outlives the worker that uses it.
  CCommunication port(core_.Channel(), nullptr,
                      [](std::string_view) -> OpenedDevice { throw std::runtime_error("the device is bad"); });
  SystemClock clock;
  CLoggerManager worker(core_.GetEngine(), core_.Registers(), core_.Channel(), clock);
  worker.SetPort(&port);
  // From here on requests are carried out on the worker's thread, which is where the exception has
  // to be thrown for this test.
  port.HandRequestsToWorker();
  ASSERT_TRUE(worker.Start());
  port.RequestOpen("fake", DefaultDcb(), false);
  ServeUntil([&] { return worker.HasEnded(); });
  worker.Stop();
  EXPECT_EQ(window_.statusTexts, std::vector<std::string>{"ワーカーが止まった (the device is bad)"});
}

TEST_F(WorkerTest, OnTheLoopbackPlugBytesComeBackAndRtsDrivesCts) {
  // The plug's CTS follows RTS, so each CTS wait ends only through the RTS command before it,
  // except the first, which holds from the start. The sent "A" comes back as a received byte and
  // is logged before "done".
  Run("loopback", "#WAIT CTSOFF\n#RTS ON\n#WAIT CTSON\n/A\n#WAIT DATA /A\n#RTS OFF\n#WAIT CTSOFF\n#LOG done\n");
  ServeUntilTheScriptEnds();
  StopWorker();
  EXPECT_EQ(Log("0000.LOG"), "Adone");
  EXPECT_EQ(window_.statusTexts, (std::vector<std::string>{"[Engine] RTS ON", "[Engine] RTS OFF"}));
}

// While a file transfer owns the line, what the console sends waits until it
// has ended: bytes of its own in the middle of the file would corrupt it.
TEST_F(WorkerTest, ConsoleBytesWaitUntilAFileTransferHasEnded) {
  const std::string file(256 * 1024, 'f');  // more than the pseudo-terminal holds
  std::ofstream(logs_ / "data.bin", std::ios::binary) << file;
  Run(device_.path(), "#SEND FILE data.bin\n/END\n");
  // Nobody reads the device yet, so the file cannot drain and the transfer is still under way when
  // the console's bytes are requested.
  ServeUntilTheFirstProcessWaits(PS_TRANSFER);
  const std::string typed = "typed";
  core_.GetCommunication().RequestSend(std::span(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()));
  // The 3 stands for the bytes of "END". The whole file has to come first, without a console byte
  // inside it.
  const std::string received = ReceiveWhileServing(file.size() + typed.size() + 3);
  EXPECT_EQ(received.substr(0, file.size()), file);
  const std::string after = received.substr(file.size());
  // Whether the console or the script sends first after the transfer is left open, but neither
  // text may be split by the other.
  EXPECT_TRUE(after == "typedEND" || after == "ENDtyped") << after;
  ServeUntilTheScriptEnds();
}

// Plays a UART and its driver: the line fills a 4 KiB receive buffer at
// 115,200 bit/s (11,520 bytes a second, in steps of 10 ms), and what does not
// fit is dropped, as a driver does when nobody reads.
class UartDevice final : public SerialDevice {
 public:
  static constexpr std::size_t kBufferSize = 4096;
  // 11,520 bytes a second make 115.2 in 10 ms, rounded down. Unread, the 4096 bytes are full
  // within the 36th step, after a little more than a third of a second.
  static constexpr std::size_t kBytesPerStep = 115;  // 10 ms at 115,200 bit/s

  // Starts the line: `total` bytes, numbered 0, 1, … modulo 251.
  void StartLine(std::size_t total) {
    line_ = std::thread([this, total] {
      for (std::size_t sent = 0; sent < total;) {
        // Sleeps before taking the lock, so reads and waits are not held up between steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < kBytesPerStep && sent < total; ++i, ++sent) {
          // A dropped byte still uses up its number, so a gap shows in the bytes that follow. As
          // 251 does not divide 4096, losing a whole buffer shifts the pattern by 80 instead of
          // going unnoticed.
          const auto byte = static_cast<std::uint8_t>(sent % 251);
          if (buffer_.size() < kBufferSize) {
            buffer_.push_back(byte);
          } else {
            ++dropped_;
          }
        }
        readable_.notify_all();
      }
      // Set after the last byte was stored or dropped, so whoever sees it can rely on the final
      // count of drops.
      lineDone_ = true;
    });
  }
  void JoinLine() {
    // The check allows a second call: the test joins the line itself and the destructor does so
    // again.
    if (line_.joinable()) line_.join();
  }
  bool LineDone() const { return lineDone_.load(); }
  std::size_t Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
  }
  // The line's thread uses the mutex and the buffer, so it has to end before they are destroyed.
  ~UartDevice() override { JoinLine(); }

  DeviceOutcome Configure(const Dcb&) override { return {}; }
  DeviceQueue CheckQueue() override {
    std::lock_guard lock(mutex_);
    DeviceQueue queue;
    queue.waiting = buffer_.size();
    return queue;
  }
  // Never waits: it hands over what is there, up to the size of the caller's buffer, and a count
  // of 0 when nothing is.
  DeviceRead Read(std::span<std::uint8_t> buffer) override {
    std::lock_guard lock(mutex_);
    DeviceRead read;
    read.count = std::min(buffer.size(), buffer_.size());
    std::copy_n(buffer_.begin(), read.count, buffer.begin());
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(read.count));
    return read;
  }
  DeviceWrite Write(std::span<const std::uint8_t> bytes) override { return {bytes.size(), DeviceStatus::kOk}; }
  ModemInputs ReadInputs() override { return {}; }
  DeviceOutcome SetRts(bool) override { return {}; }
  DeviceOutcome SetDtr(bool) override { return {}; }
  DeviceOutcome SetBreak(bool) override { return {}; }
  bool WaitReadable(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    // The flags are tested before sleeping, so a cancel or interrupt that came just before the
    // wait is not missed. An interrupt ends one wait and is then cleared; a cancel stays and ends
    // all later ones at once.
    readable_.wait_for(lock, timeout, [this] { return !buffer_.empty() || cancelled_ || interrupted_; });
    interrupted_ = false;
    // True means bytes are waiting; a timeout, a cancel or an interrupt with an empty buffer gives
    // false.
    return !buffer_.empty();
  }
  void CancelWait() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    readable_.notify_all();
  }
  void InterruptWait() override {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    readable_.notify_all();
  }
  void AbandonWrites() override {}

 private:
  // Guards the buffer, the drop count and both flags, which the line's thread and the callers
  // share. lineDone_ is atomic and is read without it.
  mutable std::mutex mutex_;
  std::condition_variable readable_;
  std::deque<std::uint8_t> buffer_;
  std::size_t dropped_ = 0;
  bool cancelled_ = false;
  bool interrupted_ = false;
  std::thread line_;
  std::atomic<bool> lineDone_{false};
};

// The window's thread held for two seconds (a slow dialog, a large paint)
// while a UART delivers at 115,200 bit/s: recording must not wait for it.
class HeldWindowTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kLineBytes = 3 * 11520;  // three seconds of the line

  void SetUp() override {
    core_.Channel().AttachMainWindow(window_);
    core_.LoggingFile().SetFolder(logs_.Path().string());
  }
  void TearDown() override {
    EXPECT_TRUE(core_.StopWorker(std::chrono::seconds(20)));
    core_.LoggingFile().StopLogging();
    core_.Channel().DetachMainWindow();
  }

  // Starts the worker on the UART, holds the window's thread for two seconds
  // once bytes flow, then serves it until the whole line is in the log file.
  void RunTheLineWithTheWindowHeld() {
    ASSERT_EQ(core_.GetCommunication().Open("uart"), CCommunication::RESULT_OK);
    ASSERT_EQ(core_.LoggingFile().StartLogging(0), CLoggingFile::RESULT_OK);
    ASSERT_TRUE(core_.StartWorker());
    // The line starts only once the worker runs, so no byte is dropped for want of a reader at the
    // beginning.
    uart_->StartLine(kLineBytes);
    // Waits for the first logged bytes, so that the two seconds fall in the middle of the
    // three-second line.
    Serve([this] { return !ReadFile(logs_ / "0000.log").empty(); });
    // No message is dispatched meanwhile. Up to about 23,000 bytes arrive, far more than the
    // UART's 4096, so a worker that waited for the window would cause drops.
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the window is busy
    // Takes the dropped bytes off the target, so that a loss fails the check on drops and not this
    // wait by its timeout.
    Serve([this] { return uart_->LineDone() && ReadFile(logs_ / "0000.log").size() >= kLineBytes - uart_->Dropped(); });
    uart_->JoinLine();
  }
  void Serve(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      core_.Channel().DispatchPendingMessages(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done()) << "timed out";
  }
  std::string TheLine() const {
    std::string line;
    for (std::size_t i = 0; i < kLineBytes; ++i) line.push_back(static_cast<char>(i % 251));
    return line;
  }
  // The log file holds the whole line, byte for byte (said without the
  // 34,560 bytes, should it not).
  void ExpectTheWholeLineLogged() const {
    const std::string logged = ReadFile(logs_ / "0000.log");
    EXPECT_EQ(logged.size(), kLineBytes);
    EXPECT_TRUE(logged == TheLine()) << "the log file's bytes differ from the line's";
  }
  bool SkipWasTold() const {
    // Looks for the start of the text among all the status texts, as others may stand beside it.
    return std::any_of(window_.statusTexts.begin(), window_.statusTexts.end(),
                       [](const std::string& text) { return text.rfind("表示が追いつかず省いた", 0) == 0; });
  }

  TempFolder logs_;
  UartDevice* uart_ = nullptr;  // owned by the port once opened
  // The second function runs when the port is opened and makes the UART there. It keeps the plain
  // pointer before handing over ownership, so uart_ is null until Open and valid only while the
  // port keeps the device.
  TrelvaniCore core_{[](std::string_view, std::string_view) {},
                     [this](std::string_view) {
                       auto device = std::make_unique<UartDevice>();
                       uart_ = device.get();
                       return OpenedDevice{std::move(device), DeviceStatus::kOk, {}};
                     }};
  TestWindow window_{core_.LoggingFile()};
};

TEST_F(HeldWindowTest, TheUartDropsNothingAndTheLogFileIsComplete) {
  RunTheLineWithTheWindowHeld();
  EXPECT_EQ(uart_->Dropped(), 0u);
  ExpectTheWholeLineLogged();
  EXPECT_FALSE(SkipWasTold()) << "three seconds of the line fit the window's backlog";
}

TEST_F(HeldWindowTest, AWindowTooFarBehindSkipsOnScreenAndSaysSoWhileTheLogFileKeepsEveryByte) {
  // Lowered before the worker starts, so that the held window is certain to fall behind. The limit
  // concerns the display alone, which is why the log is still compared in full below.
  core_.Channel().SetBacklogLimit(1024);
  RunTheLineWithTheWindowHeld();
  EXPECT_EQ(uart_->Dropped(), 0u);
  ExpectTheWholeLineLogged();
  EXPECT_TRUE(SkipWasTold());
}

}  // namespace
}  // namespace trelvani
