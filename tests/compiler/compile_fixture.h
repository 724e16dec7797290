// Compiles script text written to a real temporary file, the way opening a
// script does, and keeps the listing and the status texts it produced.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/code_listing.h"
#include "compiler/parser.h"
#include "support/temp_folder.h"

namespace trelvani::testing {

// The listing's last line for the default log file extension.
inline const std::string kLfext = "f: LFEXT LOG";

// The status text of a parser's message on a script line (from 0).
inline std::string ParserAt(int line, const std::string& message) {
  return std::to_string(line) + ": [Parser] " + message;
}

// Keeps each message as the status text it becomes: "line: text".
class StatusCollector : public CompileMessageSink {
 public:
  void ReportCompileMessage(int line, std::string_view text) override {
    texts.push_back(std::to_string(line) + ": " + std::string(text));
  }
  std::vector<std::string> texts;
};

class CompileFixture : public ::testing::Test {
 protected:
  void SetUp() override { ResetScriptSettings(registers_); }

  std::string WriteScript(const std::string& bytes, const std::string& name = "script.scr") {
    const std::string path = folder_ / name;
    WriteFile(path, bytes);
    return path;
  }

  // Compiles `bytes` as a script file; returns CompileScriptFile's result.
  ParseResult Compile(const std::string& bytes) { return CompilePath(WriteScript(bytes)); }

  ParseResult CompilePath(const std::string& path) {
    status_.texts.clear();
    const ParseResult result = compiler_.CompileScriptFile(path.c_str());
    BuildCodeListing(listing_, false, program_, registers_);
    return result;
  }

  TempFolder folder_{"trelvani-compile"};
  StatusCollector status_;
  CompiledProgram program_;
  OptionRegisters registers_;
  ScriptCompiler compiler_{program_, registers_, status_};
  std::vector<std::string> listing_;
};

// A script, the listing it compiles to and the status texts it reports.
struct GoldenCase {
  const char* name;
  std::string script;
  std::vector<std::string> listing;
  std::vector<std::string> messages;
};

// A failure names the case, not the bytes of the struct.
inline void PrintTo(const GoldenCase& golden, std::ostream* out) {
  *out << golden.name;
}

// Compiles each case's script and compares both (compile_test.cpp).
class GoldenTest : public CompileFixture, public ::testing::WithParamInterface<GoldenCase> {};

}  // namespace trelvani::testing
