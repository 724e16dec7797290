#include "compiler/parser.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "compiler/checksums.h"
#include "compiler/line_reader.h"
#include "compiler/tokens.h"
#include "compiler/transfer_statements.h"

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
    {PARSE_ERR_EXPECT_TIME, "EXPECT文のタイマ値が越えている"},
    {PARSE_ERR_CASE_OUTSIDE_BLOCK, "CASE文がEXPECTブロックの外にある"},
    {PARSE_ERR_TIMEOUT_OUTSIDE_BLOCK, "TIMEOUT文がEXPECTブロックの外にある"},
    {PARSE_ERR_BLOCK_NOT_CLOSED, "EXPECTブロックがENDで閉じられていない"},
    {PARSE_ERR_SECOND_TIMEOUT, "EXPECTブロックにTIMEOUT文が２つある"},
    {PARSE_ERR_CASE_AFTER_TIMEOUT, "TIMEOUT文の後にCASE文がある"},
    {PARSE_ERR_EMPTY_PATTERN, "CASE文のパターンが空"},
    {PARSE_ERR_BAD_WILDCARD, "CASE文のワイルドカードは??だけ"},
    {PARSE_ERR_TOO_MANY_CASES, "CASE文の数が越えている"},
    {PARSE_ERR_LINE_BEFORE_CASE, "EXPECT文の次がCASE文でもTIMEOUT文でもない"},
    {PARSE_ERR_CHECKSUM_NAME, "知らないチェックサム: "},
    {PARSE_ERR_FILE_NAME_MISSING, "ファイル名がない"},
    {PARSE_ERR_NAME_NOT_CLOSED, "ファイル名の\"が閉じていない"},
    {PARSE_ERR_TRANSFER_OPTION, "知らないオプション: "},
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
    {"EXPECT", &ScriptCompiler::ParseExpect},   {"CASE", &ScriptCompiler::ParseCase},
    {"TIMEOUT", &ScriptCompiler::ParseTimeout}, {"SEND", &ScriptCompiler::ParseSend},
    {"XMODEM", &ScriptCompiler::ParseXmodem},   {"YMODEM", &ScriptCompiler::ParseYmodem},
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

void ScriptCompiler::ReportMessage(int line, std::string_view source, std::string_view message) {
  std::string text(source);
  text += message;
  messages_.ReportCompileMessage(line, text);
}

ParseResult ScriptCompiler::ReportParserError(ParseResult code) {
  ReportParserErrorAt(currentLineNumber_, code);
  return code;
}

void ScriptCompiler::ReportParserErrorAt(int line, ParseResult code, std::string_view detail) {
  ReportMessage(line, "[Parser] ", std::string(ParserMessage(code)) + std::string(detail));
}

void ScriptCompiler::ReportGeneratorError(GeneratorCode code) {
  ReportMessage(currentLineNumber_, "[Generator] ", GeneratorMessage(code));
}

ParseResult ScriptCompiler::CompileScriptFile(const char* path) {
  ScriptLineReader reader;
  if (!reader.OpenScript(path)) return ReportParserError(PARSE_ERR_FILE_OPEN);
  return CompileLines(reader, path);
}

ParseResult ScriptCompiler::CompileScriptText(std::string_view text) {
  ScriptLineReader reader;
  reader.OpenText(text);
  return CompileLines(reader, {});
}

