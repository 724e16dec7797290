// Reads a script line by line with the 127-character limit, from a file or
// from text held in memory, with the same rules for both. A line ends at LF
// or at CR LF, so a script saved on Windows gives exactly the lines it gives
// with LF ends; a CR anywhere else is an ordinary character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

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

  // Opens the file for reading; false when it cannot be opened or is not a
  // regular file: a folder has no lines, and opening a FIFO or a device could
  // wait for ever.
  bool OpenScript(const char* path);
  // Reads the lines of `text`, which must stay as it is while they are read.
  void OpenText(std::string_view text);
  // Reads the next line into `line` (kLineBufferSize bytes) without its line
  // end. TooLong: the line has more than 127 characters (nothing after it is
  // read). End: no further line, at the end of the script or on a read error.
  LineResult ReadScriptLine(char* line);
  // True when the file reported a read error; asked after End.
  bool ScriptReadFailed() const;
  void CloseScript();

 private:
  // The next byte, or -1 at the end.
  int NextByte();
  // Takes the LF that follows, if one does.
  bool ConsumeLineFeed();
  // Reads the next block of the file into the window; false at its end.
  bool Refill();

  std::FILE* file_ = nullptr;
  std::array<char, 4096> block_{};
  // The bytes not yet read: of the text, or of the file's last block.
  const char* next_ = nullptr;
  const char* end_ = nullptr;
};

}  // namespace trelvani
