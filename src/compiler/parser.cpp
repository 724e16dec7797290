#include "compiler/parser.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "compiler/line_reader.h"
#include "compiler/tokens.h"

namespace trelvani {
namespace {

constexpr std::uint32_t kMaxCount = 60000;
constexpr std::size_t kMaxCountDigits = 5;
constexpr std::uint32_t kMaxMinutes = 999;
constexpr std::int32_t kMillisecondsPerSecond = 1000;
constexpr std::int32_t kMillisecondsPerMinute = 60000;
constexpr std::size_t kMaxExtensionLength = 3;
constexpr std::uint32_t kDefaultBreakMilliseconds = 250;

struct ParserEntry {
  ParseResult code;
  const char* message;
};

constexpr ParserEntry kParserMessages[] = {
    {PARSE_OK, "正常"},
    {PARSE_ERR_FILE_OPEN, "ファイルオープンでエラー"},
    {PARSE_ERR_FILE_READ, "ファイル読み込みでエラー"},
    {PARSE_ERR_LINE_TOO_LONG, "１行の長さが長すぎる"},
    {PARSE_ERR_HEX_TOKEN, "ヘキサトークン解析でエラー"},
    {PARSE_ERR_LOOP_COUNT, "LOOP文のカウント値が越えている"},
    {PARSE_ERR_WAIT_TIME, "WAIT TIME文のタイマ値が越えている"},
    {PARSE_ERR_WAIT_BYTE, "WAIT BYTE文のカウント値が越えている"},
    {PARSE_ERR_UNRECOGNISED, "知らない記述に遭遇した"},
    {PARSE_ERR_OMIT_COUNT, "f:OMIT文のデータの数が越えている"},
    {PARSE_ERR_LFEXT_LENGTH, "拡張子の文字数が越えている"},
    {PARSE_ERR_LFEXT_CHAR, "拡張子に使えない文字が含まれている"},
    {PARSE_ERR_EXIT_STATUS, "EXIT文の終了コードが0から255ではない"},
    {PARSE_ERR_BREAK_LENGTH, "BREAK文の長さが1から60000MSではない"},
};

struct SignalKind {
  const char* word;
  std::uint8_t mask;
  std::uint8_t level;
};

constexpr SignalKind kSignalKinds[] = {
    {"CTSON", SIG_CTS, kWaitForOn},   {"CTSOFF", SIG_CTS, kWaitForOff}, {"EX1ON", SIG_EX1, kWaitForOn},
    {"EX1OFF", SIG_EX1, kWaitForOff}, {"EX2ON", SIG_EX2, kWaitForOn},   {"EX2OFF", SIG_EX2, kWaitForOff},
    {"EX3ON", SIG_EX3, kWaitForOn},   {"EX3OFF", SIG_EX3, kWaitForOff}, {"EX4ON", SIG_EX4, kWaitForOn},
    {"EX4OFF", SIG_EX4, kWaitForOff}, {"DSRON", SIG_DSR, kWaitForOn},   {"DSROFF", SIG_DSR, kWaitForOff},
    {"DCDON", SIG_DCD, kWaitForOn},   {"DCDOFF", SIG_DCD, kWaitForOff}, {"RION", SIG_RI, kWaitForOn},
    {"RIOFF", SIG_RI, kWaitForOff},
};

bool IsExtensionChar(char c) {
  if (c >= '0' && c <= '9') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '#' && c <= ')') return true;
  if (c >= '^' && c <= '`') return true;
  return std::strchr("!-@{}~", c) != nullptr && c != '\0';
}

const std::uint8_t* AsBytes(const char* text) {
  return reinterpret_cast<const std::uint8_t*>(text);
}

bool StartsWithDigit(const char* token) {
  return *token >= '0' && *token <= '9';
}

// Looks no further than limit + 1 characters, so a text of any length is
// measured in constant time.
bool IsLongerThan(const char* text, std::size_t limit) {
  for (std::size_t i = 0; i <= limit; ++i) {
    if (text[i] == '\0') return false;
  }
  return true;
}

// RTS and DTR: every word but OFF, and no word at all, switch the line on.
bool ReadSwitch(const char* line, std::size_t pos) {
  char token[kTokenBufferSize];
  ReadWordToken(line, pos, token);
  return !KeywordEquals(token, "OFF");
}

bool IsEndOfStatement(const char* token) {
  return token[0] == '\0' || std::strcmp(token, ";") == 0;
}

}  // namespace

