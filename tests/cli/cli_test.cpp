// The runner's commands, their options, files and exit statuses.
#include "cli/cli_fixture.h"

namespace trelvani {
namespace {

TEST_F(CliTest, HelpAndVersion) {
  const CliRun help = Cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("compile"), std::string::npos);
  const CliRun version = Cli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("trelvani-cli ") + TRELVANI_VERSION + "\n");
}

TEST_F(CliTest, WrongCommandLinesExitWithUsage) {
  for (const char* arguments : {"", "compile", "frobnicate", "compile a.scr b.scr", "compile --cod"}) {
    const CliRun run = Cli(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_FALSE(run.err.empty()) << arguments;
  }
}

TEST_F(CliTest, CompilePrintsTheListingAndMessagesAndSavesThemWithCrLf) {
  const std::string script = Write("s.scr", "#f:OMIT :0D\n/AT\nbad\n#LOOP 70000\n");
  const CliRun run = Cli("compile --cod " + Path("s.cod") + " --err " + Path("s.err") + " " + script);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "f: OIMT D\nf: LFEXT LOG\n0: DATA 41 54\n");
  EXPECT_EQ(run.err, "2: [Parser] 知らない記述に遭遇した\n3: [Parser] LOOP文のカウント値が越えている\n");
  EXPECT_EQ(ReadFile(Path("s.cod")), "f: OIMT D\r\nf: LFEXT LOG\r\n0: DATA 41 54\r\n");
  EXPECT_EQ(ReadFile(Path("s.err")),
            "2: [Parser] 知らない記述に遭遇した\r\n3: [Parser] LOOP文のカウント値が越えている\r\n");
}

TEST_F(CliTest, CleanScriptExitsZeroAndWritesAnEmptyErrFile) {
  const CliRun run = Cli("compile --err " + Path("s.err") + " " + Write("s.scr", "/hello\r\n"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(Path("s.err")), "");
}

TEST_F(CliTest, MissingScriptReportsItsMessage) {
  const CliRun run = Cli("compile " + Path("missing.scr"));
  EXPECT_EQ(run.status, 1);
  // The system's reason is in the user's language on Windows.
  EXPECT_EQ(run.err.rfind("0: [Parser] ファイルオープンでエラー\n" + Path("missing.scr") + ": ", 0), 0u) << run.err;
  EXPECT_EQ(run.out, "") << "no listing for a script that was never read";
}

TEST_F(CliTest, UnwritableOutputFileIsAnIoError) {
  const CliRun run = Cli("compile --cod " + Path("no/such/dir.cod") + " " + Write("s.scr", "/A\n"));
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("cannot write"), std::string::npos);
}

TEST_F(CliTest, EveryExampleCompilesWithoutAMessage) {
  const std::filesystem::path examples = std::filesystem::path(TRELVANI_SOURCE_DIR) / "examples";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() != ".scr") continue;
    ++seen;
    const CliRun run = Cli("compile " + entry.path().string());
    EXPECT_EQ(run.status, 0) << entry.path() << "\n" << run.err;
  }
  EXPECT_GE(seen, 5);
}

TEST_F(CliTest, RunOnTheLoopbackPortPrintsTheMonitorAndSavesEverything) {
  const std::string script = Write("r.scr", "#f:LFEXT TXT\n/HI\n#WAIT DATA /HI\n#RTS ON\n#LOG ok@r@n\n");
  const CliRun run =
      Cli("run --port loopback --settings 115200,8,N,1,rtscts --log-dir " + folder_.Path().string() + " --mon " +
          Path("r.mon") + " --cod " + Path("r.cod") + " --err " + Path("r.err") + " " + script);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string monitor =
      "S: 48 49                                           HI              \n"
      "R: 48 49 6F 6B 0D 0A                               HIok..          \n";
  EXPECT_EQ(run.out, monitor);
  EXPECT_EQ(run.err, "[Engine] RTS ON\n");
  EXPECT_EQ(ReadFile(Path("0000.TXT")), "HIok\r\n");
  std::string savedMonitor = monitor;
  for (std::size_t at = 0; (at = savedMonitor.find('\n', at)) != std::string::npos; at += 2)
    savedMonitor.insert(at, "\r");
  EXPECT_EQ(ReadFile(Path("r.mon")), savedMonitor);
  EXPECT_EQ(ReadFile(Path("r.cod")),
            "f: LFEXT TXT\r\n0: DATA 48 49\r\n1: WAIT DATA 48 49\r\n2: RTS ON\r\n3: LOG ok@r@n\r\n");
  EXPECT_EQ(ReadFile(Path("r.err")), "[Engine] RTS ON\r\n");
}

