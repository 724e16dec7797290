#include "link/communication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compiler/program.h"
#include "link/loopback_device.h"
#include "link/pseudo_terminal.h"

namespace trelvani {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::AllByteValues;
using testing::PseudoTerminal;

// Records what reaches the main window.
class RecordingWindow : public MainWindow {
 public:
  LResult HandleMessage(unsigned message, WParam wParam, LParam lParam) override {
    std::lock_guard lock(mutex_);
    if (message == WM_APP_STATUS_TEXT) statusTexts_.emplace_back(reinterpret_cast<const char*>(lParam));
    if (message == WM_APP_SIGNAL_CHANGED) signalChanges_.emplace_back(wParam, lParam);
    if (message == WM_APP_RECEIVED_BYTE) receivedBytes_.push_back(static_cast<char>(wParam));
    if (message == WM_APP_SENT_BYTE) sentBytes_.push_back(static_cast<char>(wParam));
    return 0;
  }
  std::string SentBytes() const {
    std::lock_guard lock(mutex_);
    return sentBytes_;
  }
  std::vector<std::string> StatusTexts() const {
    std::lock_guard lock(mutex_);
    return statusTexts_;
  }
  std::vector<std::pair<WParam, LParam>> SignalChanges() const {
    std::lock_guard lock(mutex_);
    return signalChanges_;
  }
  std::string ReceivedBytes() const {
    std::lock_guard lock(mutex_);
    return receivedBytes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> statusTexts_;
  std::vector<std::pair<WParam, LParam>> signalChanges_;
  std::string receivedBytes_;
  std::string sentBytes_;
};

using SignalChanges = std::vector<std::pair<WParam, LParam>>;

// Counts the bytes shown as sent; they may come from any thread.
class SentBytesWindow : public MainWindow {
 public:
  LResult HandleMessage(unsigned message, WParam, LParam) override {
    if (message == WM_APP_SENT_BYTE) ++sent;
    return 0;
  }
  std::atomic<std::size_t> sent{0};
};

// A port whose received bytes are collected; it can stop a poll after a given
// byte, and pass each byte on to the main window as the worker does.
class RecordingPort : public CCommunication {
 public:
  RecordingPort(MainWindowChannel& channel, OpenFailureReporter reporter, DeviceOpener opener = OpenPortDevice)
      : CCommunication(channel, std::move(reporter), std::move(opener)), channel_(channel) {}

  std::string received;
  std::size_t stopAfter = 0;  // OnByte returns stopResult once this many bytes came; 0: never
  int stopResult = 0;
  bool forwardToWindow = false;

 protected:
  int OnByte(std::uint8_t byte) override {
    received.push_back(static_cast<char>(byte));
    if (forwardToWindow) channel_.SendToMainWindow(WM_APP_RECEIVED_BYTE, byte, 0);
    return received.size() == stopAfter ? stopResult : 0;
  }

 private:
  MainWindowChannel& channel_;
};

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A device the test controls, for what a pseudo-terminal cannot show: line
// errors, and a wait the test can see start.
class FakeDevice : public SerialDevice {
 public:
  explicit FakeDevice(std::shared_ptr<std::atomic<bool>> destroyed) : destroyed_(std::move(destroyed)) {}
  ~FakeDevice() override { *destroyed_ = true; }