std::string_view ParserMessage(ParseResult code) {
  for (const ParserEntry& entry : kParserMessages) {
    if (entry.code == code) return entry.message;
  }
  return "";
}

bool IsValidExtension(char* text, std::size_t length) {
  ToUpperInPlace(text, length);
  for (std::size_t i = 0; i < length; ++i) {
    if (!IsExtensionChar(text[i])) return false;
  }
  return true;
}

const ScriptCompiler::Keyword ScriptCompiler::kStatements[] = {
    {"LOG", &ScriptCompiler::ParseLog},         {"LOOP", &ScriptCompiler::ParseLoop},
    {"END", &ScriptCompiler::ParseEnd},         {"WAIT", &ScriptCompiler::ParseWait},
    {"PROCESS", &ScriptCompiler::ParseProcess}, {"NOP", &ScriptCompiler::ParseNop},
    {"RTS", &ScriptCompiler::ParseRts},         {"FCHANGE", &ScriptCompiler::ParseFchange},
    {"EXIT", &ScriptCompiler::ParseExit},       {"DTR", &ScriptCompiler::ParseDtr},
    {"BREAK", &ScriptCompiler::ParseBreak},     {"f", &ScriptCompiler::ParseSetting},
};

const ScriptCompiler::Keyword ScriptCompiler::kSettings[] = {
    {"ENCODE", &ScriptCompiler::ParseEncode}, {"STOPBITS", &ScriptCompiler::ParseStopBits},
    {"EX1", &ScriptCompiler::ParseEx1},       {"EX2", &ScriptCompiler::ParseEx2},
    {"EX3", &ScriptCompiler::ParseEx3},       {"EX4", &ScriptCompiler::ParseEx4},
    {"OMIT", &ScriptCompiler::ParseOmit},     {"LFEXT", &ScriptCompiler::ParseLogExtension},
};

const ScriptCompiler::Keyword ScriptCompiler::kWaitKinds[] = {
    {"TIME", &ScriptCompiler::ParseWaitTime},
    {"DATA", &ScriptCompiler::ParseWaitData},
    {"BYTE", &ScriptCompiler::ParseWaitByte},
};

bool ScriptCompiler::Dispatch(const Keyword* table, std::size_t size, const char* word, ScriptCompiler& self,
                              const char* line, std::size_t pos) {
  for (std::size_t i = 0; i < size; ++i) {
    if (KeywordEquals(word, table[i].word)) {
      (self.*table[i].handler)(line, pos);
      return true;
    }
  }
  return false;
}

void ScriptCompiler::ReportMessage(std::string_view source, std::string_view message) {
  std::string text(source);
  text += message;
  messages_.ReportCompileMessage(currentLineNumber_, text);
}

ParseResult ScriptCompiler::ReportParserError(ParseResult code) {
  ReportMessage("[Parser] ", ParserMessage(code));
  return code;
}

void ScriptCompiler::ReportGeneratorError(GeneratorCode code) {
  ReportMessage("[Generator] ", GeneratorMessage(code));
}

ParseResult ScriptCompiler::CompileScriptFile(const char* path) {
  ScriptLineReader reader;
  if (!reader.OpenScript(path)) return ReportParserError(PARSE_ERR_FILE_OPEN);
  return CompileLines(reader);
}

ParseResult ScriptCompiler::CompileScriptText(std::string_view text) {
  ScriptLineReader reader;
  reader.OpenText(text);
  return CompileLines(reader);
}

