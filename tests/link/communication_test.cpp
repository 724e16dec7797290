/*
 * Checks a serial port object against pseudo-terminals, the loopback, a local server and a device
 * the test controls. The tests play the worker: a poll looks at the device, the chunks it read are
 * collected in `received`, and levels, losses and sent bytes go as notices through a channel to a
 * window that records them. On the fixture's own thread a notice is handled inside the call that
 * sends it; with a second thread, its notices wait until the window's thread dispatches them. The
 * reconnecting tests move a clock by hand to decide when a lost port is looked for.
 */
#include "link/communication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compiler/program.h"
#include "port/loopback_device.h"
#include "support/local_server.h"
#include "support/pseudo_terminal.h"
#include "support/settable_clock.h"
#include "support/temp_folder.h"

namespace trelvani {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::AllByteValues;
using testing::PseudoTerminal;

// Records what reaches the main window.
class RecordingWindow : public MainWindow {
 public:
  // Takes the lock that the getters also take, so a test may read the records from another thread;
  // the getters return copies for the same reason. A notice of a type not tested for here leaves
  // no record.
  void HandleNotice(const Notice& notice) override {
    std::lock_guard lock(mutex_);
    if (const auto* status = std::get_if<StatusText>(&notice)) statusTexts_.push_back(status->text);
    if (const auto* cts = std::get_if<CtsChanged>(&notice)) ctsLevels_.push_back(cts->on);
    if (const auto* lines = std::get_if<ModemLinesChanged>(&notice)) {
      modemLines_.push_back(std::string(lines->dsr ? "DSR" : "dsr") + (lines->dcd ? " DCD" : " dcd") +
                            (lines->ri ? " RI" : " ri"));
    }
    if (const auto* state = std::get_if<PortStateChanged>(&notice)) portStates_.push_back(state->state);
    if (const auto* driven = std::get_if<OutputLineDriven>(&notice)) {
      drivenLines_.push_back(std::string(driven->line == OutputLine::kRts ? "RTS " : "DTR ") +
                             (driven->on ? "on" : "off"));
    }
    if (const auto* run = std::get_if<ByteRun>(&notice)) {
      // Sent and received bytes go to separate strings, since runs of the two kinds may alternate;
      // within one kind the order of arrival is kept.
      std::string& bytes = run->kind == ByteRunKind::kSent ? sentBytes_ : receivedBytes_;
      bytes.append(run->bytes.begin(), run->bytes.end());
    }
  }
  std::string SentBytes() const {
    std::lock_guard lock(mutex_);
    return sentBytes_;
  }
  std::vector<std::string> StatusTexts() const {
    std::lock_guard lock(mutex_);
    return statusTexts_;
  }
  // The CTS levels the port reported, in order.
  std::vector<bool> CtsLevels() const {
    std::lock_guard lock(mutex_);
    return ctsLevels_;
  }
  // The DSR, DCD and RI levels the port reported, in order: "DSR dcd ri"
  // for DSR on and the others off.
  std::vector<std::string> ModemLines() const {
    std::lock_guard lock(mutex_);
    return modemLines_;
  }
  std::vector<PortState> PortStates() const {
    std::lock_guard lock(mutex_);
    return portStates_;
  }
  // The output levels the port said it drove, in order: "RTS on".
  std::vector<std::string> DrivenLines() const {
    std::lock_guard lock(mutex_);
    return drivenLines_;
  }
  std::string ReceivedBytes() const {
    std::lock_guard lock(mutex_);
    return receivedBytes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> statusTexts_;
  std::vector<bool> ctsLevels_;
  std::vector<std::string> modemLines_;
  std::vector<PortState> portStates_;
  std::vector<std::string> drivenLines_;
  std::string receivedBytes_;
  std::string sentBytes_;
};

using CtsLevels = std::vector<bool>;

// Counts the bytes shown as sent; they may come from any thread.
class SentBytesWindow : public MainWindow {
 public:
  void HandleNotice(const Notice& notice) override {
    if (const auto* run = std::get_if<ByteRun>(&notice); run != nullptr && run->kind == ByteRunKind::kSent) {
      // Keeps just the total, which the stuck-write test compares with the number of bytes the
      // terminal got.
      sent += run->bytes.size();
    }
  }
  std::atomic<std::size_t> sent{0};
};

// A port whose received bytes are collected as the worker takes them, chunk
// after chunk once a poll has looked; it can pass each chunk on to the main
// window as the worker does.
class RecordingPort : public CCommunication {
 public:
  // Tests that need a fake or failing device pass their own opener; those that do not look at open
  // failures pass a null reporter.
  RecordingPort(MainWindowChannel& channel, OpenFailureReporter reporter, DeviceOpener opener = OpenPortDevice)
      : CCommunication(channel, std::move(reporter), std::move(opener)), channel_(channel) {}

  // One turn of the worker's: a poll, then every chunk it reads.
  void PollAndTake() {
    Poll();
    // ReadReceived hands out what the poll read one chunk at a time, and an empty span ends the
    // turn. A chunk is used up before the next call, so nothing here relies on the span staying
    // valid after it.
    for (std::span<const std::uint8_t> read = ReadReceived(); !read.empty(); read = ReadReceived()) {
      received.append(reinterpret_cast<const char*>(read.data()), read.size());
      // On a worker thread this waits until the window's thread has handled the notice, so a test
      // that sets the flag must dispatch the channel's messages while the worker polls.
      if (forwardToWindow) channel_.SendByteRun(ByteRunKind::kReceived, read);
    }
  }

  std::string received;
  bool forwardToWindow = false;

