// The runner on ports on the network: a port server (a real ser2net) in front
// of a pseudo-terminal that the test plays, and names that reach no server.
#include <termios.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "cli/cli_fixture.h"
#include "support/local_server.h"
#include "support/pseudo_terminal.h"
#include "support/ser2net_server.h"
#include "support/telnet_server_bytes.h"

namespace trelvani {
namespace {

using testing::PseudoTerminal;
using testing::Ser2netServer;

TEST_F(CliTest, NetworkPortsThatCannotBeReachedSayWhy) {
  const std::string script = Write("s.scr", "/A\n");
  const std::string refusing = "rfc2217://127.0.0.1:" + std::to_string(testing::FreeTcpPort());
  const std::pair<std::string, std::string> cases[] = {
      {"run --port " + refusing + " " + script, "オープンできない[" + refusing + "] Connection refused"},
      {"run --port tcp://no-such-host.invalid:4001 " + script,
       "オープンできない[tcp://no-such-host.invalid:4001] name not found"},
      {"run --port tcp://127.0.0.1 " + script, "port number is missing"},
  };
  for (const auto& [arguments, err] : cases) {
    const CliRun run = Cli(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_NE(run.err.find(err), std::string::npos) << arguments << "\n" << run.err;
  }
}

TEST_F(CliTest, LineSettingsAPortServerRefusesEndTheRunWithItsReason) {
  const std::string script = Write("s.scr", "/A\n");
  // Never speaks Telnet: the program's own explanation, and no word of
  // --settings, which was not given.
  testing::LocalServer silent;
  const std::string silentPort = "rfc2217://127.0.0.1:" + std::to_string(silent.Port());
  CliRun run = Cli("run --port " + silentPort + " " + script);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "設定できない[" + silentPort +
                         "] the default line settings 9600,8,N,1: the port server did not answer the Telnet "
                         "negotiation within 1 s (for a raw TCP port, use tcp://)\n");

  // Sets 1200 baud whatever it is asked: the opening's settings and those of
  // --settings.
  testing::LocalServer slow;
  const std::string slowPort = "rfc2217://127.0.0.1:" + std::to_string(slow.Port());
  std::thread server([&slow] {
    if (!slow.Accept()) return;
    slow.Send(testing::kServerAgrees);
    std::size_t expected = testing::kOpeningRequests.size() + testing::kLineSettingsCommandsSize;
    while (slow.Receive(expected).size() == expected) {
      slow.Send(testing::AnswersWithRate(1200));
      expected = testing::kLineSettingsCommandsSize;
    }
  });
  run = Cli("run --port " + slowPort + " --settings 9600,8,N,1 " + script);
  server.join();
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "設定できない[" + slowPort +
                         "] --settings 9600,8,N,1: the port server set the baud rate to 1200 instead of 9600\n");
}

// The test plays a port server that takes every setting: it checks the
// SET-CONTROL commands for DTR (--dtr's, then the script's) and tells of DCD
// rising, which the script waits for.
TEST_F(CliTest, ThroughAPortServerDtrIsDrivenAndADcdChangeReleasesTheScript) {
  namespace wire = testing::telnet_wire;
  const auto command = [](std::uint8_t code, std::uint8_t value) {
    return testing::ComPortCommand(code, std::string(1, static_cast<char>(value)));
  };
  testing::LocalServer server;
  const std::string portName = "rfc2217://127.0.0.1:" + std::to_string(server.Port());
  const std::string script = Write("d.scr", "#WAIT DCDON\n#DTR OFF\n#EXIT 6\n");
  auto run = std::async(std::launch::async,
                        [&] { return Cli("run --port " + portName + " --dtr on --timeout 20 " + script); });
  ASSERT_TRUE(server.Accept());
  server.Send(testing::kServerAgrees);
  EXPECT_EQ(server.Receive(testing::kOpeningRequests.size()), testing::kOpeningRequests);
  // The next command that is not line settings: those are given at the open,
  // as the run's own and for the script's stop bits, and each is answered.
  const auto nextControl = [&server] {
    for (;;) {
      const std::string next = server.Receive(7);
      if (next.size() < 7 || static_cast<std::uint8_t>(next[3]) != wire::kSetBaudRate) return next;
      server.Receive(testing::kLineSettingsCommandsSize - next.size());
      server.Send(testing::AnswersWithRate(9600));
    }
  };
  EXPECT_EQ(nextControl(), command(wire::kSetControl, wire::kDtrOn));
  server.Send(command(wire::kControlAnswer, wire::kDtrOn) +
              command(wire::kModemStateNotice, wire::kDcdOn | wire::kDcdChanged));
  EXPECT_EQ(nextControl(), command(wire::kSetControl, wire::kDtrOff));
  server.Send(command(wire::kControlAnswer, wire::kDtrOff));
  const CliRun done = run.get();
  EXPECT_EQ(done.status, 6) << done.err;
  EXPECT_EQ(done.err, "[Engine] DTR OFF\n[Engine] EXIT 6\n") << "every command was answered";
}

// A port server that takes every line setting but answers DTR ON with DTR
// OFF: the lie is told the same way whether --dtr asked for DTR before the
// script or the script's #DTR did.
TEST_F(CliTest, APortServerThatLiesAboutDtrIsToldAlsoAtTheStart) {
  namespace wire = testing::telnet_wire;
  const std::string lie =
      testing::ComPortCommand(wire::kControlAnswer, std::string(1, static_cast<char>(wire::kDtrOff)));
  // Each script lasts a second, so that the worker's looks at the port tell what they find.
  const struct {
    const char* options;
    const char* script;
  } cases[] = {
      {"--dtr on", "/A\n#WAIT TIME 1 S\n"},
      {"", "#DTR ON\n/A\n#WAIT TIME 1 S\n"},
  };
  for (const auto& c : cases) {
    testing::LocalServer server;
    const std::string portName = "rfc2217://127.0.0.1:" + std::to_string(server.Port());
    std::thread serve([&server, &lie] {
      if (!server.Accept()) return;
      server.Send(testing::kServerAgrees);
      server.Receive(testing::kOpeningRequests.size());
      // Each command starts IAC SB COM-PORT-OPTION CODE VALUE: line settings
      // are answered as asked, DTR ON with the lie.
      for (std::string next = server.Receive(7); next.size() == 7; next = server.Receive(7)) {
        if (static_cast<std::uint8_t>(next[3]) == wire::kSetBaudRate) {
          server.Receive(testing::kLineSettingsCommandsSize - next.size());
          server.Send(testing::AnswersWithRate(9600));
        } else if (static_cast<std::uint8_t>(next[3]) == wire::kSetControl &&
                   static_cast<std::uint8_t>(next[4]) == wire::kDtrOn) {
          server.Send(lie);
        }
      }
    });
    const CliRun run = Cli("run --port " + portName + " --timeout 20 " + c.options + " " + Write("d.scr", c.script));
    serve.join();
    EXPECT_EQ(run.status, 0) << c.options << c.script << "\n" << run.err;
    EXPECT_NE(run.err.find("ポートの警告[" + portName + "] (the port server set DTR to off instead of on)"),
              std::string::npos)
        << c.options << c.script << "\n"
        << run.err;
  }
}

// A port server that answers every line setting but the flow control: the
// start waits for it once, and the warning comes before anything the script
// does.
TEST_F(CliTest, AnUnconfirmedFlowControlIsToldBeforeTheScriptsFirstStep) {
  namespace wire = testing::telnet_wire;
  const std::string answers = testing::AnswersWithRate(9600);
  const std::string withoutFlowControl =
      answers.substr(0, answers.size() - testing::ComPortCommand(wire::kControlAnswer, "\x01").size());
  testing::LocalServer server;
  const std::string portName = "rfc2217://127.0.0.1:" + std::to_string(server.Port());
  std::thread serve([&] {
    if (!server.Accept()) return;
    server.Send(testing::kServerAgrees);
    server.Receive(testing::kOpeningRequests.size());
    for (std::string next = server.Receive(7); next.size() == 7; next = server.Receive(7)) {
      if (static_cast<std::uint8_t>(next[3]) != wire::kSetBaudRate) continue;
      server.Receive(testing::kLineSettingsCommandsSize - next.size());
      server.Send(withoutFlowControl);
    }
  });
  const CliRun run = Cli("run --port " + portName + " --timeout 20 " + Write("e.scr", "#EXIT 3\n"));
  serve.join();
  EXPECT_EQ(run.status, 3) << run.err;
  const std::size_t warning =
      run.err.find("ポートの警告[" + portName + "] (the port server did not confirm the flow control within 1 s");
  const std::size_t exit = run.err.find("[Engine] EXIT 3");
  ASSERT_NE(warning, std::string::npos) << run.err;
  EXPECT_LT(warning, exit) << run.err;
}

// A run on a port served by ser2net, whose pseudo-terminal the test plays.
class CliNetworkTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    server_ = std::make_unique<Ser2netServer>(terminal_.path(), Ser2netServer::Mode::kRfc2217);
  }

  // Waits (bounded) until the run's settings have reached the terminal. The
  // server sets them one at a time, so the speed may arrive before the rest.
  bool WaitForSettings(speed_t speed, bool twoStopBits) const {
    return WaitUntil([&] {
      const termios settings = terminal_.SlaveSettings();
      return cfgetospeed(&settings) == speed && ((settings.c_cflag & CSTOPB) != 0) == twoStopBits;
    });
  }

  PseudoTerminal terminal_;
  std::unique_ptr<Ser2netServer> server_;
};

