// The runner with a device that comes and goes: a pseudo-terminal reached
// through a link, as /dev/serial/by-id names are, which the test closes and
// replaces by a new one under the same name.
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "cli/cli_fixture.h"
#include "support/pseudo_terminal.h"

namespace trelvani {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::PseudoTerminal;

class CliReconnectTest : public CliTest {
 protected:
  std::future<CliRun> Start(const std::string& options, const std::string& script) {
    return std::async(std::launch::async, [this, options, script] {
      return Cli("run --port " + link_ + " --timeout 60 " + options + " " + Write("s.scr", script));
    });
  }

  const std::string link_ = Path("by-id");
};

TEST_F(CliReconnectTest, AnUnpluggedDeviceIsWaitedForAndTheScriptGoesOnWithItOnceItIsBack) {
  const std::string logs = Path("logs");
  std::filesystem::create_directory(logs);
  auto first = std::make_unique<PseudoTerminal>();
  first->LinkAs(link_);
  auto run = Start("--reconnect --settings 19200,8,N,2 --log-dir " + logs,
                   "/ready\n#WAIT DATA /one\n#WAIT TIME 1 S\n/lost\n#WAIT DATA /two\n/back\n");
  // The script sends, then waits: from then on it sees what arrives.
  ASSERT_EQ(first->Receive(5, seconds(20)), "ready");
  first->Send("one");
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(logs + "/0000.LOG") == "one"; }));
  first->CloseMaster();  // unplugged while the script waits a second, before it sends
  ASSERT_TRUE(ErrSays("ポートが切断された[" + link_ + "]"));

  std::this_thread::sleep_for(seconds(1));
  PseudoTerminal second;
  second.LinkAs(link_);
  ASSERT_TRUE(ErrSays("ポートを再接続した[" + link_ + "]"));
  const termios settings = second.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&settings), B19200);
  EXPECT_NE(settings.c_cflag & CSTOPB, 0u) << "the stop bits given with --settings";
  second.Send("two");
  EXPECT_EQ(second.Receive(4, seconds(20)), "back");

  const CliRun done = run.get();
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(ReadFile(logs + "/0000.LOG"), "onetwo") << "one log file from before and after";
  EXPECT_FALSE(std::filesystem::exists(logs + "/0001.LOG"));
  // What the script sent while the device was away is counted, not shown.
  EXPECT_NE(done.err.find("送信できない[" + link_ + "] 4 バイト"), std::string::npos) << done.err;
  EXPECT_EQ(done.out.find("6C 6F 73 74"), std::string::npos) << done.out;
  EXPECT_NE(done.out.find("S: 62 61 63 6B"), std::string::npos) << done.out;
  EXPECT_EQ(done.err.find("オープンできない"), std::string::npos) << "a device still away is not worth a word";
}

TEST_F(CliReconnectTest, APortThatIsNotThereYetIsWaitedForAtTheStart) {
  auto run = Start("--wait-port 20", "/hi\n#WAIT DATA /ok\n");
  std::this_thread::sleep_for(seconds(1));
  PseudoTerminal device;
  device.LinkAs(link_);
  ASSERT_EQ(device.Receive(2, seconds(20)), "hi");
  device.Send("ok");
  const CliRun done = run.get();
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.err, "");
}

}  // namespace
}  // namespace trelvani