TEST_F(CliTest, RunStopsAtTheTimeOutAndSaysSo) {
  const std::string forever = Write("f.scr", "/A\n#LOOP\n#WAIT TIME 1\n#END\n");
  for (const std::string seconds : {"0.2", "1"}) {
    const CliRun run = Cli("run --port loopback --timeout " + seconds + " " + forever);
    EXPECT_EQ(run.status, 124) << seconds;
    EXPECT_EQ(run.err, "trelvani-cli: time-out after " + seconds + " s\n");
  }
}

// Nothing sets EX1 to EX4 under the runner: a wait for one to be on is told
// once at the start, naming it, instead of lasting until the time-out unsaid.
TEST_F(CliTest, AWaitForAnExInputToBeOnIsToldAtTheStart) {
  const std::string told = "trelvani-cli: the script waits for ";
  const struct {
    const char* script;
    int status;
    std::string err;
  } cases[] = {
      {"#WAIT EX1ON\n", 124,
       told + "EX1 to be on, which nothing sets here (they are the desktop program's EX buttons): such a wait lasts "
              "until the time-out\n"},
      {"#PROCESS\n#WAIT EX4ON\n#PROCESS\n#WAIT EX2ON\n#WAIT EX4ON\n", 124, told + "EX2, EX4 to be on"},
      {"#WAIT EX3OFF\n", 0, ""},  // off, as they always are here
  };
  for (const auto& c : cases) {
    const CliRun run = Cli("run --port loopback --timeout 0.3 " + Write("ex.scr", c.script));
    EXPECT_EQ(run.status, c.status) << c.script;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.script << "\n" << run.err;
    EXPECT_EQ(run.err.find(told, 1), std::string::npos) << "told once\n" << run.err;
  }
}

TEST_F(CliTest, TheLogFolderIsMadeWithItsParentsAsMkdirPDoes) {
  const std::string script = Write("s.scr", "#LOG ok\n");
  for (const std::string& folder : {Path("logs"), Path("made/with/parents")}) {
    const CliRun run = Cli("run --port loopback --log-dir " + folder + " " + script);
    EXPECT_EQ(run.status, 0) << folder << "\n" << run.err;
    EXPECT_EQ(ReadFile(folder + "/0000.LOG"), "ok") << folder;
  }
  // A folder that cannot be made (its parent is a file) ends the run before the script.
  const CliRun run = Cli("run --port loopback --log-dir " + Write("file", "") + "/logs " + script);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err.rfind("trelvani-cli: cannot make the log folder " + Path("file") + "/logs: ", 0), 0u) << run.err;
}

TEST_F(CliTest, RunRefusesWhatItCannotUse) {
  const std::string script = Write("s.scr", "/A\n");
  struct Case {
    std::string arguments;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"run --port nosuchport " + script, 2, "オープンできない[nosuchport]"},
      {"run --port loopback --settings 9600,9,N,1 " + script, 2, "the data bits must be 5, 6, 7 or 8"},
      {"run --port loopback --settings 9600,8,X,1 " + script, 2, "the parity must be N, O, E, M or S"},
      {"run --port loopback --settings fast " + script, 2, "expected BAUD,BITS,PARITY,STOP"},
      {"run --port loopback --settings 4294967296,8,N,1 " + script, 2, "the baud rate is too large"},
      {"run --port tcp://user:pass@host:1 " + script, 2, "user information"},
      {"run " + script, 2, "--port"},
      {"run --port loopback --wait-port nan " + script, 2, "--wait-port nan: give a number of seconds"},
      {"run --port loopback --wait-port -1 " + script, 2, "--wait-port -1: the time must be above 0 seconds"},
      {"run --port loopback --wait-port soon " + script, 2, "--wait-port soon: give a number of seconds"},
      {"run --port nosuchport --wait-port 0.3 " + script, 2, "オープンできない[nosuchport]"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
  }
}

