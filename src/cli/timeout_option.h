// The --timeout and --wait-port values of `trelvani-cli run`: a number of
// seconds above 0, such as 30, 0.5 or 1e3.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace trelvani {

// The seconds, or nothing with `error` saying what is wrong: NaN, infinity
// spelled out, zero, negative numbers and anything but a number are refused.
// A number too large for a double (1e999) gives infinity: no limit.
std::optional<double> ParseTimeout(std::string_view text, std::string& error);

// When a run that starts at `start` and may last `seconds` must end; the
// clock's last moment (no limit) when that lies beyond what it can hold.
std::chrono::steady_clock::time_point TimeoutDeadline(std::chrono::steady_clock::time_point start, double seconds);

}  // namespace trelvani