 private:
  MainWindowChannel& channel_;
};

// The span points into `text` and owns nothing. A temporary string is fine as the argument of a
// call, since it lives to the end of the full expression, but the span must not be kept longer.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A device the test controls, for what a pseudo-terminal cannot show: line
// errors, and a wait the test can see start.
class FakeDevice : public SerialDevice {
 public:
  // The flag is shared with the opener, so a test can still ask whether the device was destroyed
  // when the device itself no longer exists.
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
  // The device is unplugged: the next look at it says so.
  void HangUp() {
    // Does not wake a wait in progress; the loss shows in the next CheckQueue.
    std::lock_guard lock(mutex_);
    gone_ = true;
  }
  // The device refuses every line settings from now on.
  void RefuseSettings() { refuseSettings_ = true; }
  std::vector<Dcb> Configured() {
    std::lock_guard lock(mutex_);
    return configured_;
  }
  std::vector<bool> RtsCalls() {
    std::lock_guard lock(mutex_);
    return rtsCalls_;
  }
  std::vector<bool> DtrCalls() {
    std::lock_guard lock(mutex_);
    return dtrCalls_;
  }
  int ReadCalls() {
    std::lock_guard lock(mutex_);
    return readCalls_;
  }
  // waiting_ is set by the first wait and not cleared, so this returns at once when a wait has
  // begun earlier, even one that has ended since.
  void AwaitWaitStarted() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_; });
  }

  DeviceOutcome Configure(const Dcb& dcb) override {
    // Refused before anything is recorded, so Configured lists the settings the device accepted
    // and no others.
    if (refuseSettings_) return {DeviceStatus::kRefused, "the device keeps its own settings"};
    std::lock_guard lock(mutex_);
    configured_.push_back(dcb);
    return {};
  }
  DeviceQueue CheckQueue() override {
    std::lock_guard lock(mutex_);
    DeviceQueue queue;
    // A device that is gone says so before anything else: bytes still in input_ are not counted,
    // and pending line errors stay unreported.
    if (gone_) {
      queue.status = DeviceStatus::kGone;
      return queue;
    }
    queue.waiting = input_.size();
    // Reading the flag clears it, so one request for line errors shows up in exactly one check.
    queue.newLineErrors = std::exchange(lineErrors_, false);
    return queue;
  }
  DeviceRead Read(std::span<std::uint8_t> buffer) override {
    std::lock_guard lock(mutex_);
    // Counted even when no bytes are returned, so a count of 0 proves that the device was not
    // read, not merely that it had nothing.
    ++readCalls_;
    DeviceRead read;
    read.count = std::min(buffer.size(), input_.size());
    std::copy_n(input_.begin(), read.count, buffer.begin());
    input_.erase(0, read.count);
    return read;
  }
  // Takes the whole span at once: on this device a write is neither partial nor does it wait.
  DeviceWrite Write(std::span<const std::uint8_t> bytes) override { return {bytes.size(), DeviceStatus::kOk}; }
  ModemInputs ReadInputs() override { return {}; }
  DeviceOutcome SetDtr(bool on) override {
    std::lock_guard lock(mutex_);
    dtrCalls_.push_back(on);
    return {};
  }
  DeviceOutcome SetBreak(bool) override { return {}; }
  DeviceOutcome SetRts(bool on) override {
    std::lock_guard lock(mutex_);
    rtsCalls_.push_back(on);
    return {};
  }
  bool WaitReadable(milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    // Input, a cancel, an interrupt or the time-out ends the wait, and the result is true only for
    // input on a device not cancelled. An interrupt is used up by the wait it ends, or by the next
    // one if it came between two waits. A cancel lasts for the rest of the device's life.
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
  bool gone_ = false;
  std::atomic<bool> refuseSettings_{false};
  std::vector<Dcb> configured_;
  std::vector<bool> rtsCalls_;
  std::vector<bool> dtrCalls_;
  bool waiting_ = false;
  bool interrupted_ = false;
  bool cancelled_ = false;
  int readCalls_ = 0;
};

// Opens a FakeDevice whatever the name, and keeps a pointer to the last one
// opened and whether it has been destroyed (closed) since.
struct FakeDeviceOpener {
  // The function returned refers to this object, so it must outlive the port that holds the
  // function. `device` is replaced at each open and dangles once the port has destroyed the
  // device; from then on `destroyed` is what may be read. That flag is not reset by a later open.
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
    while (port.received.size() < count && port.WaitUntilReadable(seconds(5))) port.PollAndTake();
  }

  // The order of these members matters: the port refers to the channel, its notices go to the
  // window and its reporter writes to openFailures, so these are built before the port and
  // destroyed after it.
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
  EXPECT_EQ(port.SetDtr(true), CCommunication::RESULT_FAILED);
  EXPECT_EQ(port.SetBreak(true), CCommunication::RESULT_FAILED);
  EXPECT_EQ(port.ApplyDcb(DefaultDcb()), CCommunication::RESULT_FAILED);
  EXPECT_EQ(port.SetStopBits(kTwoStopBits), CCommunication::RESULT_FAILED);
  EXPECT_FALSE(port.ReadInputs().cts);
  port.PollAndTake();
  EXPECT_TRUE(window.CtsLevels().empty());
  EXPECT_TRUE(window.DrivenLines().empty()) << "no level was taken";

  // An empty name fails like a missing device and is reported with nothing between the brackets.
  // The count of 2 also shows that the calls made on the closed port above reported no open
  // failure.
  EXPECT_EQ(port.Open(""), CCommunication::RESULT_OPEN_FAILED);
  ASSERT_EQ(openFailures.size(), 2u);
  EXPECT_EQ(openFailures[1].first, "オープンできない[]");
}

TEST_F(Communication, OpeningTwiceKeepsTheFirstPortAndClosingTwiceIsHarmless) {
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  // Refused because a port is already open: the result is RESULT_FAILED rather than
  // RESULT_OPEN_FAILED, and the failure reporter is not called.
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
  // The first object still holds the terminal, so the open fails here, in the port's own words,
  // and not later when two readers would share the bytes.
  EXPECT_EQ(other.Open(terminal.path()), CCommunication::RESULT_OPEN_FAILED);
  ASSERT_EQ(openFailures.size(), 1u);
  EXPECT_EQ(openFailures[0].first, "オープンできない[" + terminal.path() + "]");
  EXPECT_NE(openFailures[0].second.find("another program has the port open"), std::string::npos);
}