ParseResult ScriptCompiler::CompileLines(ScriptLineReader& reader) {
  try {
    generator_.ResetGenerator();
    currentLineNumber_ = 0;
    char line[kLineBufferSize];
    for (;;) {
      const LineResult result = reader.ReadScriptLine(line);
      if (result == LineResult::TooLong) return ReportParserError(PARSE_ERR_LINE_TOO_LONG);
      if (result == LineResult::End) break;
      ParseLine(line);
      ++currentLineNumber_;
    }
    if (reader.ScriptReadFailed()) ReportParserError(PARSE_ERR_FILE_READ);
  } catch (const GeneratorError& error) {
    ReportGeneratorError(error.code);
  }
  return PARSE_OK;
}

ParseResult ScriptCompiler::ParseLine(const char* line) {
  // The statements copy parts of a line into buffers sized for the reader's
  // limit; a line that did not come through the reader is held to it here.
  if (IsLongerThan(line, kMaxLineLength)) return ReportParserError(PARSE_ERR_LINE_TOO_LONG);
  char token[kTokenBufferSize];
  const std::size_t pos = ReadWordToken(line, 0, token);
  if (token[0] == '\0' || std::strcmp(token, ";") == 0) return PARSE_OK;
  if (std::strcmp(token, "/") == 0) {
    ParseDataText(line, pos);
  } else if (std::strcmp(token, ":") == 0) {
    ParseDataHex(line, pos);
  } else if (std::strcmp(token, "#") == 0) {
    ParseStatement(line, pos);
  } else {
    ReportParserError(PARSE_ERR_UNRECOGNISED);
  }
  return PARSE_OK;
}

void ScriptCompiler::ParseDataText(const char* line, std::size_t pos) {
  const char* text = nullptr;
  std::size_t length = 0;
  ReadTextAfterSlash(line, pos, text, length);
  generator_.EmitData(AsBytes(text), length);
}

void ScriptCompiler::ParseDataHex(const char* line, std::size_t pos) {
  std::uint8_t bytes[kHexBytesCapacity];
  const std::size_t count = ReadHexBytesReportingBadToken(line, pos, bytes);
  generator_.EmitData(bytes, count);
}

void ScriptCompiler::ParseStatement(const char* line, std::size_t pos) {
  char keyword[kTokenBufferSize];
  pos = ReadWordToken(line, pos, keyword);
  if (!Dispatch(kStatements, std::size(kStatements), keyword, *this, line, pos)) {
    ReportParserError(PARSE_ERR_UNRECOGNISED);
  }
}

void ScriptCompiler::ParseLog(const char* line, std::size_t pos) {
  const char* text = nullptr;
  std::size_t length = 0;
  ReadRestOfLine(line, pos, text, length);
  generator_.EmitLog(AsBytes(text), length);
}

bool ScriptCompiler::ReadCount(const char* line, std::size_t pos, ParseResult errorCode, std::uint32_t& count) {
  char token[kTokenBufferSize];
  ReadWordToken(line, pos, token);
  count = 0;
  if (!StartsWithDigit(token)) return true;
  if (std::strlen(token) > kMaxCountDigits) {
    ReportParserError(errorCode);
    return false;
  }
  count = DecimalToInt(token);
  if (count > kMaxCount) {
    ReportParserError(errorCode);
    return false;
  }
  return true;
}

void ScriptCompiler::ParseLoop(const char* line, std::size_t pos) {
  std::uint32_t count = 0;
  if (ReadCount(line, pos, PARSE_ERR_LOOP_COUNT, count)) generator_.EmitLoop(count);
}

void ScriptCompiler::ParseEnd(const char*, std::size_t) {
  generator_.EmitEnd();
}

void ScriptCompiler::ParseProcess(const char*, std::size_t) {
  generator_.EmitProcess();
}

void ScriptCompiler::ParseNop(const char*, std::size_t) {
  generator_.EmitNop();
}

void ScriptCompiler::ParseFchange(const char*, std::size_t) {
  generator_.EmitFchange();
}