TEST_F(CliNetworkTest, AWaitForDataIsAnsweredThroughThePortServerWithTheRunsSettings) {
  const std::string script = Write("p.scr", "#f:STOPBITS 2\n#WAIT DATA /PING\n/PONG\n:0D0A\n");
  auto run = std::async(std::launch::async, [&] {
    return Cli("run --port " + server_->PortName() + " --settings 57600,8,E,2 --timeout 20 " + script);
  });
  ASSERT_TRUE(WaitForSettings(B57600, true)) << server_->Messages();
  // A script sees only what arrives once it waits: PING until it answers.
  std::string answer;
  for (int attempt = 0; attempt < 50 && answer.empty(); ++attempt) {
    terminal_.Send("PING");
    answer = terminal_.Receive(6, std::chrono::milliseconds(200));
  }
  EXPECT_EQ(answer, "PONG\r\n");
  const CliRun done = run.get();
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_NE(done.out.find("S: 50 4F 4E 47 0D 0A"), std::string::npos) << done.out;
}

TEST_F(CliNetworkTest, AnUnconfirmedRtsIsToldOnceAndAServerThatEndsIsALostPort) {
  const std::string script = Write("k.scr", "#RTS ON\n#RTS OFF\n#RTS ON\n#WAIT DATA /NEVER\n");
  auto run = std::async(std::launch::async, [&] {
    return Cli("run --port " + server_->PortName() + " --settings 57600,8,N,1 --timeout 5 " + script);
  });
  ASSERT_TRUE(WaitForSettings(B57600, false)) << server_->Messages();
  const std::string notice = "ポートの警告[" + server_->PortName() + "] (the port server did not confirm RTS";
  EXPECT_TRUE(ErrSays(notice));  // once the time for RTS to be confirmed has passed
  server_->Kill();
  const CliRun done = run.get();
  EXPECT_NE(done.status, 0);
  const std::size_t first = done.err.find(notice);
  EXPECT_NE(first, std::string::npos) << done.err;
  EXPECT_EQ(done.err.find(notice, first + 1), std::string::npos) << "told once\n" << done.err;
  EXPECT_NE(done.err.find("ポートが切断された[" + server_->PortName() + "]"), std::string::npos) << done.err;
}

}  // namespace
}  // namespace trelvani