TEST_F(Communication, BytesFromTheDeviceArriveInOrderAndWrittenBytesReachIt) {
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  std::string sent;
  // Control bytes and line ends are part of the data, so a terminal left in a mode that edits
  // lines or translates line ends would change what arrives.
  for (int round = 0; round < 8; ++round) sent += AllByteValues() + "\r\n";
  terminal.Send(sent.substr(0, 2000));  // within what the terminal buffers before a read
  // Takes the first 2000 bytes out of the terminal before the rest is sent, which makes room for
  // them.
  PollFor(2000);
  terminal.Send(sent.substr(2000));
  PollFor(sent.size());
  EXPECT_EQ(port.received, sent);
  EXPECT_FALSE(terminal.DeviceHasInput()) << "no echo";

  // A lone line feed must arrive as one byte; output processing that put a carriage return before
  // it would make the comparison below fail.
  EXPECT_EQ(port.WriteByte('\n'), CCommunication::RESULT_OK);
  EXPECT_EQ(port.WriteBytes(Bytes(sent)), CCommunication::RESULT_OK);
  EXPECT_EQ(terminal.Receive(sent.size() + 1), "\n" + sent);
}

TEST_F(Communication, OnePollDeliversEveryByteThatWaits) {
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  std::string sent;
  // The pattern repeats every 251 bytes, a prime, so it does not line up with chunks whose size is
  // a power of two: a lost, repeated or swapped chunk would show.
  for (int i = 0; i < 10000; ++i) sent.push_back(static_cast<char>(i % 251));
  ASSERT_EQ(port.WriteBytes(Bytes(sent)), CCommunication::RESULT_OK);
  EXPECT_TRUE(port.received.empty()) << "a write never delivers inside itself";
  port.PollAndTake();
  EXPECT_EQ(port.received, sent);
}

// A fast port is read chunk after chunk without a wait in between; once a
// poll finds nothing more, or the port is closed, the waits are back.
TEST_F(Communication, AfterALargeReadThePortIsReadAgainAtOnceAndThenWaitedFor) {
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  port.PollAndTake();  // the CTS level at opening
  const std::string burst(3000, 'x');
  // The first round ends the hurry after a large read with a poll that finds nothing, the second
  // by closing the port. If Close left that state behind, the short wait at the end of the round
  // would return true.
  for (const bool closeAfterwards : {false, true}) {
    SCOPED_TRACE(closeAfterwards);
    ASSERT_EQ(port.WriteBytes(Bytes(burst)), CCommunication::RESULT_OK);
    port.PollAndTake();
    if (closeAfterwards) {
      port.Close();
    } else {
      // The 3000 bytes have been taken already, so this true comes from the size of the last read
      // alone: the port asks for one more poll before it waits again.
      EXPECT_TRUE(port.WaitUntilReadable(seconds(5))) << "no wait after a large read";
      port.PollAndTake();
    }
    EXPECT_FALSE(port.WaitUntilReadable(milliseconds(20))) << "nothing came: a wait";
  }
  EXPECT_EQ(port.received, burst + burst);
}

// In a flood most polls only read, but a change of CTS is still seen within
// a few of them, and every byte arrives.
TEST_F(Communication, InAFloodACtsChangeIsSeenWithinAFewPolls) {
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  port.PollAndTake();  // the CTS level at opening
  const std::string chunk(4096, 'x');
  std::string sent;
  const auto pollAChunk = [&] {
    ASSERT_EQ(port.WriteBytes(Bytes(chunk)), CCommunication::RESULT_OK);
    sent += chunk;
    port.PollAndTake();
  };
  // Three full chunks come first, so that the port is already in a flood when RTS changes; the
  // loopback brings RTS back as CTS.
  for (int i = 0; i < 3; ++i) pollAChunk();
  ASSERT_EQ(port.SetRts(true), CCommunication::RESULT_OK);
  int polls = 0;
  // The level at opening is the first entry, so a second one means that the change was seen. The
  // limit of 20 ends the loop if it never is, and the check below then asks for 8 polls or fewer.
  while (window.CtsLevels().size() < 2 && polls < 20) {
    pollAChunk();
    ++polls;
  }
  EXPECT_EQ(window.CtsLevels(), (CtsLevels{false, true}));
  EXPECT_LE(polls, 8);
  EXPECT_EQ(port.received, sent);
}

TEST_F(Communication, TheFirstPollReportsCtsAndLaterPollsEachChange) {
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  EXPECT_TRUE(port.WaitUntilReadable(milliseconds(0))) << "the level at opening waits to be reported";
  port.PollAndTake();
  EXPECT_EQ(window.CtsLevels(), (CtsLevels{false}));
  port.PollAndTake();
  EXPECT_EQ(window.CtsLevels().size(), 1u) << "no change, no notice";

  EXPECT_EQ(port.SetRts(true), CCommunication::RESULT_OK);
  EXPECT_TRUE(port.ReadInputs().cts);
  port.PollAndTake();
  port.PollAndTake();
  EXPECT_EQ(port.SetRts(false), CCommunication::RESULT_OK);
  port.PollAndTake();
  EXPECT_EQ(window.CtsLevels(), (CtsLevels{false, true, false}));

  // A port opened anew reports its level again, here on.
  ASSERT_EQ(port.SetRts(true), CCommunication::RESULT_OK);
  // Closed before a poll could look, so the RTS change just made leaves no notice. That is why the
  // total below is 4: off, on and off from the first port, then the level of the new one.
  port.Close();
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  ASSERT_EQ(port.SetRts(true), CCommunication::RESULT_OK);
  port.PollAndTake();
  EXPECT_EQ(window.CtsLevels().back(), true);
  EXPECT_EQ(window.CtsLevels().size(), 4u);
}