  void Receive(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    input_ += bytes;
    changed_.notify_all();
  }
  void ReportLineErrorsOnNextCheck() {
    std::lock_guard lock(mutex_);
    lineErrors_ = true;
  }
  int ReadCalls() {
    std::lock_guard lock(mutex_);
    return readCalls_;
  }
  void AwaitWaitStarted() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_; });
  }

  DeviceStatus Configure(const Dcb&) override { return DeviceStatus::kOk; }
  DeviceQueue CheckQueue() override {
    std::lock_guard lock(mutex_);
    DeviceQueue queue;
    queue.waiting = input_.size();
    queue.newLineErrors = std::exchange(lineErrors_, false);
    return queue;
  }
  DeviceRead Read(std::span<std::uint8_t> buffer) override {
    std::lock_guard lock(mutex_);
    ++readCalls_;
    DeviceRead read;
    read.count = std::min(buffer.size(), input_.size());
    std::copy_n(input_.begin(), read.count, buffer.begin());
    input_.erase(0, read.count);
    return read;
  }
  DeviceWrite Write(std::span<const std::uint8_t> bytes) override { return {bytes.size(), DeviceStatus::kOk}; }
  bool ReadCts() override { return false; }
  DeviceStatus SetRts(bool) override { return DeviceStatus::kOk; }
  bool WaitReadable(milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, timeout, [this] { return cancelled_ || interrupted_ || !input_.empty(); });
    interrupted_ = false;
    return !cancelled_ && !input_.empty();
  }
  void CancelWait() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }
  void InterruptWait() override {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }
  void AbandonWrites() override {}

 private:
  std::shared_ptr<std::atomic<bool>> destroyed_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string input_;
  bool lineErrors_ = false;
  bool waiting_ = false;
  bool interrupted_ = false;
  bool cancelled_ = false;
  int readCalls_ = 0;
};

// Opens a FakeDevice whatever the name, and keeps a pointer to the last one
// opened and whether it has been destroyed (closed) since.
struct FakeDeviceOpener {
  CCommunication::DeviceOpener Opener() {
    return [this](std::string_view) {
      OpenedDevice opened;
      opened.device = std::make_unique<FakeDevice>(destroyed);
      device = static_cast<FakeDevice*>(opened.device.get());
      return opened;
    };
  }

  std::shared_ptr<std::atomic<bool>> destroyed = std::make_shared<std::atomic<bool>>(false);
  FakeDevice* device = nullptr;
};

// A port on the test's own thread, which is the user-interface thread: every
// notice is handled inside the call that sends it.
class Communication : public ::testing::Test {
 protected:
  void SetUp() override { channel.AttachMainWindow(window); }

  // Polls until `count` bytes came, waiting on the port between polls; stops
  // early when a wait of several seconds finds nothing.
  void PollFor(std::size_t count) {
    while (port.received.size() < count && port.WaitUntilReadable(seconds(5))) port.Poll();
  }

  MainWindowChannel channel;
  RecordingWindow window;
  std::vector<std::pair<std::string, std::string>> openFailures;
  RecordingPort port{
      channel, [this](std::string_view text, std::string_view reason) { openFailures.emplace_back(text, reason); }};
};

TEST_F(Communication, APortThatCannotBeOpenedIsShownByNameAndEverythingElseDoesNothing) {
  EXPECT_EQ(port.Open("/dev/trelvani-no-such-port"), CCommunication::RESULT_OPEN_FAILED);
  ASSERT_EQ(openFailures.size(), 1u);
  EXPECT_EQ(openFailures[0].first, "オープンできない[/dev/trelvani-no-such-port]");
  EXPECT_NE(openFailures[0].second.find("No such file or directory"), std::string::npos) << openFailures[0].second;

  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.WriteByte('x'), CCommunication::RESULT_FAILED);
  EXPECT_EQ(port.WriteBytes(Bytes("xy")), CCommunication::RESULT_FAILED);
  EXPECT_EQ(port.SetRts(true), CCommunication::RESULT_FAILED);
  EXPECT_EQ(port.ApplyDcb(DefaultDcb()), CCommunication::RESULT_FAILED);
  EXPECT_EQ(port.SetStopBits(kTwoStopBits), CCommunication::RESULT_FAILED);
  EXPECT_EQ(port.ReadCts(), 0);
  EXPECT_EQ(port.Poll(), CCommunication::RESULT_OK);
  EXPECT_TRUE(window.SignalChanges().empty());

  EXPECT_EQ(port.Open(""), CCommunication::RESULT_OPEN_FAILED);
  ASSERT_EQ(openFailures.size(), 2u);
  EXPECT_EQ(openFailures[1].first, "オープンできない[]");
}

