// The --line-gap value of `trelvani-cli run`: a whole number of milliseconds
// from 0 to a day, such as 100 or 250.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelvani {

inline constexpr std::uint32_t kLongestLineGapMs = 24 * 60 * 60 * 1000;

// The milliseconds, or nothing with `error` saying what is wrong: signs,
// fractions, units, anything but digits and numbers above a day are refused.
std::optional<std::uint32_t> ParseLineGap(std::string_view text, std::string& error);

}  // namespace trelvani
