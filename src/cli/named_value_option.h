// An option of trelvani-cli that takes one of a few names, in any letter
// case, and stores the value the name stands for.
#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace trelvani {

// An option whose value is one of the names in `values`, in any letter case,
// stored in `target` as the value named. CLI11's own transformers would also
// take the numbers the names stand for, which are the program's and not the
// user's, and show them in the help.
template <typename Value, typename Target>
CLI::Option* AddNamedValueOption(CLI::App& command, const std::string& name, Target& target,
                                 std::vector<std::pair<std::string, Value>> values, const std::string& help) {
  std::string names;
  for (const auto& value : values) names += (names.empty() ? "" : "|") + value.first;
  const CLI::Validator oneOfTheNames(
      [values = std::move(values), names](std::string& text) -> std::string {
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto named = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == lower; });
        if (named == values.end()) return text + " is not one of " + names;
        // The number, which CLI11 turns into the target's type.
        text = std::to_string(static_cast<int>(named->second));
        return "";
      },
      "");
  return command.add_option(name, target, help)->transform(oneOfTheNames)->type_name(names);
}

}  // namespace trelvani
