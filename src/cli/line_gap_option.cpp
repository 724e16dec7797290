/*
 * Accepts plain digits only and builds the number one digit at a time; leading zeros change
 * nothing, so 0100 gives 100.
 */
#include "cli/line_gap_option.h"

#include <algorithm>
#include <cctype>

namespace trelvani {

std::optional<std::uint32_t> ParseLineGap(std::string_view text, std::string& error) {
  // The empty text needs its own test because all_of holds for an empty range. The cast keeps
  // negative char values out of isdigit, which is undefined for them.
  const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (!digits) {
    error = "give a whole number of milliseconds, e.g. 100 or 250";
    return std::nullopt;
  }
  std::uint64_t milliseconds = 0;
  for (const char digit : text) {
    milliseconds = milliseconds * 10 + static_cast<std::uint64_t>(digit - '0');
    // Stopping here keeps the sum from overflowing, however many digits follow.
    if (milliseconds > kLongestLineGapMs) {
      error = "the gap must be at most " + std::to_string(kLongestLineGapMs) + " ms (a day)";
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(milliseconds);
}

}  // namespace trelvani
