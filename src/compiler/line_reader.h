// Reads a script file line by line with the 127-character limit. A line ends
// at LF or at CR LF, so a script saved on Windows gives exactly the lines it
// gives with LF ends; a CR anywhere else is an ordinary character.
#pragma once

#include <cstddef>
#include <cstdio>

namespace trelvani {

inline constexpr std::size_t kMaxLineLength = 127;
// Room for one line of kMaxLineLength characters and its NUL.
inline constexpr std::size_t kLineBufferSize = kMaxLineLength + 2;

enum class LineResult { Line, TooLong, End };

class ScriptLineReader {
 public:
  ScriptLineReader() = default;
  ScriptLineReader(const ScriptLineReader&) = delete;
  ScriptLineReader& operator=(const ScriptLineReader&) = delete;
  ~ScriptLineReader() { CloseScript(); }

  // Opens the file for reading; false when it cannot be opened.
  bool OpenScript(const char* path);
  // Reads the next line into `line` (kLineBufferSize bytes) without its line
  // end. TooLong: the line has more than 127 characters (nothing after it is
  // read). End: no further line, at the end of the file or on a read error.
  LineResult ReadScriptLine(char* line);
  // True when the stream reported a read error; asked after End.
  bool ScriptReadFailed() const;
  void CloseScript();

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace trelvani