// An unset CI variable gives an empty value: it is refused, never taken as
// an option left out (a run without its time-out or its log). Options with a
// fixed set of values say so too, not that "" is not one of them.
TEST_F(CliTest, AnEmptyOptionValueIsRefused) {
  const std::string script = Write("s.scr", "/A\n");
  const std::string runOptions[] = {"--timeout", "--log-dir",   "--settings", "--mon",        "--err",
                                    "--cod",     "--wait-port", "--port",     "--char-delay", "--line-delay",
                                    "--junit",   "--dtr",       "--encoding", "--line-end"};
  for (const std::string& option : runOptions) {
    const std::string port = option == "--port" ? "" : "--port loopback --console ";
    const CliRun run = Cli("run " + port + option + " \"\" " + script);
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_NE(run.err.find(option + ": empty value"), std::string::npos) << option << "\n" << run.err;
    EXPECT_EQ(run.out, "") << option << ": the script did not run";
  }
  for (const std::string option : {"--cod", "--err"}) {
    const CliRun compile = Cli("compile " + option + " \"\" " + script);
    EXPECT_EQ(compile.status, 2) << option;
    EXPECT_NE(compile.err.find(option + ": empty value"), std::string::npos) << option << "\n" << compile.err;
  }
}

// The script's own verdict: EXIT from any process ends the run with its
// status; --strict refuses a script with compile messages before it sends.
TEST_F(CliTest, RunEndsWithTheScriptsVerdict) {
  struct VerdictCase {
    const char* name;
    const char* options;
    const char* script;
    int status;
    bool sends;
  };
  const VerdictCase cases[] = {
      {"first process", "", "/A\n#EXIT 7\n/B\n", 7, true},
      {"later process, fail fast", "", "/ERROR\n#WAIT DATA /OK\n#EXIT 0\n#PROCESS\n#WAIT DATA /ERROR\n#EXIT 1\n", 1,
       true},
      {"inside a loop", "", "#LOOP\n/A\n#EXIT 42\n#END\n", 42, true},
      {"ran to its end", "", "/A\n", 0, true},
      {"strict, clean script", "--strict ", "/A\n#EXIT 5\n", 5, true},
      {"strict, compile messages", "--strict ", "/A\nbad\n", 1, false},
      {"not strict, compile messages", "", "/A\nbad\n", 0, true},
  };
  for (const VerdictCase& c : cases) {
    const std::string script = Write("verdict.scr", c.script);
    const CliRun run = Cli(std::string("run --port loopback --timeout 10 ") + c.options + script);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    EXPECT_EQ(run.out.find("S: 41") != std::string::npos || run.out.find("S: 45") != std::string::npos, c.sends)
        << c.name << "\n"
        << run.out;
  }
}

// The loopback brings DTR back as DSR and DCD, and a break sent as one received.
TEST_F(CliTest, RunSetsDtrBeforeTheScriptStartsAndTellsABreakReceivedOnce) {
  struct Case {
    const char* options;
    const char* script;
    int status;
    const char* err;  // said once; "": no break told
  };
  const Case cases[] = {
      {"--timeout 10 --dtr on", "#WAIT DSRON\n#EXIT 7\n", 7, ""},
      {"--timeout 10 --dtr OFF", "#WAIT DCDOFF\n#DTR ON\n#WAIT DCDON\n#EXIT 5\n", 5, ""},
      {"--timeout 10 --dtr ON", "#WAIT DSRON\n#EXIT 7\n", 7, ""},
      {"--timeout 0.3", "#WAIT DSRON\n#EXIT 7\n", 124, ""},
      {"--timeout 10", "#BREAK 5 MS\n#WAIT TIME 50 MS\n#EXIT 3\n", 3, "ブレークを受信した[loopback]"},
      {"--dtr maybe", "#EXIT 3\n", 2, "--dtr: maybe is not one of on|off"},
      {"--dtr 1", "#EXIT 3\n", 2, "--dtr: 1 is not one of on|off"},
  };
  const std::string breakText = "ブレークを受信した";
  for (const Case& c : cases) {
    const std::string script = Write("dtr.scr", c.script);
    const CliRun run = Cli(std::string("run --port loopback ") + c.options + " " + script);
    EXPECT_EQ(run.status, c.status) << c.options << " " << c.script << "\n" << run.err;
    const std::string said = *c.err != '\0' ? c.err : breakText;
    const std::size_t first = run.err.find(said);
    EXPECT_EQ(first != std::string::npos, *c.err != '\0') << c.options << " " << c.script << "\n" << run.err;
    if (first != std::string::npos) {
      EXPECT_EQ(run.err.find(said, first + 1), std::string::npos) << "told once";
    }
  }
}

TEST_F(CliTest, PortsListsTheLoopbackPlug) {
  const CliRun run = Cli("ports");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("loopback"), std::string::npos);
}

}  // namespace
}  // namespace trelvani
