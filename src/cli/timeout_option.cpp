#include "cli/timeout_option.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace trelvani {
namespace {

// Digits, a sign, a point and an exponent: what a number of seconds is
// written with ("nan" and "inf" are not).
bool LooksLikeANumber(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
  });
}

}  // namespace

std::optional<double> ParseTimeout(std::string_view text, std::string& error) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double seconds = LooksLikeANumber(text) ? std::strtod(copy.c_str(), &end) : 0.0;
  if (end == nullptr || *end != '\0') {
    error = "give a number of seconds, e.g. 30 or 0.5";
    return std::nullopt;
  }
  // An underflow (1e-999) is as good as 0.
  if (!(seconds > 0.0) || (errno == ERANGE && seconds < 1.0)) {
    error = "the time must be above 0 seconds";
    return std::nullopt;
  }
  return seconds;
}

std::chrono::steady_clock::time_point TimeoutDeadline(std::chrono::steady_clock::time_point start, double seconds) {
  using Clock = std::chrono::steady_clock;
  const double secondsLeft = std::chrono::duration<double>(Clock::time_point::max() - start).count();
  // A second to spare: near the end of the clock a double is coarser than a tick.
  if (!(seconds + 1.0 < secondsLeft)) return Clock::time_point::max();
  return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace trelvani