// The loopback is wired as a null-modem cable: DTR comes back as DSR and DCD,
// and a break sent arrives as a break.
TEST_F(Communication, OnTheLoopbackDtrDrivesDsrAndDcdAndABreakIsToldOnce) {
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  port.PollAndTake();
  EXPECT_EQ(window.ModemLines(), std::vector<std::string>{"dsr dcd ri"});
  EXPECT_EQ(port.SetDtr(true), CCommunication::RESULT_OK);
  port.PollAndTake();
  // Nothing changed since the poll before, so this one must add no entry to the lists checked
  // below.
  port.PollAndTake();
  EXPECT_EQ(port.SetDtr(false), CCommunication::RESULT_OK);
  port.PollAndTake();
  EXPECT_EQ(window.ModemLines(), (std::vector<std::string>{"dsr dcd ri", "DSR DCD ri", "dsr dcd ri"}));
  EXPECT_EQ(window.CtsLevels(), (CtsLevels{false})) << "CTS did not change";
  // No poll follows before the driven lines are compared: that notice comes from the call that
  // sets the line, unlike the input levels, which a poll finds.
  EXPECT_EQ(port.SetRts(true), CCommunication::RESULT_OK);
  EXPECT_EQ(window.DrivenLines(), (std::vector<std::string>{"DTR on", "DTR off", "RTS on"}));

  EXPECT_EQ(port.SetBreak(true), CCommunication::RESULT_OK);
  EXPECT_EQ(port.SetBreak(false), CCommunication::RESULT_OK);
  port.PollAndTake();
  // The poll before has told of the break; a second text from this one would fail the comparison.
  port.PollAndTake();
  EXPECT_EQ(window.StatusTexts(), std::vector<std::string>{"ブレークを受信した[loopback]"});
}

TEST_F(Communication, DtrAndBreakOnAPortWithoutModemLinesAreToldOnceToHaveNoEffect) {
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  // Setting a line that the device does not have still returns RESULT_OK, so a script goes on. The
  // four calls here, with polls between them, lead to a single notice.
  EXPECT_EQ(port.SetDtr(true), CCommunication::RESULT_OK);
  EXPECT_EQ(port.SetBreak(true), CCommunication::RESULT_OK);
  EXPECT_EQ(port.SetBreak(false), CCommunication::RESULT_OK);
  port.PollAndTake();
  EXPECT_EQ(port.SetDtr(false), CCommunication::RESULT_OK);
  port.PollAndTake();
  EXPECT_EQ(window.StatusTexts(),
            std::vector<std::string>{PortNoticeText(terminal.path(), std::string(kNoModemLinesNotice))});
  EXPECT_EQ(window.ModemLines(), std::vector<std::string>{"dsr dcd ri"});
}

TEST_F(Communication, APortWithoutModemLinesReadsCtsOffAndIgnoresRts) {
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  EXPECT_EQ(port.SetRts(true), CCommunication::RESULT_OK);
  EXPECT_FALSE(port.ReadInputs().cts);
  terminal.Send("ok");
  PollFor(2);
  EXPECT_EQ(port.received, "ok");
  EXPECT_EQ(window.CtsLevels(), (CtsLevels{false}));
}

TEST_F(Communication, APollThatSeesLineErrorsReadsNothingThatTime) {
  FakeDeviceOpener fake;
  RecordingPort faked(channel, nullptr, fake.Opener());
  ASSERT_EQ(faked.Open("fake"), CCommunication::RESULT_OK);
  fake.device->Receive("abc");
  fake.device->ReportLineErrorsOnNextCheck();
  faked.PollAndTake();
  // The poll that learned of the errors left the three bytes in the device. The fake drops its
  // error flag once it has been asked, so the next poll finds a clean queue and delivers them.
  EXPECT_EQ(fake.device->ReadCalls(), 0);
  EXPECT_EQ(faked.received, "");
  faked.PollAndTake();
  EXPECT_EQ(faked.received, "abc");
}

TEST_F(Communication, LineSettingsReachTheDeviceAndRefusedOnesLeaveItAsItWas) {
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  termios settings = terminal.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B9600) << "a port opens with the default settings";

  Dcb dcb = DefaultDcb();
  dcb.BaudRate = 19200;
  // The settings as seven words, for the overload that takes them one by one; the refusals below
  // use both forms.
  const auto w = DcbToWords(dcb);
  EXPECT_EQ(port.ApplyDcb(w[0], w[1], w[2], w[3], w[4], w[5], w[6]), CCommunication::RESULT_OK);
  settings = terminal.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B19200);

  // Each refused record differs from the accepted one in a single field, so the refusal is due to
  // that field. The speed read back afterwards must still be 19200, not the 9600 of a newly opened
  // port.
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
  port.PollAndTake();
  terminal.CloseMaster();
  // Closing the master side looks to the port like a device being unplugged. The wait has to
  // return true for it, because the poll that follows is what finds the loss and closes the port.
  ASSERT_TRUE(port.WaitUntilReadable(seconds(5)));
  port.PollAndTake();
  EXPECT_FALSE(port.IsOpen());
  const std::vector<std::string> texts = window.StatusTexts();
  ASSERT_EQ(texts.size(), 1u);
  const std::string prefix = "ポートが切断された[" + terminal.path() + "] (";
  // Searching backwards from position 0 can match at the very start and nowhere else, so this
  // tests that the text begins with the prefix.
  EXPECT_EQ(texts[0].rfind(prefix, 0), 0u) << texts[0];
  // The extra 1 stands for the closing bracket; a longer text has at least one character of reason
  // in it.
  EXPECT_GT(texts[0].size(), prefix.size() + 1) << "the system's reason is given";

  // From now on a closed port: polls do nothing and a wait takes its whole time.
  port.PollAndTake();
  EXPECT_FALSE(port.WaitUntilReadable(milliseconds(20)));
  port.PollAndTake();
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
  port.PollAndTake();
  EXPECT_TRUE(port.Lost());
  // Three bytes here and the one of WriteByte below make the 4 that are told later. None of them
  // may show as sent, so the window still has just the two bytes of the open port.
  port.Send(channel, Bytes("xyz"));
  EXPECT_EQ(port.WriteByte('!'), CCommunication::RESULT_FAILED);
  EXPECT_EQ(window.SentBytes(), "ok");
  port.ReportUnsentBytes();
  // The first call has told the count and cleared it, so this one must add no text.
  port.ReportUnsentBytes();
  const std::vector<std::string> texts = window.StatusTexts();
  ASSERT_EQ(texts.size(), 3u);  // the earlier bytes, the loss, these four bytes
  EXPECT_EQ(texts[2], "送信できない[" + terminal.path() + "] 4 バイト");
  EXPECT_FALSE(port.HasUnsentBytes());
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  EXPECT_FALSE(port.Lost()) << "a port opened anew is not lost";
}