ParseResult ScriptCompiler::CompileLines(ScriptLineReader& reader, std::string scriptPath) {
  try {
    generator_.ResetGenerator(std::move(scriptPath));
    open_.clear();
    currentLineNumber_ = 0;
    char line[kLineBufferSize];
    for (;;) {
      const LineResult result = reader.ReadScriptLine(line);
      if (result == LineResult::TooLong) return ReportParserError(PARSE_ERR_LINE_TOO_LONG);
      if (result == LineResult::End) break;
      ParseLine(line);
      ++currentLineNumber_;
    }
    CloseOpenConstructs();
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
  if (InnermostBlock() != nullptr && !InnermostBlock()->hasEntry) {
    ReportParserError(PARSE_ERR_LINE_BEFORE_CASE);
    return;
  }
  const char* text = nullptr;
  std::size_t length = 0;
  ReadTextAfterSlash(line, pos, text, length);
  generator_.EmitData(AsBytes(text), length);
}

void ScriptCompiler::ParseDataHex(const char* line, std::size_t pos) {
  if (InnermostBlock() != nullptr && !InnermostBlock()->hasEntry) {
    ReportParserError(PARSE_ERR_LINE_BEFORE_CASE);
    return;
  }
  // A checksum field gives at most 4 bytes for its 6 or more characters, so
  // a line of 127 characters gives fewer than 2 * kHexBytesCapacity bytes, and
  // each run read after them still finds room for kHexBytesCapacity.
  std::uint8_t bytes[3 * kHexBytesCapacity];
  const std::size_t count = ReadSendBytes(line, pos, bytes);
  generator_.EmitData(bytes, count);
}

// Runs of hex bytes between checksum fields; a field covers every byte
// before it on the line, those of earlier fields too.
std::size_t ScriptCompiler::ReadSendBytes(const char* line, std::size_t pos, std::uint8_t* bytes) {
  std::size_t count = 0;
  for (;;) {
    const HexBytesResult run = ReadHexBytes(line, pos, bytes + count);
    count += run.count;
    if (!run.bad) return count;
    if (line[run.pos - 1] != '{') {
      ReportParserError(PARSE_ERR_HEX_TOKEN);
      return count;
    }
    const char* name = line + run.pos;
    const char* close = std::strchr(name, '}');
    const std::string_view field(name, close == nullptr ? std::strlen(name) : static_cast<std::size_t>(close - name));
    const std::size_t given = close == nullptr ? 0 : ChecksumFieldBytes(field, std::span(bytes, count), bytes + count);
    if (given == 0) {
      ReportParserErrorAt(currentLineNumber_, PARSE_ERR_CHECKSUM_NAME,
                          "{" + std::string(field) + (close == nullptr ? "" : "}"));
      return count;
    }
    count += given;
    pos = run.pos + field.size() + 1;
  }
}

bool ScriptCompiler::MayPrecedeFirstCase(const char* keyword) {
  for (const char* word : {"CASE", "TIMEOUT", "END", "NOP", "f"}) {
    if (KeywordEquals(keyword, word)) return true;
  }
  return false;
}

void ScriptCompiler::ParseStatement(const char* line, std::size_t pos) {
  char keyword[kTokenBufferSize];
  pos = ReadWordToken(line, pos, keyword);
  if (InnermostBlock() != nullptr && !InnermostBlock()->hasEntry && !MayPrecedeFirstCase(keyword)) {
    ReportParserError(PARSE_ERR_LINE_BEFORE_CASE);
    return;
  }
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
  open_.push_back(OpenConstruct{});  // also when the count is refused: its END is still the loop's
  std::uint32_t count = 0;
  if (ReadCount(line, pos, PARSE_ERR_LOOP_COUNT, count)) generator_.EmitLoop(count);
}

void ScriptCompiler::ParseEnd(const char*, std::size_t) {
  if (open_.empty() || !open_.back().isBlock) {
    if (!open_.empty()) open_.pop_back();
    generator_.EmitEnd();
    return;
  }
  const OpenConstruct block = open_.back();
  open_.pop_back();
  if (block.emitted)
    generator_.LinkBlockInstruction(block.lastLink, generator_.EmitEndExpect(block.line, block.expectSlot));
}

void ScriptCompiler::ParseProcess(const char*, std::size_t) {
  CloseOpenConstructs();
  generator_.EmitProcess();
}

ScriptCompiler::OpenConstruct* ScriptCompiler::InnermostBlock() {
  return !open_.empty() && open_.back().isBlock ? &open_.back() : nullptr;
}

void ScriptCompiler::LinkEntry(OpenConstruct& block, std::size_t slot) {
  generator_.LinkBlockInstruction(block.lastLink, slot);
  block.lastLink = slot;
}

void ScriptCompiler::CloseOpenConstructs() {
  while (!open_.empty()) {
    if (open_.back().isBlock) {
      ReportParserErrorAt(open_.back().line, PARSE_ERR_BLOCK_NOT_CLOSED);
      ParseEnd(nullptr, 0);
    } else {
      open_.pop_back();
    }
  }
}

void ScriptCompiler::ParseExpect(const char* line, std::size_t pos) {
  OpenConstruct block;
  block.isBlock = true;
  block.line = currentLineNumber_;
  std::int32_t milliseconds = 0;
  // A refused limit still opens the block, so that its CASEs and END are
  // not taken for strays; the block then compiles to nothing but its lines.
  if (ReadMilliseconds(line, pos, PARSE_ERR_EXPECT_TIME, milliseconds)) {
    block.emitted = true;
    block.expectSlot = generator_.EmitExpect(milliseconds);
    block.lastLink = block.expectSlot;
  }
  open_.push_back(block);
}

ScriptCompiler::OpenConstruct* ScriptCompiler::EnterBlockEntry(ParseResult outsideError,
                                                               ParseResult afterTimeoutError) {
  OpenConstruct* block = InnermostBlock();
  if (block == nullptr) {
    ReportParserError(outsideError);
    return nullptr;
  }
  block->hasEntry = true;
  if (block->hasTimeout) {
    ReportParserError(afterTimeoutError);
    return nullptr;
  }
  return block;
}

void ScriptCompiler::ParseCase(const char* line, std::size_t pos) {
  OpenConstruct* block = EnterBlockEntry(PARSE_ERR_CASE_OUTSIDE_BLOCK, PARSE_ERR_CASE_AFTER_TIMEOUT);
  if (block == nullptr) return;
  if (block->caseCount >= kMaxExpectCases) {
    ReportParserError(PARSE_ERR_TOO_MANY_CASES);
    return;
  }
  std::uint8_t pattern[kTokenBufferSize];
  std::uint8_t wildcards[WildcardBytesFor(kTokenBufferSize)] = {};
  std::size_t count = 0;
  char token[kTokenBufferSize];
  pos = ReadWordToken(line, pos, token);
  if (std::strcmp(token, "/") == 0) {
    const char* text = nullptr;
    ReadTextAfterSlash(line, pos, text, count);
    std::memcpy(pattern, text, count);
  } else if (std::strcmp(token, ":") == 0) {
    if (!ReadPattern(line, pos, pattern, wildcards, count)) return;
  } else if (!IsEndOfStatement(token)) {
    ReportParserError(PARSE_ERR_UNRECOGNISED);
    return;
  }
  if (count == 0) {
    ReportParserError(PARSE_ERR_EMPTY_PATTERN);
    return;
  }
  ++block->caseCount;
  if (block->emitted) LinkEntry(*block, generator_.EmitCase(pattern, wildcards, count));
}

// A ? must be one half of a ?? token that stands for one byte.
bool ScriptCompiler::ReadPattern(const char* line, std::size_t pos, std::uint8_t* bytes, std::uint8_t* wildcards,
                                 std::size_t& count) {
  char token[kTokenBufferSize];
  count = 0;
  while (line[pos] != '\0') {
    pos = ReadHexToken(line, pos, token);
    if (std::strcmp(token, "?") == 0) {
      if (line[pos] != '?') {
        ReportParserError(PARSE_ERR_BAD_WILDCARD);
        return false;
      }
      ++pos;
      wildcards[count / 8] |= static_cast<std::uint8_t>(1u << (count % 8));
      bytes[count++] = 0;
    } else if (IsHexDigit(token[0])) {
      bytes[count++] = static_cast<std::uint8_t>(HexToInt(token));
    } else if (IsEndOfStatement(token)) {
      break;
    } else {
      ReportParserError(PARSE_ERR_HEX_TOKEN);
      return false;
    }
  }
  return true;
}

void ScriptCompiler::ParseTimeout(const char*, std::size_t) {
  OpenConstruct* block = EnterBlockEntry(PARSE_ERR_TIMEOUT_OUTSIDE_BLOCK, PARSE_ERR_SECOND_TIMEOUT);
  if (block == nullptr) return;
  block->hasTimeout = true;
  if (block->emitted) LinkEntry(*block, generator_.EmitTimeout());
}

// The name is taken as written: it is looked for relative to the script's
// folder when the step runs, not now.
void ScriptCompiler::ParseTransfer(const char* keyword, const char* line, std::size_t pos) {
  char word[kTokenBufferSize];
  pos = ReadWordToken(line, pos, word);
  const auto forms = [&](const char* option) {
    return std::find_if(std::begin(kTransferStatements), std::end(kTransferStatements),
                        [&](const TransferStatement& form) {
                          return KeywordEquals(keyword, form.keyword) && KeywordEquals(word, form.direction) &&
                                 KeywordEquals(option, form.option);
                        });
  };
  const TransferStatement* form = forms("");
  if (form == std::end(kTransferStatements)) {
    ReportParserError(PARSE_ERR_UNRECOGNISED);
    return;
  }
  std::string name;
  if (!ReadFileName(line, pos, name)) return;
  if (name.empty() && form->needsName) {
    ReportParserError(PARSE_ERR_FILE_NAME_MISSING);
    return;
  }
  char option[kTokenBufferSize];
  pos = ReadWordToken(line, pos, option);
  if (!IsEndOfStatement(option)) {
    const TransferStatement* withOption = forms(option);
    char after[kTokenBufferSize];
    ReadWordToken(line, pos, after);
    if (withOption == std::end(kTransferStatements) || !IsEndOfStatement(after)) {
      ReportParserErrorAt(currentLineNumber_, PARSE_ERR_TRANSFER_OPTION,
                          withOption == std::end(kTransferStatements) ? option : after);
      return;
    }
    form = withOption;
  }
  generator_.EmitTransfer(form->opcode, AsBytes(name.data()), name.size());
}

bool ScriptCompiler::ReadFileName(const char* line, std::size_t& pos, std::string& name) {
  while (IsBlank(line[pos])) ++pos;
  if (line[pos] == ';') return true;
  if (line[pos] == '"') {
    const char* close = std::strchr(line + pos + 1, '"');
    if (close == nullptr) {
      ReportParserError(PARSE_ERR_NAME_NOT_CLOSED);
      return false;
    }
    name.assign(line + pos + 1, close);
    pos = static_cast<std::size_t>(close - line) + 1;
    return true;
  }
  const std::size_t start = pos;
  while (line[pos] != '\0' && !IsBlank(line[pos])) ++pos;
  name.assign(line + start, pos - start);
  return true;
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
  std::int32_t milliseconds = 0;
  if (ReadMilliseconds(line, pos, PARSE_ERR_WAIT_TIME, milliseconds)) generator_.EmitWaitTime(milliseconds);
}

bool ScriptCompiler::ReadMilliseconds(const char* line, std::size_t pos, ParseResult errorCode,
                                      std::int32_t& milliseconds) {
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
    ReportParserError(errorCode);
    return false;
  }
  milliseconds = static_cast<std::int32_t>(value) * scale;
  return true;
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