void ScriptCompiler::ParseExit(const char* line, std::size_t pos) {
  constexpr std::uint32_t kMaxExitStatus = 255;
  constexpr std::size_t kMaxExitDigits = 3;
  char digits[kTokenBufferSize];
  ReadWordToken(line, pos, digits);
  const std::size_t length = std::strlen(digits);
  const bool valid = length > 0 && length <= kMaxExitDigits &&
                     std::all_of(digits, digits + length, [](char c) { return c >= '0' && c <= '9'; }) &&
                     DecimalToInt(digits) <= kMaxExitStatus;
  if (!valid) {
    ReportParserError(PARSE_ERR_EXIT_STATUS);
    return;
  }
  generator_.EmitExit(static_cast<std::uint8_t>(DecimalToInt(digits)));
}

void ScriptCompiler::ParseRts(const char* line, std::size_t pos) {
  generator_.EmitRts(ReadSwitch(line, pos));
}

void ScriptCompiler::ParseDtr(const char* line, std::size_t pos) {
  generator_.EmitDtr(ReadSwitch(line, pos));
}

// "#BREAK" alone holds the break for 250 ms; a length needs its unit, MS,
// so that a bare number is never taken for seconds as WAIT TIME would.
void ScriptCompiler::ParseBreak(const char* line, std::size_t pos) {
  char digits[kTokenBufferSize];
  char unit[kTokenBufferSize];
  pos = ReadDigitToken(line, pos, digits);
  ReadWordToken(line, pos, unit);
  if (digits[0] == '\0' && IsEndOfStatement(unit)) {
    generator_.EmitBreak(kDefaultBreakMilliseconds);
    return;
  }
  const std::uint32_t milliseconds = DecimalToInt(digits);
  if (digits[0] == '\0' || !KeywordEquals(unit, "MS") || milliseconds < 1 || milliseconds > kMaxCount) {
    ReportParserError(PARSE_ERR_BREAK_LENGTH);
    return;
  }
  generator_.EmitBreak(milliseconds);
}

void ScriptCompiler::ParseWait(const char* line, std::size_t pos) {
  char kind[kTokenBufferSize];
  pos = ReadWordToken(line, pos, kind);
  if (Dispatch(kWaitKinds, std::size(kWaitKinds), kind, *this, line, pos)) return;
  for (const SignalKind& signal : kSignalKinds) {
    if (KeywordEquals(kind, signal.word)) {
      generator_.EmitWaitSignal(signal.mask, signal.level);
      return;
    }
  }
  ReportParserError(PARSE_ERR_UNRECOGNISED);
}

void ScriptCompiler::ParseWaitTime(const char* line, std::size_t pos) {
  char digits[kTokenBufferSize];
  char unit[kTokenBufferSize];
  pos = ReadDigitToken(line, pos, digits);
  ReadWordToken(line, pos, unit);
  const std::uint32_t value = digits[0] == '\0' ? 1 : DecimalToInt(digits);
  std::uint32_t bound = kMaxCount;
  std::int32_t scale = kMillisecondsPerSecond;
  if (KeywordEquals(unit, "MS")) {
    scale = 1;
  } else if (KeywordEquals(unit, "M")) {
    bound = kMaxMinutes;
    scale = kMillisecondsPerMinute;
  }
  if (value > bound) {
    ReportParserError(PARSE_ERR_WAIT_TIME);
    return;
  }
  generator_.EmitWaitTime(static_cast<std::int32_t>(value) * scale);
}

void ScriptCompiler::ParseWaitData(const char* line, std::size_t pos) {
  char token[kTokenBufferSize];
  pos = ReadWordToken(line, pos, token);
  if (std::strcmp(token, "/") == 0) {
    const char* text = nullptr;
    std::size_t length = 0;
    ReadTextAfterSlash(line, pos, text, length);
    generator_.EmitWaitData(AsBytes(text), length);
  } else if (std::strcmp(token, ":") == 0) {
    std::uint8_t bytes[kHexBytesCapacity];
    const std::size_t count = ReadHexBytesReportingBadToken(line, pos, bytes);
    generator_.EmitWaitData(bytes, count);
  }
}

