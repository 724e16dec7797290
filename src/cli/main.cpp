// trelvani-cli: the headless face of Trelvani.
#include <CLI/CLI.hpp>

#include "cli/compile_command.h"
#include "cli/exit_codes.h"

namespace {

void AddCompileCommand(CLI::App& app, trelvani::CompileOptions& options) {
  CLI::App* compile = app.add_subcommand("compile", "Compile a script; print its listing and its messages");
  compile->add_option("--cod", options.codFile, "Also write the listing to FILE (CR LF lines)")->type_name("FILE");
  compile->add_option("--err", options.errFile, "Also write the messages to FILE (CR LF lines)")->type_name("FILE");
  compile->add_option("SCRIPT", options.script, "The script file")->required();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Trelvani: watch and drive a serial port with scripts", "trelvani-cli"};
  app.set_version_flag("--version", std::string("trelvani-cli ") + TRELVANI_VERSION);
  app.require_subcommand(1);

  trelvani::CompileOptions compileOptions;
  AddCompileCommand(app, compileOptions);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? trelvani::kExitOk : trelvani::kExitUsage;
  }

  if (app.got_subcommand("compile")) return trelvani::RunCompileCommand(compileOptions);
  return trelvani::kExitUsage;
}
