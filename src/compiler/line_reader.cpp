#include "compiler/line_reader.h"

#include <filesystem>
#include <system_error>

#include "platform/open_file.h"

namespace trelvani {

bool ScriptLineReader::OpenScript(const char* path) {
  CloseScript();
  // The name is UTF-8 on every platform, as OpenFile takes it.
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(reinterpret_cast<const char8_t*>(path)), error)) {
    return false;
  }
  file_ = OpenFile(path, "rb");
  return file_ != nullptr;
}

void ScriptLineReader::OpenText(std::string_view text) {
  CloseScript();
  next_ = text.data();
  end_ = text.data() + text.size();
}

bool ScriptLineReader::Refill() {
  if (file_ == nullptr) return false;
  const std::size_t count = std::fread(block_.data(), 1, block_.size(), file_);
  next_ = block_.data();
  end_ = block_.data() + count;
  return count > 0;
}

int ScriptLineReader::NextByte() {
  if (next_ == end_ && !Refill()) return -1;
  return static_cast<unsigned char>(*next_++);
}

bool ScriptLineReader::ConsumeLineFeed() {
  if (next_ == end_ && !Refill()) return false;
  if (*next_ != '\n') return false;
  ++next_;
  return true;
}

LineResult ScriptLineReader::ReadScriptLine(char* line) {
  // Up to 127 characters, a CR and the LF that may end them; more is too long.
  constexpr std::size_t kReadLimit = kMaxLineLength + 2;
  char read[kReadLimit];
  std::size_t count = 0;
  bool endedByLineFeed = false;
  while (count < kReadLimit) {
    const int c = NextByte();
    if (c < 0) break;
    if (c == '\n') {
      endedByLineFeed = true;
      break;
    }
    read[count++] = static_cast<char>(c);
  }
  if (count == kReadLimit && !endedByLineFeed) endedByLineFeed = ConsumeLineFeed();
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
  next_ = nullptr;
  end_ = nullptr;
}

}  // namespace trelvani