TEST_F(Communication, OpeningTwiceKeepsTheFirstPortAndClosingTwiceIsHarmless) {
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  EXPECT_EQ(port.Open("loopback"), CCommunication::RESULT_FAILED);
  EXPECT_TRUE(openFailures.empty());
  EXPECT_EQ(port.WriteByte('A'), CCommunication::RESULT_OK);
  EXPECT_EQ(terminal.Receive(1), "A") << "the first port is still the one in use";

  port.Close();
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.WriteByte('B'), CCommunication::RESULT_FAILED);
  // Closed means released: the same device opens again at once.
  EXPECT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
}

TEST_F(Communication, AnotherPortObjectCannotOpenADeviceInUse) {
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  RecordingPort other(
      channel, [this](std::string_view text, std::string_view reason) { openFailures.emplace_back(text, reason); });
  EXPECT_EQ(other.Open(terminal.path()), CCommunication::RESULT_OPEN_FAILED);
  ASSERT_EQ(openFailures.size(), 1u);
  EXPECT_EQ(openFailures[0].first, "オープンできない[" + terminal.path() + "]");
  EXPECT_NE(openFailures[0].second.find("another program has the port open"), std::string::npos);
}

TEST_F(Communication, BytesFromTheDeviceArriveInOrderAndWrittenBytesReachIt) {
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  std::string sent;
  for (int round = 0; round < 8; ++round) sent += AllByteValues() + "\r\n";
  terminal.Send(sent.substr(0, 2000));  // within what the terminal buffers before a read
  PollFor(2000);
  terminal.Send(sent.substr(2000));
  PollFor(sent.size());
  EXPECT_EQ(port.received, sent);
  EXPECT_FALSE(terminal.DeviceHasInput()) << "no echo";

  EXPECT_EQ(port.WriteByte('\n'), CCommunication::RESULT_OK);
  EXPECT_EQ(port.WriteBytes(Bytes(sent)), CCommunication::RESULT_OK);
  EXPECT_EQ(terminal.Receive(sent.size() + 1), "\n" + sent);
}

TEST_F(Communication, OnePollDeliversEveryByteThatWaits) {
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  std::string sent;
  for (int i = 0; i < 10000; ++i) sent.push_back(static_cast<char>(i % 251));
  ASSERT_EQ(port.WriteBytes(Bytes(sent)), CCommunication::RESULT_OK);
  EXPECT_TRUE(port.received.empty()) << "a write never delivers inside itself";
  EXPECT_EQ(port.Poll(), CCommunication::RESULT_OK);
  EXPECT_EQ(port.received, sent);
}

TEST_F(Communication, BytesLeftWhenOnByteStopsAPollComeFirstOnTheNext) {
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  port.stopAfter = 3;
  port.stopResult = 7;
  ASSERT_EQ(port.WriteBytes(Bytes("ABCDEF")), CCommunication::RESULT_OK);
  EXPECT_EQ(port.Poll(), 7);
  EXPECT_EQ(port.received, "ABC");
  EXPECT_TRUE(port.WaitUntilReadable(milliseconds(0)));
  ASSERT_EQ(port.WriteBytes(Bytes("GH")), CCommunication::RESULT_OK);
  EXPECT_EQ(port.Poll(), CCommunication::RESULT_OK);
  EXPECT_EQ(port.received, "ABCDEFGH");
}

TEST_F(Communication, TheFirstPollReportsCtsAndLaterPollsEachChange) {
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  EXPECT_TRUE(port.WaitUntilReadable(milliseconds(0))) << "the level at opening waits to be reported";
  port.Poll();
  EXPECT_EQ(window.SignalChanges(), (SignalChanges{{SIG_CTS, 0}}));
  port.Poll();
  EXPECT_EQ(window.SignalChanges().size(), 1u) << "no change, no notice";

  EXPECT_EQ(port.SetRts(true), CCommunication::RESULT_OK);
  EXPECT_EQ(port.ReadCts(), 1);
  port.Poll();
  port.Poll();
  EXPECT_EQ(port.SetRts(false), CCommunication::RESULT_OK);
  port.Poll();
  EXPECT_EQ(window.SignalChanges(), (SignalChanges{{SIG_CTS, 0}, {SIG_CTS, 1}, {SIG_CTS, 0}}));

  // A port opened anew reports its level again, here on.
  ASSERT_EQ(port.SetRts(true), CCommunication::RESULT_OK);
  port.Close();
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  ASSERT_EQ(port.SetRts(true), CCommunication::RESULT_OK);
  port.Poll();
  EXPECT_EQ(window.SignalChanges().back(), (std::pair<WParam, LParam>{SIG_CTS, 1}));
  EXPECT_EQ(window.SignalChanges().size(), 4u);
}

