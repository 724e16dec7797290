/*
 * Adapts a serial device to the link a transfer uses, turning device statuses into a lost flag or
 * a failed write with a reason in words. Both reads go through Take, so received bytes reach the
 * recorder from one place.
 */
#include "transfer/device_link.h"

namespace trelvani {
namespace {

std::string WriteFailure(DeviceStatus status) {
  switch (status) {
    case DeviceStatus::kGone:
      return "the device hung up";
    case DeviceStatus::kTimedOut:
      return "the device did not take the bytes in time";
    case DeviceStatus::kAbandoned:
      return "the write was given up";
    default:
      return "the device failed the write";
  }
}

}  // namespace

LinkWrite DeviceLink::Write(std::span<const std::uint8_t> bytes) {
  const DeviceWrite written = device_.Write(bytes);
  if (written.status == DeviceStatus::kOk) return {};
  return {false, WriteFailure(written.status)};
}

LinkRead DeviceLink::Take(std::span<std::uint8_t> buffer) {
  const DeviceRead read = device_.Read(buffer);
  if (read.status != DeviceStatus::kOk) return {0, true, read.reason.empty() ? "the device hung up" : read.reason};
  // An empty std::function throws when called, hence the test.
  if (read.count > 0 && onReceived_) onReceived_(buffer.first(read.count));
  return {read.count, false, ""};
}

// Takes what has already arrived before waiting. The second Take runs however the wait ended, so a
// timeout or a cut wait gives a count of 0 and a lost device is reported.
LinkRead DeviceLink::Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
  LinkRead waiting = Take(buffer);
  if (waiting.lost || waiting.count > 0) return waiting;
  device_.WaitReadable(timeout);
  return Take(buffer);
}

}  // namespace trelvani
