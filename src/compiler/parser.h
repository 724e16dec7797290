// Compiles a script file into a CompiledProgram and the option registers.
// Every error becomes one message to the sink at once ("[Parser] %s" with the
// line, counted from 0) and compilation goes on with the next line; only a
// line that is too long and a full store end it.
//
// Threads: runs on the user-interface thread. The engine keeps its own copy
// of the program while it runs, so compiling never changes what it executes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile_messages.h"
#include "compiler/generator.h"
#include "compiler/line_reader.h"
#include "compiler/option_registers.h"
#include "compiler/program.h"

namespace trelvani {

// The parser's codes, each with its message (ParserMessage).
enum ParseResult : int {
  PARSE_OK = 0,
  PARSE_ERR_FILE_OPEN = -1,      // the script file cannot be opened
  PARSE_ERR_FILE_READ = -2,      // a read error, reported after the last line
  PARSE_ERR_LINE_TOO_LONG = -3,  // a line of more than 127 characters; ends a compilation
  PARSE_ERR_HEX_TOKEN = -4,      // a byte token that is not hexadecimal; earlier bytes still count
  PARSE_ERR_LOOP_COUNT = -5,     // LOOP count of more than 5 digits or above 60000
  PARSE_ERR_WAIT_TIME = -6,      // WAIT TIME above the bound of its unit
  PARSE_ERR_WAIT_BYTE = -7,      // WAIT BYTE count of more than 5 digits or above 60000
  PARSE_ERR_UNRECOGNISED = -8,   // a line, statement or WAIT kind that is not known
  PARSE_ERR_OMIT_COUNT = -9,     // more than 10 omitted byte values in all
  PARSE_ERR_LFEXT_LENGTH = -10,  // log file extension of more than 3 characters
  PARSE_ERR_LFEXT_CHAR = -11,    // log file extension with a character not allowed
  PARSE_ERR_EXIT_STATUS = -12,   // EXIT without a status from 0 to 255
  PARSE_ERR_BREAK_LENGTH = -13,  // BREAK with a length that is not 1 to 60000 MS
  // The EXPECT block and the checksum fields of hex send lines.
  PARSE_ERR_EXPECT_TIME = -14,            // EXPECT time limit above the bound of its unit (as WAIT TIME)
  PARSE_ERR_CASE_OUTSIDE_BLOCK = -15,     // CASE where the innermost open LOOP or block is no EXPECT block
  PARSE_ERR_TIMEOUT_OUTSIDE_BLOCK = -16,  // TIMEOUT likewise
  PARSE_ERR_BLOCK_NOT_CLOSED = -17,       // an EXPECT without its END before PROCESS or the end of the script
  PARSE_ERR_SECOND_TIMEOUT = -18,         // a second TIMEOUT in one block
  PARSE_ERR_CASE_AFTER_TIMEOUT = -19,     // a CASE after the block's TIMEOUT
  PARSE_ERR_EMPTY_PATTERN = -20,          // CASE without a byte to wait for
  PARSE_ERR_BAD_WILDCARD = -21,           // a ? in a hex CASE that is not one ?? token
  PARSE_ERR_TOO_MANY_CASES = -22,         // more than kMaxExpectCases CASEs in one block
  PARSE_ERR_LINE_BEFORE_CASE = -23,       // a line between EXPECT and its first CASE, TIMEOUT or END
  PARSE_ERR_CHECKSUM_NAME = -24,          // a checksum field with an unknown name; the message names it
  // The file-transfer statements.
  PARSE_ERR_FILE_NAME_MISSING = -25,  // a transfer without the name of its file
  PARSE_ERR_NAME_NOT_CLOSED = -26,    // a name in double quotes without its closing quote
  PARSE_ERR_TRANSFER_OPTION = -27,    // a word after the name that the statement does not take; the message names it
};

// The parser's message for a code, or an empty text.
std::string_view ParserMessage(ParseResult code);

// Upper-cases `text` in place and tells whether every character may stand in
// a log file extension (an empty text is valid).
bool IsValidExtension(char* text, std::size_t length);

class ScriptCompiler {
 public:
  ScriptCompiler(CompiledProgram& program, OptionRegisters& registers, CompileMessageSink& messages)
      : generator_(program), registers_(registers), messages_(messages) {}