// A device that never reads: the terminal's buffer fills and a write waits;
// or a paced write waits out a pause longer than any test runs. Whoever ends
// that wait, the write returns at once and shows exactly the bytes that went
// out. (The pauses themselves are measured by bench/link/paced_send_gaps.py.)
TEST(CommunicationThreads, AStuckWriteEndsAtOnceWhenItIsAbandonedOrThePortCloses) {
  struct Case {
    const char* what;
    std::function<void(CCommunication&)> end;
    // Default in the first two cases, where the terminal's full buffer is what holds the write up.
    // The other two set one pause each to 60000; as the first byte is a line end, both pauses
    // would fall right after it, and the write stops at one byte.
    SendPacing pacing;
  };
  const Case cases[] = {
      {"abandoned", [](CCommunication& port) { port.AbandonWrites(); }, {}},
      {"closed", [](CCommunication& port) { port.Close(); }, {}},
      {"abandoned in a pause", [](CCommunication& port) { port.AbandonWrites(); }, {60000, 0}},
      {"closed in a pause", [](CCommunication& port) { port.Close(); }, {0, 60000}},
  };
  for (const Case& c : cases) {
    MainWindowChannel channel;
    SentBytesWindow window;
    channel.AttachMainWindow(window);
    RecordingPort port(channel, nullptr);
    PseudoTerminal terminal;
    ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
    port.SetSendPacing(c.pacing);
    std::string bytes(1 << 20, 'w');  // far more than the terminal holds
    bytes[0] = '\n';                  // a line end first, for the pause after lines
    std::atomic<bool> sending{true};
    // Written by the stopper and read on this thread after the join, which puts the two in order,
    // so it needs no lock.
    std::chrono::steady_clock::time_point ended;
    // The write runs on this thread, which shows what went out.
    std::thread stopper([&] {
      std::this_thread::sleep_for(milliseconds(300));
      ended = std::chrono::steady_clock::now();
      // Left out when the write has already returned by itself; such a write had no wait to end,
      // and the check for unsent bytes below tells whether it went out whole.
      if (sending) c.end(port);
    });
    port.Send(channel, Bytes(bytes));
    sending = false;
    stopper.join();
    // Counted from the moment the stopper acted, not from the start of the write, so its sleep of
    // 300 ms is not part of the three seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - ended, seconds(3)) << c.what;
    // Asks for the whole megabyte but gets what the terminal had taken before the write ended. The
    // window's count must match this number exactly: neither the bytes offered nor the bytes still
    // held back.
    const std::size_t wentOut = terminal.Receive(bytes.size(), milliseconds(300)).size();
    EXPECT_GT(wentOut, 0u) << c.what;
    if (c.pacing.Paces()) {
      EXPECT_EQ(wentOut, 1u) << c.what << ": the first byte, then its pause";
    }
    EXPECT_EQ(window.sent, wentOut) << c.what;
    EXPECT_TRUE(port.HasUnsentBytes()) << c.what;
  }
}

TEST(CommunicationThreads, TheUserInterfaceCanUseThePortWhileTheWorkerWaitsForIt) {
  MainWindowChannel channel;
  RecordingWindow window;
  channel.AttachMainWindow(window);
  // Counts the wake-ups of the channel, one for each notice that waits for this thread. While it
  // is ahead of `handled`, the worker is held up inside a notice.
  std::atomic<int> waitingSends{0};
  channel.SetWakeUp([&waitingSends] { ++waitingSends; });
  RecordingPort port(channel, nullptr);
  port.forwardToWindow = true;
  ASSERT_EQ(port.Open("loopback"), CCommunication::RESULT_OK);
  ASSERT_EQ(port.WriteBytes(Bytes("abc")), CCommunication::RESULT_OK);

  std::atomic<bool> done{false};
  std::thread worker([&] {
    port.PollAndTake();  // the input lines (two notices), then the three bytes, each waiting for the window
    done = true;
  });
  int handled = 0;
  std::size_t writes = 0;
  // The second condition matters at the end: the worker may be done while a wake-up has not been
  // matched by a dispatch yet.
  while (!done || waitingSends > handled) {
    if (waitingSends == handled) {
      std::this_thread::yield();
      continue;
    }
    // The worker waits for this thread now. Using the port must not wait for
    // the worker: had the poll kept the port's lock, this write would hang.
    auto write = std::async(std::launch::async, [&port] { return port.WriteByte('z'); });
    // Has to be checked before the dispatch below. Until then the worker is still inside its
    // notice, so the write can finish only if the poll holds no lock that the write needs; after
    // the dispatch the result would prove nothing.
    EXPECT_EQ(write.wait_for(seconds(10)), std::future_status::ready) << "the port was locked across a notice";
    handled += static_cast<int>(channel.DispatchPendingMessages(seconds(5)));
    write.get();
    ++writes;
  }
  worker.join();
  EXPECT_EQ(window.CtsLevels(), (CtsLevels{false}));
  EXPECT_EQ(window.ReceivedBytes(), "abc");
  port.PollAndTake();
  // One z was written for each turn of the loop, and the loopback returns them behind the three
  // bytes of the start.
  EXPECT_EQ(port.received, "abc" + std::string(writes, 'z')) << "the console's bytes come back on the next poll";
}

