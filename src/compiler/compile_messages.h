// Where the compiler's messages go. The compiler knows nothing of windows or
// consoles: whoever compiles decides whether a message becomes a status text,
// a line on stderr or an entry in a test's list.
#pragma once

#include <string_view>

namespace trelvani {

class CompileMessageSink {
 public:
  virtual ~CompileMessageSink() = default;
  // One message, at once, in the order found: the script line it concerns
  // (counted from 0) and its text, "[Parser] …" or "[Generator] …". The text
  // lives only during the call.
  virtual void ReportCompileMessage(int line, std::string_view text) = 0;
};

}  // namespace trelvani
