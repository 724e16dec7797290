// The reasons the core gives in English (a port's state, a refusal), as the
// window shows them: in Japanese, like the rest of the window. The core's
// texts stay as they are for the command line; the window puts its own words
// for the ones it knows in their place, and leaves the rest as they came.
//
// Threads: any.
#pragma once

#include <string>
#include <string_view>

namespace trelvani {

// `text` with every English reason this program's core gives put into Japanese.
std::string InWindowLanguage(std::string_view text);

}  // namespace trelvani