TEST(CommunicationThreads, CloseEndsAWorkerWaitAndReturnsWithTheDeviceClosed) {
  MainWindowChannel channel;
  FakeDeviceOpener fake;
  RecordingPort port(channel, nullptr, fake.Opener());
  ASSERT_EQ(port.Open("fake"), CCommunication::RESULT_OK);
  port.PollAndTake();  // the first poll's CTS notice; no window, so it is dropped

  std::promise<bool> readable;
  std::thread worker([&] { readable.set_value(port.WaitUntilReadable(std::chrono::minutes(1))); });
  // Close has to come after the wait has begun; otherwise the worker might find a port that is
  // already closed, and ending a wait on an open device would go untested.
  fake.device->AwaitWaitStarted();
  auto close = std::async(std::launch::async, [&port] { port.Close(); });
  // Twenty seconds is generous for a slow machine and still well below the worker's minute, so a
  // Close that sat the wait out would be noticed.
  EXPECT_EQ(close.wait_for(seconds(20)), std::future_status::ready) << "Close waited for the worker's whole wait";
  close.get();
  // Asked through the shared flag, since the pointer to the device dangles by now.
  EXPECT_TRUE(*fake.destroyed) << "the device is closed when Close returns";
  EXPECT_FALSE(readable.get_future().get());
  worker.join();
}

TEST(CommunicationThreads, AWorkerWaitingWithoutAPortStartsOnAPortThatOpens) {
  MainWindowChannel channel;
  RecordingPort port(channel, nullptr);
  std::promise<bool> readable;
  std::thread worker([&] { readable.set_value(port.WaitUntilReadable(std::chrono::minutes(1))); });
  // The worker may begin its wait before or after this call. Both orders give true, because a port
  // just opened has its first levels waiting to be reported, so the threads need no further
  // arrangement.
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
      port.PollAndTake();  // the first poll reports CTS; then the port is quiet
    }
    std::thread worker([&] { EXPECT_FALSE(port.WaitUntilReadable(std::chrono::minutes(10))); });
    // May run before the worker has begun to wait. The interrupt must then be kept for the wait
    // that follows, or the join below would last ten minutes.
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
      // The short wait lets the worker look at `stop` again soon, even when no bytes come.
      if (port.WaitUntilReadable(milliseconds(50))) port.PollAndTake();
    }
  });
  for (char byte : sent) {
    EXPECT_EQ(port.WriteByte(static_cast<std::uint8_t>(byte)), CCommunication::RESULT_OK);
    // The worker's forwarded notices wait for this thread, so they are served between the writes;
    // otherwise the worker would stay in its first notice until the writing is over.
    channel.DispatchPendingMessages();
  }
  while (window.ReceivedBytes().size() < sent.size()) {
    // Five seconds without a notice end the loop, so a lost byte fails the comparison at the end
    // instead of hanging the test.
    if (channel.DispatchPendingMessages(seconds(5)) == 0) break;
  }
  // The order of these last steps matters: stop the worker's loop, hand over what is queued,
  // detach, and only then join. A join before that could wait for a worker whose notice nobody
  // handles.
  stop = true;
  while (channel.DispatchPendingMessages() > 0) {
  }
  channel.DetachMainWindow();  // releases a notice the worker might still send
  worker.join();
  EXPECT_EQ(window.ReceivedBytes(), sent);
}

// A port that reconnects, on the test's thread, and the clock its looks are
// counted on.
class Reconnecting : public Communication {
 protected:
  void SetUp() override {
    Communication::SetUp();
    port.SetReconnect(true);
  }

  // Polls until the device's hang-up is seen.
  void PollUntilLost() {
    while (!port.Lost() && port.WaitUntilReadable(seconds(5))) port.PollAndTake();
    // On failure this leaves the helper, not the test that called it; the calling test goes on to
    // its own checks.
    ASSERT_TRUE(port.Lost());
  }
  // Looks for the port with the clock at `ms`.
  CCommunication::Reopened LookAt(std::uint64_t ms) {
    clock.steadyMs = ms;
    return port.ReopenWhenDue(clock);
  }

  testing::SettableClock clock;
  testing::TempFolder folder{"trelvani-reconnect"};
};

using ReopenResult = CCommunication::ReopenResult;

TEST_F(Reconnecting, AnUnpluggedDeviceIsOpenedAgainUnderItsNameWithItsSettings) {
  // The port is opened under the name of a link, so that a second terminal can take the place of
  // the first under the same name, as a device does that is plugged in again.
  const std::string name = folder / "by-id";
  auto first = std::make_unique<PseudoTerminal>();
  first->LinkAs(name);
  ASSERT_EQ(port.Open(name), CCommunication::RESULT_OK);
  Dcb fast = DefaultDcb();
  fast.BaudRate = 19200;
  ASSERT_EQ(port.ApplyDcb(fast), CCommunication::RESULT_OK);
  EXPECT_FALSE(port.IsWatched());

  first->CloseMaster();
  PollUntilLost();
  EXPECT_TRUE(port.IsWatched());
  EXPECT_FALSE(port.IsOpen());
  // This call, with the clock at 0, starts the interval, so the first look is due at 250. A port
  // named to AwaitPort is treated differently: its first look comes at once.
  EXPECT_EQ(port.ReopenWhenDue(clock).result, ReopenResult::kNotDue) << "the first look comes an interval later";
  EXPECT_EQ(port.MsUntilReopen(clock), 250u);
  EXPECT_EQ(LookAt(250).result, ReopenResult::kAbsent);
  // What the script asks while the device is away, it has when it is back.
  EXPECT_EQ(port.SetStopBits(kTwoStopBits), CCommunication::RESULT_FAILED);
  first.reset();

  PseudoTerminal second;
  second.LinkAs(name);
  // The look at 250 put the next one at 500, so 499 is a millisecond too early although the new
  // terminal is already there.
  EXPECT_EQ(LookAt(499).result, ReopenResult::kNotDue);
  const CCommunication::Reopened back = LookAt(500);
  EXPECT_EQ(back.result, ReopenResult::kOpened);
  EXPECT_EQ(back.text, "ポートを再接続した[" + name + "]");
  EXPECT_TRUE(port.IsOpen());
  EXPECT_FALSE(port.Lost());
  EXPECT_FALSE(port.IsWatched());
  EXPECT_EQ(port.MsUntilReopen(clock), std::nullopt);
  termios settings = second.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B19200);
  EXPECT_NE(settings.c_cflag & CSTOPB, 0u);

  second.Send("ok");
  PollFor(2);
  EXPECT_EQ(port.received, "ok");
  port.Send(channel, Bytes("hi"));
  EXPECT_EQ(second.Receive(2), "hi");
  const std::vector<std::string> texts = window.StatusTexts();
  ASSERT_EQ(texts.size(), 1u) << "the loss; the return is the caller's to tell";
  EXPECT_EQ(texts[0].rfind("ポートが切断された[" + name + "]", 0), 0u) << texts[0];
}