  // Compiles the file on top of the registers' current settings. Returns
  // PARSE_ERR_FILE_OPEN when the file cannot be opened or is not a regular
  // file (nothing changes), PARSE_ERR_LINE_TOO_LONG when a line is too long
  // (the lines before it stay compiled), PARSE_OK otherwise, also after a
  // read error or a full store. The file is always closed.
  ParseResult CompileScriptFile(const char* path);
  // Compiles script text held in memory, line by line as a file; returns
  // PARSE_ERR_LINE_TOO_LONG or PARSE_OK as CompileScriptFile.
  ParseResult CompileScriptText(std::string_view text);
  // Compiles one line; returns PARSE_OK. A line of more than 127 characters
  // compiles to nothing and is reported as PARSE_ERR_LINE_TOO_LONG, which it
  // returns: it must not be compiled in part.
  ParseResult ParseLine(const char* line);

  // The line being compiled, counted from 0; after a compilation, the number
  // of lines handled. Kept between compilations.
  int CurrentLineNumber() const { return currentLineNumber_; }

  // Reports the parser's message for `code`; returns the code.
  ParseResult ReportParserError(ParseResult code);
  // The same for the script line `line`, with `detail` after the message.
  void ReportParserErrorAt(int line, ParseResult code, std::string_view detail = {});
  // Reports the generator's message for `code`.
  void ReportGeneratorError(GeneratorCode code);

 private:
  // The lines of an open reader, until its end or a line that is too long.
  ParseResult CompileLines(ScriptLineReader& reader, std::string scriptPath);
  // Reports "`source``message`" for the script line `line`.
  void ReportMessage(int line, std::string_view source, std::string_view message);

  using Handler = void (ScriptCompiler::*)(const char* line, std::size_t pos);
  struct Keyword {
    const char* word;
    Handler handler;
  };
  static const Keyword kStatements[];
  static const Keyword kSettings[];
  static const Keyword kWaitKinds[];

  static bool Dispatch(const Keyword* table, std::size_t size, const char* word, ScriptCompiler& self, const char* line,
                       std::size_t pos);

  void ParseDataText(const char* line, std::size_t pos);
  void ParseDataHex(const char* line, std::size_t pos);
  void ParseStatement(const char* line, std::size_t pos);

  void ParseLog(const char* line, std::size_t pos);
  void ParseLoop(const char* line, std::size_t pos);
  void ParseEnd(const char* line, std::size_t pos);
  void ParseWait(const char* line, std::size_t pos);
  void ParseProcess(const char* line, std::size_t pos);
  void ParseNop(const char* line, std::size_t pos);
  void ParseRts(const char* line, std::size_t pos);
  void ParseDtr(const char* line, std::size_t pos);
  void ParseBreak(const char* line, std::size_t pos);
  void ParseFchange(const char* line, std::size_t pos);
  void ParseExit(const char* line, std::size_t pos);
  void ParseSetting(const char* line, std::size_t pos);
  void ParseExpect(const char* line, std::size_t pos);
  void ParseCase(const char* line, std::size_t pos);
  void ParseTimeout(const char* line, std::size_t pos);
  void ParseSend(const char* line, std::size_t pos) { ParseTransfer("SEND", line, pos); }
  void ParseXmodem(const char* line, std::size_t pos) { ParseTransfer("XMODEM", line, pos); }
  void ParseYmodem(const char* line, std::size_t pos) { ParseTransfer("YMODEM", line, pos); }
  // "#keyword direction [name] [option]" of one of kTransferStatements.
  void ParseTransfer(const char* keyword, const char* line, std::size_t pos);
  // Reads a file name: a run of characters up to a blank, or a text in double
  // quotes; empty at the end of the statement. False after reporting a
  // missing closing quote.
  bool ReadFileName(const char* line, std::size_t& pos, std::string& name);

