#include "compiler/line_reader.h"

#include "recording/open_file.h"

namespace trelvani {
namespace {

bool ConsumeLineFeed(std::FILE* file) {
  const int c = std::getc(file);
  if (c == '\n') return true;
  if (c != EOF) std::ungetc(c, file);
  return false;
}

}  // namespace

bool ScriptLineReader::OpenScript(const char* path) {
  CloseScript();
  file_ = OpenFile(path, "rb");
  return file_ != nullptr;
}

LineResult ScriptLineReader::ReadScriptLine(char* line) {
  if (file_ == nullptr) return LineResult::End;
  // Up to 127 characters, a CR and the LF that may end them; more is too long.
  constexpr std::size_t kReadLimit = kMaxLineLength + 2;
  char read[kReadLimit];
  std::size_t count = 0;
  bool endedByLineFeed = false;
  while (count < kReadLimit) {
    const int c = std::getc(file_);
    if (c == EOF) break;
    if (c == '\n') {
      endedByLineFeed = true;
      break;
    }
    read[count++] = static_cast<char>(c);
  }
  if (count == kReadLimit && !endedByLineFeed) endedByLineFeed = ConsumeLineFeed(file_);
  if (count == 0 && !endedByLineFeed) return LineResult::End;
  if (endedByLineFeed && count > 0 && read[count - 1] == '\r') --count;
  if (count > kMaxLineLength) return LineResult::TooLong;
  for (std::size_t i = 0; i < count; ++i) line[i] = read[i];
  line[count] = '\0';
  return LineResult::Line;
}

bool ScriptLineReader::ScriptReadFailed() const {
  return file_ != nullptr && std::ferror(file_) != 0;
}

void ScriptLineReader::CloseScript() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace trelvani