TEST_F(Reconnecting, WithoutReconnectALostPortStaysClosedAndIsNotLookedFor) {
  port.SetReconnect(false);
  PseudoTerminal terminal;
  ASSERT_EQ(port.Open(terminal.path()), CCommunication::RESULT_OK);
  terminal.CloseMaster();
  PollUntilLost();
  EXPECT_FALSE(port.IsWatched());
  // Far beyond the interval, so a port still being watched would have been looked for by now.
  EXPECT_EQ(LookAt(100000).result, ReopenResult::kNotDue);
  EXPECT_EQ(port.MsUntilReopen(clock), std::nullopt);
}

// Each look costs an open attempt; they come once per interval of the
// clock, however often the worker asks, and a slow one is not made up for.
TEST_F(Reconnecting, LooksComeOncePerIntervalOfTheClockAndNeverInABurst) {
  const struct {
    std::string name;
    // The loopback's interval of 250 ms gives looks at 0, 250 and so on to 2750, which is 12; the
    // network name's interval of 1000 ms gives looks at 0, 1000 and 2000, which is 3.
    int looksInThreeSeconds;
  } cases[] = {{"loopback", 12}, {"tcp://127.0.0.1:1", 3}};
  for (const auto& c : cases) {
    int attempts = 0;
    std::uint64_t slowAttemptMs = 0;
    RecordingPort watched(channel, nullptr, [&](std::string_view) {
      ++attempts;
      // Moving the clock inside the attempt plays an open that takes that long; with 0 the attempt
      // takes no time at all.
      clock.steadyMs += slowAttemptMs;
      OpenedDevice absent;
      absent.status = DeviceStatus::kNotFound;
      return absent;
    });
    // The clock belongs to the fixture and the case before has left it beyond 15000, so each case
    // sets it back before the watch begins.
    clock.steadyMs = 0;
    watched.AwaitPort(c.name);
    // Asks 600 times, every 5 ms of the clock, for a port that stays absent; the number of
    // attempts must depend on the interval and not on the asking.
    for (std::uint64_t ms = 0; ms < 3000; ms += 5) {
      clock.steadyMs = ms;
      EXPECT_NE(watched.ReopenWhenDue(clock).result, ReopenResult::kOpened) << c.name;
    }
    EXPECT_EQ(attempts, c.looksInThreeSeconds) << c.name << ": the first look at once, then one per interval";

    const auto interval = static_cast<std::uint64_t>(ReopenInterval(c.name).count());
    slowAttemptMs = 5000;  // a connection attempt that times out
    attempts = 0;
    // Well past the due time, so the next call looks. The attempt moves the clock from 10000 to
    // 15000, and the interval is then counted from its end: the looks missed in those five seconds
    // are not made up.
    clock.steadyMs = 10000;
    watched.ReopenWhenDue(clock);
    EXPECT_EQ(clock.steadyMs, 15000u);
    EXPECT_EQ(watched.MsUntilReopen(clock), interval) << c.name;
    slowAttemptMs = 0;
    // Stops one step before the next look is due, so the count stays at the one slow attempt.
    for (std::uint64_t ms = 15000; ms < 15000 + interval; ms += 5) {
      clock.steadyMs = ms;
      watched.ReopenWhenDue(clock);
    }
    EXPECT_EQ(attempts, 1) << c.name << ": the next look one interval after the slow one ended";
    watched.Close();
    EXPECT_FALSE(watched.IsWatched()) << "Close ends the watch";
  }
}