void ScriptCompiler::ParseWaitByte(const char* line, std::size_t pos) {
  std::uint32_t count = 0;
  if (ReadCount(line, pos, PARSE_ERR_WAIT_BYTE, count)) generator_.EmitWaitByte(count);
}

void ScriptCompiler::ParseSetting(const char* line, std::size_t pos) {
  char token[kTokenBufferSize];
  pos = ReadWordToken(line, pos, token);
  if (std::strcmp(token, ":") != 0) return;
  pos = ReadWordToken(line, pos, token);
  Dispatch(kSettings, std::size(kSettings), token, *this, line, pos);
}

std::size_t ScriptCompiler::ReadHexBytesReportingBadToken(const char* line, std::size_t pos, std::uint8_t* bytes) {
  const HexBytesResult result = ReadHexBytes(line, pos, bytes);
  if (result.bad) ReportParserError(PARSE_ERR_HEX_TOKEN);
  return result.count;
}

std::size_t ScriptCompiler::ReadSettingBytes(const char* line, std::size_t pos, std::uint8_t* bytes) {
  char token[kTokenBufferSize];
  pos = ReadWordToken(line, pos, token);
  if (std::strcmp(token, ":") == 0) return ReadHexBytesReportingBadToken(line, pos, bytes);
  const char* text = token;
  std::size_t length = std::strlen(token);
  if (std::strcmp(token, "/") == 0) ReadTextAfterSlash(line, pos, text, length);
  std::memcpy(bytes, text, length);
  return length;
}

void ScriptCompiler::ParseEncode(const char* line, std::size_t pos) {
  std::uint8_t bytes[kTokenBufferSize];
  if (ReadSettingBytes(line, pos, bytes) > 0) registers_.SetRegisterWord(REG_ENCODE, 0x8000u | bytes[0]);
}

void ScriptCompiler::ParseStopBits(const char* line, std::size_t pos) {
  char token[kTokenBufferSize];
  ReadWordToken(line, pos, token);
  registers_.SetRegisterWord(REG_STOPBITS, DecimalToInt(token) & 0xFFFFu);
}

void ScriptCompiler::ParseExInput(int n, const char* line, std::size_t pos) {
  char token[kTokenBufferSize];
  ReadWordToken(line, pos, token);
  if (KeywordEquals(token, "IN")) registers_.SetExInput(n, 1);
}

void ScriptCompiler::ParseOmit(const char* line, std::size_t pos) {
  std::uint8_t bytes[kTokenBufferSize];
  const std::size_t count = ReadSettingBytes(line, pos, bytes);
  if (count == 0) return;
  const std::uint32_t omitted = registers_.Word(REG_OMIT_COUNT);
  if (omitted + count > kMaxOmittedBytes) {
    ReportParserError(PARSE_ERR_OMIT_COUNT);
    return;
  }
  registers_.CopyRegisterBytes(REG_OMIT_DATA, bytes, omitted, count);
  registers_.SetRegisterWord(REG_OMIT_COUNT, static_cast<std::uint32_t>(omitted + count));
}

void ScriptCompiler::ParseLogExtension(const char* line, std::size_t pos) {
  const char* text = nullptr;
  std::size_t length = 0;
  ReadRestOfLine(line, pos, text, length);
  if (length > kMaxExtensionLength) {
    ReportParserError(PARSE_ERR_LFEXT_LENGTH);
    return;
  }
  char extension[kMaxExtensionLength + 1] = {};
  std::memcpy(extension, text, length);
  if (!IsValidExtension(extension, length)) {
    ReportParserError(PARSE_ERR_LFEXT_CHAR);
    return;
  }
  registers_.SetRegisterText(REG_LFEXT, extension, length + 1);
}

}  // namespace trelvani
