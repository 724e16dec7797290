/*
 * Drives LoopbackDevice the way a serial port's user would: bytes, output lines and breaks go in
 * on one side, and reads, input lines and queue reports show them arriving on the other. The tests
 * with a single thread check what is stored and that an event is reported one time. The tests with
 * a second thread check what ends a wait: a byte, a moved input line or a cancel. Their waits last
 * up to ten minutes, so a lost wake-up shows as a stalled test, while a working device returns at
 * once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "port/loopback_device.h"

namespace trelvani {
namespace {

// Reads until a read returns no bytes, so it empties the device and never waits for more. With the
// 1000-byte buffer, 3006 waiting bytes need at least four reads, which makes the callers test that
// the pieces join up in order.
std::string ReadAll(LoopbackDevice& device) {
  std::string received;
  std::uint8_t buffer[1000];
  for (DeviceRead read = device.Read(buffer); read.count > 0; read = device.Read(buffer)) {
    received.append(reinterpret_cast<const char*>(buffer), read.count);
  }
  return received;
}

// The span only points into `text` and owns nothing, so the string must outlive its use. A
// temporary, as in Bytes("A"), lives until the full expression ends, which covers the Write call
// it is passed to.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(LoopbackDevice, WhatIsWrittenComesBackOnTheFollowingReads) {
  LoopbackDevice device;
  EXPECT_FALSE(device.WaitReadable(std::chrono::milliseconds(0)));
  EXPECT_EQ(ReadAll(device), "");
  const std::string first = "PING\r\n";
  // Zero bytes, more of them than ReadAll's buffer holds: the length must come from the count, not
  // from a terminator, and the data must span several reads.
  const std::string second(3000, '\x00');
  EXPECT_EQ(device.Write(Bytes(first)).status, DeviceStatus::kOk);
  EXPECT_EQ(device.Write(Bytes(second)).status, DeviceStatus::kOk);
  // A zero time-out asks without sleeping; the queue then holds 6 + 3000 = 3006 bytes from two
  // writes, with no boundary between them.
  EXPECT_TRUE(device.WaitReadable(std::chrono::milliseconds(0)));
  EXPECT_EQ(device.CheckQueue().waiting, first.size() + second.size());
  EXPECT_EQ(ReadAll(device), first + second);
  EXPECT_EQ(device.CheckQueue().waiting, 0u);
}

TEST(LoopbackDevice, RtsDrivesCtsAndBothStartOff) {
  LoopbackDevice device;
  EXPECT_FALSE(device.ReadInputs().cts);
  EXPECT_EQ(device.SetRts(true).status, DeviceStatus::kOk);
  EXPECT_TRUE(device.ReadInputs().cts);
  EXPECT_EQ(device.SetRts(false).status, DeviceStatus::kOk);
  EXPECT_FALSE(device.ReadInputs().cts);
}

// Wired as a null-modem cable: each output line drives the inputs across.
TEST(LoopbackDevice, DtrDrivesDsrAndDcdAsRtsDrivesCts) {
  struct Case {
    bool rts;
    bool dtr;
    ModemInputs inputs;
  };
  const Case cases[] = {
      {false, false, {}},
      {true, false, {.cts = true}},
      {false, true, {.dsr = true, .dcd = true}},
      {true, true, {.cts = true, .dsr = true, .dcd = true}},
  };
  LoopbackDevice device;
  EXPECT_EQ(device.ReadInputs(), ModemInputs{});
  // The rows share one device and are not reset between, so each also tests a transition: from the
  // second to the third, RTS falls while DTR rises.
  for (const Case& c : cases) {
    EXPECT_EQ(device.SetRts(c.rts).status, DeviceStatus::kOk);
    EXPECT_EQ(device.SetDtr(c.dtr).status, DeviceStatus::kOk);
    EXPECT_EQ(device.ReadInputs(), c.inputs) << "RTS " << c.rts << ", DTR " << c.dtr;
  }
}

TEST(LoopbackDevice, ABreakSentArrivesOnceAsABreakNotALineError) {
  LoopbackDevice device;
  EXPECT_FALSE(device.CheckQueue().breakReceived);
  EXPECT_EQ(device.SetBreak(true).status, DeviceStatus::kOk);
  EXPECT_EQ(device.SetBreak(true).status, DeviceStatus::kOk);  // still the same break
  // Kept in a variable because looking at the queue uses up the break: a separate CheckQueue for
  // each field would find it gone after the first.
  const DeviceQueue queue = device.CheckQueue();
  EXPECT_TRUE(queue.breakReceived);
  EXPECT_FALSE(queue.newLineErrors);
  EXPECT_EQ(queue.waiting, 0u);
  EXPECT_EQ(device.SetBreak(false).status, DeviceStatus::kOk);
  EXPECT_FALSE(device.CheckQueue().breakReceived);
  // The break starts and ends before anyone looks, so its arrival must be remembered; reporting
  // the current line level would miss it.
  device.SetBreak(true);
  device.SetBreak(false);
  EXPECT_TRUE(device.CheckQueue().breakReceived) << "a second break is a second arrival";
}

TEST(LoopbackDevice, AFullInputLosesTheRestAndReportsAnOverrunOnce) {
  LoopbackDevice device;
  // Ten bytes more than fit. The write still succeeds, as on a real line where the sender cannot
  // see the receiver's overrun.
  const std::string bytes(LoopbackDevice::kInputCapacity + 10, 'x');
  EXPECT_EQ(device.Write(Bytes(bytes)).status, DeviceStatus::kOk);
  DeviceQueue queue = device.CheckQueue();
  EXPECT_TRUE(queue.newLineErrors);
  EXPECT_EQ(queue.waiting, LoopbackDevice::kInputCapacity);
  EXPECT_FALSE(device.CheckQueue().newLineErrors);
  EXPECT_EQ(ReadAll(device).size(), LoopbackDevice::kInputCapacity);
}

TEST(LoopbackDevice, AWriteFromAnotherThreadEndsAWait) {
  LoopbackDevice device;
  // The write may come before or after the wait begins, and the wait must return true either way.
  std::thread writer([&device] { device.Write(Bytes("A")); });
  EXPECT_TRUE(device.WaitReadable(std::chrono::minutes(10)));
  writer.join();
  EXPECT_EQ(ReadAll(device), "A");
}

// A script waiting for CTS, DSR or DCD sleeps until the line moves: the
// change ends the reader's wait as a byte would.
TEST(LoopbackDevice, ChangingAnInputLineEndsTheReadersWait) {
  LoopbackDevice device;
  EXPECT_EQ(device.InputChanges(), InputChangeReport::kWakesWait);
  const struct {
    DeviceOutcome (LoopbackDevice::*drive)(bool);
    bool on;
    ModemInputs after;
  } changes[] = {
      {&LoopbackDevice::SetRts, true, {.cts = true}},
      {&LoopbackDevice::SetDtr, true, {.cts = true, .dsr = true, .dcd = true}},
      {&LoopbackDevice::SetRts, false, {.dsr = true, .dcd = true}},
      {&LoopbackDevice::SetDtr, false, {}},
  };
  for (const auto& change : changes) {
    // The line may move before the wait below has begun, so the device has to remember a change
    // nobody was waiting for yet. Joining within the loop keeps `change` valid for the thread and
    // ensures that the line has moved before it is read.
    std::thread driver([&] { (device.*change.drive)(change.on); });
    EXPECT_FALSE(device.WaitReadable(std::chrono::minutes(10)));  // ended, with nothing to read
    driver.join();
    EXPECT_EQ(device.ReadInputs(), change.after);
  }
}

TEST(LoopbackDevice, CancelWaitEndsAWaitAndEveryLaterOne) {
  LoopbackDevice device;
  std::thread waiter([&device] { EXPECT_FALSE(device.WaitReadable(std::chrono::minutes(10))); });
  // May run before the waiter thread reaches its wait, which works only because a cancel stays in
  // force instead of waking just the present sleeper.
  device.CancelWait();
  waiter.join();
  // Even with a byte there to read, a cancelled device answers false.
  device.Write(Bytes("A"));
  EXPECT_FALSE(device.WaitReadable(std::chrono::minutes(10)));
}

}  // namespace
}  // namespace trelvani