TEST_F(Reconnecting, APortThatComesBackBusyOrRefusingItsSettingsIsToldOnceAndWaitedForAgain) {
  std::deque<DeviceStatus> outcomes;
  FakeDeviceOpener fake;
  bool refuse = false;
  RecordingPort faked(channel, nullptr, [&](std::string_view name) {
    // With no outcome listed the open succeeds, which is what the test's first Open relies on: the
    // list is filled after the device has hung up.
    if (outcomes.empty() || outcomes.front() == DeviceStatus::kOk) {
      if (!outcomes.empty()) outcomes.pop_front();
      OpenedDevice opened = fake.Opener()(name);
      // Set while the opener still holds the new device, before the port gets it, so the settings
      // applied during the reopening are the ones refused.
      if (refuse) fake.device->RefuseSettings();
      return opened;
    }
    OpenedDevice failed;
    failed.status = outcomes.front();
    failed.reason = "held by another program";
    outcomes.pop_front();
    return failed;
  });
  // A name that leads to a file: the device is there to be opened.
  const std::string name = folder / "ttyFAKE";
  std::ofstream(name).put('\n');
  faked.SetReconnect(true);
  ASSERT_EQ(faked.Open(name), CCommunication::RESULT_OK);
  Dcb slow = DefaultDcb();
  slow.BaudRate = 1200;
  ASSERT_EQ(faked.ApplyDcb(slow), CCommunication::RESULT_OK);
  faked.SetRts(true);
  faked.SetDtr(false);
  fake.device->HangUp();
  faked.PollAndTake();
  ASSERT_TRUE(faked.IsWatched());
  // Starts the interval with the clock at 0, so the looks of the loop below are due at 250, 500
  // and so on.
  EXPECT_EQ(faked.ReopenWhenDue(clock).result, ReopenResult::kNotDue);

  // One outcome for each of the seven looks. The open succeeds in the last three, but in the first
  // two of these the device refuses its settings, so the port counts as reopened only at the
  // seventh.
  outcomes = {DeviceStatus::kNotFound, DeviceStatus::kBusy, DeviceStatus::kBusy, DeviceStatus::kNotFound,
              DeviceStatus::kOk,       DeviceStatus::kOk,   DeviceStatus::kOk};
  // An empty text beside kFailed means that the same failure was told at an earlier look: the
  // second busy answer and the second refusal are returned without words. An absent device is not
  // told here at all.
  const struct {
    ReopenResult result;
    std::string text;
    bool refuse;
  } looks[] = {
      {ReopenResult::kAbsent, "", false},
      {ReopenResult::kFailed, "オープンできない[" + name + "] (held by another program)", false},
      {ReopenResult::kFailed, "", false},
      {ReopenResult::kAbsent, "", false},
      {ReopenResult::kFailed, "設定できない[" + name + "] (the device keeps its own settings)", true},
      {ReopenResult::kFailed, "", true},
      {ReopenResult::kOpened, "ポートを再接続した[" + name + "]", false},
  };
  std::uint64_t ms = 0;
  for (const auto& look : looks) {
    refuse = look.refuse;
    // Advances by exactly one interval per entry, so every call makes a look and uses up one
    // outcome.
    clock.steadyMs = ms += 250;
    const CCommunication::Reopened reopened = faked.ReopenWhenDue(clock);
    EXPECT_EQ(reopened.result, look.result) << look.text;
    EXPECT_EQ(reopened.text, look.text);
  }
  ASSERT_TRUE(faked.IsOpen());
  ASSERT_FALSE(fake.device->Configured().empty());
  EXPECT_EQ(fake.device->Configured().back().BaudRate, 1200u);
  // Each open makes a new fake device, so these lists hold the calls of the last reopening alone:
  // one per line, with the level set before the loss. DTR is restored although its level is off.
  EXPECT_EQ(fake.device->RtsCalls(), std::vector<bool>{true}) << "RTS as the script last set it";
  EXPECT_EQ(fake.device->DtrCalls(), std::vector<bool>{false}) << "DTR as the script last set it";
}

TEST_F(Reconnecting, APortClosedOrOpenedAnewWhileALookRunsIsLeftAsTheUserLeftIt) {
  for (const bool openAnew : {false, true}) {
    // The opener has to reach the port that is constructed with it, so it goes through a pointer
    // that is filled in afterwards.
    RecordingPort* watched = nullptr;
    bool looking = false;
    RecordingPort faked(channel, nullptr, [&](std::string_view) {
      if (looking) {
        // The user acts while the look opens the device.
        looking = false;
        // The flag is already down at this point, because the Open below goes through this same
        // opener again and must not act as the user a second time.
        watched->Close();
        if (openAnew) {
          EXPECT_EQ(watched->Open("loopback"), CCommunication::RESULT_OK);
        }
      }
      OpenedDevice opened;
      opened.device = std::make_unique<LoopbackDevice>();
      return opened;
    });
    watched = &faked;
    faked.AwaitPort("loopback");
    looking = true;
    // The look did get a device from the opener, but the port was closed meanwhile, so that device
    // is not taken over and the caller is told of no reopening. Whether a port is open now depends
    // on the user's last act alone.
    EXPECT_EQ(faked.ReopenWhenDue(clock).result, ReopenResult::kNotDue) << openAnew;
    EXPECT_FALSE(faked.IsWatched()) << openAnew;
    EXPECT_EQ(faked.IsOpen(), openAnew);
  }
}

TEST_F(Reconnecting, AServerThatEndsIsConnectedToAgainOnceItListensAgain) {
  auto server = std::make_unique<testing::LocalServer>();
  // Kept so that the second server can listen where the first one did; the port looks for the same
  // name, number included.
  const std::uint16_t serverPort = server->Port();
  const std::string name = "tcp://127.0.0.1:" + std::to_string(serverPort);
  ASSERT_EQ(port.Open(name), CCommunication::RESULT_OK);
  ASSERT_TRUE(server->Accept());
  // Destroying the server ends the accepted connection as well as the listening, so the port first
  // sees a loss and then finds nobody to connect to.
  server.reset();
  PollUntilLost();
  EXPECT_EQ(port.MsUntilReopen(clock), 1000u) << "a connection attempt once a second";
  EXPECT_EQ(LookAt(0).result, ReopenResult::kNotDue);
  EXPECT_EQ(LookAt(1000).result, ReopenResult::kAbsent) << "a refused connection is a server still away";

  server = std::make_unique<testing::LocalServer>(1, serverPort);
  // The look at 1000 failed, so the next is due a second later, by which time the new server
  // listens. The connection is made within this call; the Accept below just takes it up.
  const CCommunication::Reopened back = LookAt(2000);
  EXPECT_EQ(back.result, ReopenResult::kOpened);
  EXPECT_EQ(back.text, "ポートを再接続した[" + name + "]");
  ASSERT_TRUE(server->Accept());
  server->Send("up");
  PollFor(2);
  EXPECT_EQ(port.received, "up");
}

}  // namespace
}  // namespace trelvani