TEST_F(Communication, APortWithoutModemLinesReadsCtsOffAndIgnoresRts) {
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  EXPECT_EQ(port.SetRts(true), CCommunication::RESULT_OK);
  EXPECT_EQ(port.ReadCts(), 0);
  terminal.Send("ok");
  PollFor(2);
  EXPECT_EQ(port.received, "ok");
  EXPECT_EQ(window.SignalChanges(), (SignalChanges{{SIG_CTS, 0}}));
}

TEST_F(Communication, APollThatSeesLineErrorsReadsNothingThatTime) {
  FakeDeviceOpener fake;
  RecordingPort faked(channel, nullptr, fake.Opener());
  ASSERT_EQ(faked.Open("fake"), CCommunication::RESULT_OK);
  fake.device->Receive("abc");
  fake.device->ReportLineErrorsOnNextCheck();
  EXPECT_EQ(faked.Poll(), CCommunication::RESULT_FAILED);
  EXPECT_EQ(fake.device->ReadCalls(), 0);
  EXPECT_EQ(faked.received, "");
  EXPECT_EQ(faked.Poll(), CCommunication::RESULT_OK);
  EXPECT_EQ(faked.received, "abc");
}

TEST_F(Communication, LineSettingsReachTheDeviceAndRefusedOnesLeaveItAsItWas) {
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  termios settings = terminal.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B9600) << "a port opens with the default settings";

  Dcb dcb = DefaultDcb();
  dcb.BaudRate = 19200;
  const auto w = DcbToWords(dcb);
  EXPECT_EQ(port.ApplyDcb(w[0], w[1], w[2], w[3], w[4], w[5], w[6]), CCommunication::RESULT_OK);
  settings = terminal.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B19200);

  Dcb refused = dcb;
  refused.BaudRate = 0;
  EXPECT_EQ(port.ApplyDcb(refused), CCommunication::RESULT_FAILED);
  refused = dcb;
  refused.ByteSize = 9;
  EXPECT_EQ(port.ApplyDcb(refused), CCommunication::RESULT_FAILED);
  EXPECT_EQ(port.ApplyDcb(0, 0, 0, 0, 0, 0, 0), CCommunication::RESULT_FAILED)
      << "the all-zero record of a first start";
  settings = terminal.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B19200);

  EXPECT_EQ(port.SetStopBits(kTwoStopBits), CCommunication::RESULT_OK);
  settings = terminal.SlaveSettings();
  EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(cfgetospeed(&settings), B19200) << "only the stop bits change";
  EXPECT_EQ(port.SetStopBits(kOneStopBit), CCommunication::RESULT_OK);
  settings = terminal.SlaveSettings();
  EXPECT_EQ(settings.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(port.SetStopBits(9), CCommunication::RESULT_FAILED);
}

TEST_F(Communication, ADeviceThatHangsUpIsClosedAndReportedOnce) {
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  port.Poll();
  terminal.CloseMaster();
  ASSERT_TRUE(port.WaitUntilReadable(seconds(5)));
  EXPECT_EQ(port.Poll(), CCommunication::RESULT_FAILED);
  EXPECT_FALSE(port.IsOpen());
  const std::vector<std::string> texts = window.StatusTexts();
  ASSERT_EQ(texts.size(), 1u);
  const std::string prefix = "ポートが切断された[" + terminal.path() + "] (";
  EXPECT_EQ(texts[0].rfind(prefix, 0), 0u) << texts[0];
  EXPECT_GT(texts[0].size(), prefix.size() + 1) << "the system's reason is given";

  // From now on a closed port: polls do nothing and a wait takes its whole time.
  EXPECT_EQ(port.Poll(), CCommunication::RESULT_OK);
  EXPECT_FALSE(port.WaitUntilReadable(milliseconds(20)));
  EXPECT_EQ(port.Poll(), CCommunication::RESULT_OK);
  EXPECT_EQ(window.StatusTexts().size(), 1u);
  EXPECT_EQ(port.WriteByte('x'), CCommunication::RESULT_FAILED);
}

