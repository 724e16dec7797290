/*
 * Builds the failed results and message texts for connecting, with every time limit worded by
 * DurationText.
 */
#include "port/network/connect_limit.h"

#include <utility>

namespace trelvani {

ConnectedSocket ConnectFailure(DeviceStatus status, std::string reason) {
  ConnectedSocket failure;
  failure.status = status;
  failure.reason = std::move(reason);
  return failure;
}

std::string DurationText(std::chrono::milliseconds time) {
  // 5000 ms gives "5 s", 1500 ms stays "1500 ms" and 0 gives "0 s".
  return time.count() % 1000 == 0 ? std::to_string(time.count() / 1000) + " s" : std::to_string(time.count()) + " ms";
}

std::string NoAnswerWithin(std::chrono::milliseconds timeout) {
  // Starts with a space because it is appended to another text.
  return " (no answer within " + DurationText(timeout) + ")";
}

std::string LookUpTooLong(const std::string& host, std::chrono::milliseconds timeout) {
  return "the name look-up of " + host + " took longer than " + DurationText(timeout);
}

std::string LookUpNotStarted(const std::system_error& error) {
  return std::string("cannot look up the name: ") + error.what();
}

}  // namespace trelvani
