// SIGINT and SIGTERM sent to a run, as a shell or a service manager sends
// them. (Windows has console events instead: the Wine end-to-end test sends
// Ctrl+C.)
#include "cli/cli_fixture.h"

namespace trelvani {
namespace {

TEST_F(CliTest, RunStopsOnSignalsAndStillSavesEverything) {
  // The loopback plug echoes the A, which finishes the S: line, so a printed
  // line shows that the run is under way.
  const std::string forever = Write("f.scr", "/A\n#LOOP\n#WAIT TIME 1\n#END\n");
  for (const auto& [signal, status] : {std::pair{"TERM", 143}, std::pair{"INT", 130}}) {
    std::filesystem::remove(Path("f.mon"));
    std::filesystem::remove(Path("f.out"));
    const std::string command =
        std::string(TRELVANI_CLI) + " run --port loopback --mon " + Path("f.mon") + " " + forever + " >" +
        Path("f.out") + " & pid=$!; for i in $(seq 1000); do [ -s " + Path("f.out") +
        " ] && break; sleep 0.01; done; kill -" + signal +
        " $pid; for i in $(seq 1000); do kill -0 $pid 2>/dev/null || break; sleep 0.01; done; " +
        "kill -KILL $pid 2>/dev/null; wait $pid";  // a run that ignores the signal fails, not hangs
    EXPECT_EQ(ExitStatus(std::system(("bash -c '" + command + "'").c_str())), status) << signal;
    EXPECT_EQ(ReadFile(Path("f.mon")).substr(0, 5), "S: 41") << signal;  // written: the run ended cleanly
  }
}

}  // namespace
}  // namespace trelvani
