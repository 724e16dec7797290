// What every platform's ConnectTcp shares: its failures, the wording of its
// time limit, and a host-name look-up bounded by that limit although the
// system's look-up takes none.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/device_status.h"
#include "port/network/net_socket.h"

namespace trelvani {

// A connect that failed with `status` for `reason`.
ConnectedSocket ConnectFailure(DeviceStatus status, std::string reason);

// "5 s", or "300 ms" for a time that is no whole number of seconds.
std::string DurationText(std::chrono::milliseconds time);

// What a connection that timed out adds to the system's text:
// " (no answer within 5 s)".
std::string NoAnswerWithin(std::chrono::milliseconds timeout);

// The status and reason of a look-up that did not finish within `timeout`,
// and of one that could not be started.
std::string LookUpTooLong(const std::string& host, std::chrono::milliseconds timeout);
std::string LookUpNotStarted(const std::system_error& error);

// Runs `resolve` on a helper thread and waits for its result until
// `deadline`: a look-up that takes longer is left to end on its own, and its
// result dropped. `Lookup` is the platform's result: a default-constructed
// one with `status` and `reason` set says why there is none.
template <typename Lookup>
Lookup LookUpBefore(std::function<Lookup()> resolve, const std::string& host,
                    std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds timeout) {
  // Shared with the helper thread, which drops its share when it is done.
  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Lookup> result;
  };
  auto pending = std::make_shared<Pending>();
  Lookup failed;
  failed.status = DeviceStatus::kFailed;
  try {
    std::thread([pending, resolve = std::move(resolve)] {
      Lookup lookup = resolve();
      std::lock_guard lock(pending->mutex);
      pending->result = std::move(lookup);
      pending->done.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    failed.reason = LookUpNotStarted(error);
    return failed;
  }
  std::unique_lock lock(pending->mutex);
  if (!pending->done.wait_until(lock, deadline, [&pending] { return pending->result.has_value(); })) {
    failed.status = DeviceStatus::kTimedOut;
    failed.reason = LookUpTooLong(host, timeout);
    return failed;
  }
  return std::move(*pending->result);
}

}  // namespace trelvani