TEST_F(Communication, BytesThatDoNotGoOutAreNeverShownAndAreToldOnceWithTheirNumber) {
  port.Send(channel, Bytes("AB"));  // no port yet
  EXPECT_TRUE(port.HasUnsentBytes());
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  EXPECT_EQ(window.StatusTexts(), std::vector<std::string>{"送信できない[] 2 バイト"})
      << "told under the name of the port they were meant for";
  port.Send(channel, Bytes("ok"));
  EXPECT_EQ(terminal.Receive(2), "ok");
  terminal.CloseMaster();
  ASSERT_TRUE(port.WaitUntilReadable(seconds(5)));
  port.Poll();
  EXPECT_TRUE(port.Lost());
  port.Send(channel, Bytes("xyz"));
  EXPECT_EQ(port.WriteByte('!'), CCommunication::RESULT_FAILED);
  EXPECT_EQ(window.SentBytes(), "ok");
  port.ReportUnsentBytes();
  port.ReportUnsentBytes();
  const std::vector<std::string> texts = window.StatusTexts();
  ASSERT_EQ(texts.size(), 3u);  // the earlier bytes, the loss, these four bytes
  EXPECT_EQ(texts[2], "送信できない[" + terminal.path() + "] 4 バイト");
  EXPECT_FALSE(port.HasUnsentBytes());
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  EXPECT_FALSE(port.Lost()) << "a port opened anew is not lost";
}

// A device that never reads: the terminal's buffer fills and a write waits.
// Whoever ends that wait, the write returns at once and shows exactly the
// bytes that went out.
TEST(CommunicationThreads, AStuckWriteEndsAtOnceWhenItIsAbandonedOrThePortCloses) {
  struct Case {
    const char* what;
    std::function<void(CCommunication&)> end;
  };
  const Case cases[] = {
      {"abandoned", [](CCommunication& port) { port.AbandonWrites(); }},
      {"closed", [](CCommunication& port) { port.Close(); }},
  };
  for (const Case& c : cases) {
    MainWindowChannel channel;
    SentBytesWindow window;
    channel.AttachMainWindow(window);
    RecordingPort port(channel, nullptr);
    PseudoTerminal terminal;
    ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
    const std::string bytes(1 << 20, 'w');  // far more than the terminal holds
    std::atomic<bool> sending{true};
    std::chrono::steady_clock::time_point ended;
    // The write runs on this thread, which shows what went out.
    std::thread stopper([&] {
      std::this_thread::sleep_for(milliseconds(300));
      ended = std::chrono::steady_clock::now();
      if (sending) c.end(port);
    });
    port.Send(channel, Bytes(bytes));
    sending = false;
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - ended, seconds(3)) << c.what;
    const std::size_t wentOut = terminal.Receive(bytes.size(), milliseconds(300)).size();
    EXPECT_GT(wentOut, 0u) << c.what;
    EXPECT_EQ(window.sent, wentOut) << c.what;
    EXPECT_TRUE(port.HasUnsentBytes()) << c.what;
  }
}