  void ParseWaitTime(const char* line, std::size_t pos);
  void ParseWaitData(const char* line, std::size_t pos);
  void ParseWaitByte(const char* line, std::size_t pos);

  void ParseEncode(const char* line, std::size_t pos);
  void ParseStopBits(const char* line, std::size_t pos);
  void ParseEx1(const char* line, std::size_t pos) { ParseExInput(1, line, pos); }
  void ParseEx2(const char* line, std::size_t pos) { ParseExInput(2, line, pos); }
  void ParseEx3(const char* line, std::size_t pos) { ParseExInput(3, line, pos); }
  void ParseEx4(const char* line, std::size_t pos) { ParseExInput(4, line, pos); }
  void ParseExInput(int n, const char* line, std::size_t pos);
  void ParseOmit(const char* line, std::size_t pos);
  void ParseLogExtension(const char* line, std::size_t pos);

  // Reads "n [MS|M]" (seconds, milliseconds, minutes; 1 second without n):
  // false after reporting `errorCode` for a value above its unit's bound.
  bool ReadMilliseconds(const char* line, std::size_t pos, ParseResult errorCode, std::int32_t& milliseconds);
  // Reads ":hex bytes" of a send line and the checksum fields among them.
  std::size_t ReadSendBytes(const char* line, std::size_t pos, std::uint8_t* bytes);
  // Reads a CASE's ":hex bytes" with ?? wildcards; false after reporting an error.
  bool ReadPattern(const char* line, std::size_t pos, std::uint8_t* bytes, std::uint8_t* wildcards, std::size_t& count);

  // The open LOOPs and EXPECT blocks, innermost last, so that an END closes
  // what it belongs to. An END with nothing open is a loop's END, as it has
  // always compiled.
  struct OpenConstruct {
    bool isBlock = false;
    bool emitted = false;  // the block's EXPECT is in the program (its limit was valid)
    int line = 0;          // of the EXPECT
    std::size_t expectSlot = 0;
    std::size_t lastLink = 0;  // the block instruction whose link the next one sets
    std::size_t caseCount = 0;
    bool hasEntry = false;  // a CASE, TIMEOUT or END followed the EXPECT
    bool hasTimeout = false;
  };
  // The innermost construct when it is an EXPECT block, else null.
  OpenConstruct* InnermostBlock();
  // The innermost block for a CASE or TIMEOUT, marked as having an entry;
  // null after reporting `outsideError` or, after the block's TIMEOUT,
  // `afterTimeoutError`.
  OpenConstruct* EnterBlockEntry(ParseResult outsideError, ParseResult afterTimeoutError);
  // Appends a CASE, TIMEOUT or END_EXPECT slot to the block's chain.
  void LinkEntry(OpenConstruct& block, std::size_t slot);
  // Reports every block still open and closes it, so that the program never
  // holds a block without its end; forgets the open loops.
  void CloseOpenConstructs();
  // True when `keyword` may follow an EXPECT before its first CASE.
  static bool MayPrecedeFirstCase(const char* keyword);

  // Reads a count of at most 5 digits up to 60000 (LOOP, WAIT BYTE): false
  // after reporting `errorCode`. A word that is not a number gives 0.
  bool ReadCount(const char* line, std::size_t pos, ParseResult errorCode, std::uint32_t& count);
  // Reads "/text", ":hex bytes" or a plain word as bytes (ENCODE, OMIT).
  std::size_t ReadSettingBytes(const char* line, std::size_t pos, std::uint8_t* bytes);
  // Reads ":hex bytes", reporting a bad token; returns the bytes read.
  std::size_t ReadHexBytesReportingBadToken(const char* line, std::size_t pos, std::uint8_t* bytes);

  Generator generator_;
  OptionRegisters& registers_;
  CompileMessageSink& messages_;
  int currentLineNumber_ = 0;
  std::vector<OpenConstruct> open_;
};

}  // namespace trelvani
