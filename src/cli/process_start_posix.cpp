#include "cli/process_start.h"

namespace trelvani {

// The arguments arrive as the user's locale wrote them: UTF-8 on any current system.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace trelvani
