#include "cli/compile_command.h"

#include <cstdio>
#include <vector>

#include "cli/console_window.h"
#include "cli/exit_codes.h"
#include "cli/output_files.h"
#include "cli/script_file.h"
#include "cli/standard_streams.h"
#include "compiler/code_listing.h"
#include "compiler/parser.h"
#include "setup/compile_status.h"

namespace trelvani {

int RunCompileCommand(const CompileOptions& options) {
  MainWindowChannel channel;
  ConsoleWindow window;
  channel.AttachMainWindow(window);

  CompiledProgram program;
  OptionRegisters registers;
  ResetScriptSettings(registers);
  StatusTextCompileSink messages(channel);
  ScriptCompiler compiler(program, registers, messages);
  compiler.CompileScriptFile(options.script.c_str());
  // The compiler's message names neither the file nor the reason.
  const std::string problem = ScriptFileProblem(options.script);
  if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", options.script.c_str(), problem.c_str());
  std::vector<std::string> listing;
  BuildCodeListing(listing, false, program, registers);

  // A script that cannot be read has no listing to show, only its error.
  std::string text;
  for (const std::string& line : listing) text += line + "\n";
  const int printed = problem.empty() ? PrintOnStdout(text) : kExitOk;
  channel.DetachMainWindow();

  // Each file asked for is written, also when the one before failed.
  const ProblemReporter report = [](const std::string& trouble) { std::fprintf(stderr, "%s\n", trouble.c_str()); };
  const bool listingSaved = SaveTextLinesIfAsked(options.codFile, listing, report);
  const bool messagesSaved = SaveTextLinesIfAsked(options.errFile, window.StatusTexts(), report);
  if (printed != kExitOk) return printed;
  if (!listingSaved || !messagesSaved) return kExitIoError;
  return window.StatusTexts().empty() ? kExitOk : kExitScriptMessages;
}

}  // namespace trelvani