TEST(CommunicationThreads, TheUserInterfaceCanUseThePortWhileTheWorkerWaitsForIt) {
  MainWindowChannel channel;
  RecordingWindow window;
  channel.AttachMainWindow(window);
  std::atomic<int> waitingSends{0};
  channel.SetWakeUp([&waitingSends] { ++waitingSends; });
  RecordingPort port(channel, nullptr);
  port.forwardToWindow = true;
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  ASSERT_EQ(port.WriteBytes(Bytes("abc")), CCommunication::RESULT_OK);

  std::atomic<bool> done{false};
  std::thread worker([&] {
    port.Poll();  // the CTS level, then three bytes, each waiting for the window
    done = true;
  });
  int handled = 0;
  while (!done || waitingSends > handled) {
    if (waitingSends == handled) {
      std::this_thread::yield();
      continue;
    }
    // The worker waits for this thread now. Using the port must not wait for
    // the worker: had the poll kept the port's lock, this write would hang.
    auto write = std::async(std::launch::async, [&port] { return port.WriteByte('z'); });
    EXPECT_EQ(write.wait_for(seconds(10)), std::future_status::ready) << "the port was locked across a notice";
    handled += static_cast<int>(channel.DispatchPendingMessages(seconds(5)));
    write.get();
  }
  worker.join();
  EXPECT_EQ(window.SignalChanges(), (SignalChanges{{SIG_CTS, 0}}));
  EXPECT_EQ(window.ReceivedBytes(), "abc");
  port.Poll();
  EXPECT_EQ(port.received, "abczzzz") << "the console's bytes come back on the next poll";
}

TEST(CommunicationThreads, CloseEndsAWorkerWaitAndReturnsWithTheDeviceClosed) {
  MainWindowChannel channel;
  FakeDeviceOpener fake;
  RecordingPort port(channel, nullptr, fake.Opener());
  ASSERT_EQ(port.Open("fake"), CCommunication::RESULT_OK);
  port.Poll();  // the first poll's CTS notice; no window, so it is dropped

  std::promise<bool> readable;
  std::thread worker([&] { readable.set_value(port.WaitUntilReadable(std::chrono::minutes(1))); });
  fake.device->AwaitWaitStarted();
  auto close = std::async(std::launch::async, [&port] { port.Close(); });
  EXPECT_EQ(close.wait_for(seconds(20)), std::future_status::ready) << "Close waited for the worker's whole wait";
  close.get();
  EXPECT_TRUE(*fake.destroyed) << "the device is closed when Close returns";
  EXPECT_FALSE(readable.get_future().get());
  worker.join();
}

TEST(CommunicationThreads, AWorkerWaitingWithoutAPortStartsOnAPortThatOpens) {
  MainWindowChannel channel;
  RecordingPort port(channel, nullptr);
  std::promise<bool> readable;
  std::thread worker([&] { readable.set_value(port.WaitUntilReadable(std::chrono::minutes(1))); });
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  EXPECT_TRUE(readable.get_future().get());
  worker.join();
}

TEST(CommunicationThreads, InterruptWaitEndsAWorkerWaitWithAndWithoutAPort) {
  MainWindowChannel channel;
  RecordingPort port(channel, nullptr);
  for (bool open : {false, true}) {
    if (open) {
      ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
      port.Poll();  // the first poll reports CTS; then the port is quiet
    }
    std::thread worker([&] { EXPECT_FALSE(port.WaitUntilReadable(std::chrono::minutes(10))); });
    port.InterruptWait();
    worker.join();
  }
}

TEST(CommunicationThreads, ConsoleWritesAndWorkerPollsRunSideBySide) {
  MainWindowChannel channel;
  RecordingWindow window;
  channel.AttachMainWindow(window);
  RecordingPort port(channel, nullptr);
  port.forwardToWindow = true;
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  std::string sent;
  for (int i = 0; i < 2000; ++i) sent.push_back(static_cast<char>('a' + i % 26));

  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop) {
      if (port.WaitUntilReadable(milliseconds(50))) port.Poll();
    }
  });
  for (char byte : sent) {
    EXPECT_EQ(port.WriteByte(static_cast<std::uint8_t>(byte)), CCommunication::RESULT_OK);
    channel.DispatchPendingMessages();
  }
  while (window.ReceivedBytes().size() < sent.size()) {
    if (channel.DispatchPendingMessages(seconds(5)) == 0) break;
  }
  stop = true;
  while (channel.DispatchPendingMessages() > 0) {
  }
  channel.DetachMainWindow();  // releases a notice the worker might still send
  worker.join();
  EXPECT_EQ(window.ReceivedBytes(), sent);
}

}  // namespace
}  // namespace trelvani
