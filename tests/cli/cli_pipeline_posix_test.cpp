// trelvani-cli at the edges where it meets shells, CI jobs and failing
// hardware: the real binary with its standard streams on real pipes, closed
// or on full devices, a pseudo-terminal playing the device, real signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/local_server.h"
#include "support/pseudo_terminal.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using trelvani::testing::FileSize;
using trelvani::testing::PseudoTerminal;
using trelvani::testing::ReadFile;
using trelvani::testing::WaitUntil;
using SteadyClock = std::chrono::steady_clock;

// Where a standard stream of the program goes.
struct Stream {
  enum Kind { kFile, kClosed, kPipe };
  Stream(Kind kindOf, std::string pathOf = "") : kind(kindOf), path(std::move(pathOf)) {}
  Kind kind;
  std::string path;  // kFile
};

// The real binary in a child process, with its streams as asked.
class CliProcess {
 public:
  CliProcess(std::vector<std::string> arguments, const Stream& out, const Stream& err,
             const std::function<void()>& inChild = {}) {
    arguments.insert(arguments.begin(), TRELVANI_CLI);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    if (out.kind == Stream::kPipe && pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      Redirect(STDOUT_FILENO, out, pipeEnds[1]);
      Redirect(STDERR_FILENO, err, -1);
      // Closed last, so that no file opened above takes their numbers.
      if (out.kind == Stream::kClosed) close(STDOUT_FILENO);
      if (err.kind == Stream::kClosed) close(STDERR_FILENO);
      // Nothing of the test's (its pseudo-terminal ends) reaches the program.
      for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) close(fd);
      if (inChild) inChild();
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    outPipe_ = pipeEnds[0];
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;
  ~CliProcess() {
    if (!reaped_) Wait(milliseconds(0));
    CloseOutPipe();
  }

  void Signal(int signal) const { kill(pid_, signal); }
  bool Running() {
    if (reaped_) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
    Reap(raw);
    return false;
  }
  // The exit status, or -1 when the program has not ended within `limit`:
  // then it is killed, so that a hang fails the test instead of holding it.
  int Wait(milliseconds limit) {
    const auto giveUpAt = SteadyClock::now() + limit;
    while (Running() && SteadyClock::now() < giveUpAt) std::this_thread::sleep_for(milliseconds(5));
    if (Running()) {
      kill(pid_, SIGKILL);
      int raw = 0;
      waitpid(pid_, &raw, 0);
      reaped_ = true;
      status_ = -1;
    }
    return status_;
  }
  int OutPipe() const { return outPipe_; }
  void CloseOutPipe() {
    if (outPipe_ >= 0) close(outPipe_);
    outPipe_ = -1;
  }

 private:
  static void Redirect(int fd, const Stream& stream, int pipeEnd) {
    if (stream.kind == Stream::kPipe) {
      dup2(pipeEnd, fd);
    } else if (stream.kind == Stream::kFile) {
      const int file = open(stream.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(file, fd);
    }
  }
  void Reap(int raw) {
    reaped_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw) + 1000;  // a death by signal stands out
  }

  pid_t pid_ = -1;
  int outPipe_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

// The device sends `bytes` in order, as fast as the port takes them, on a
// thread of its own, until all went out or it is stopped.
class DeviceStream {
 public:
  DeviceStream(PseudoTerminal& terminal, std::string bytes) : bytes_(std::move(bytes)) {
    thread_ = std::thread([this, &terminal] {
      while (!stop_ && sent_ < bytes_.size()) {
        const std::size_t taken = terminal.SendWhatFits(
            std::string_view(bytes_).substr(sent_, std::min<std::size_t>(4096, bytes_.size() - sent_)));
        sent_ += taken;
        if (taken == 0) std::this_thread::sleep_for(milliseconds(1));
      }
    });
  }
  ~DeviceStream() { Stop(); }
  // Stops sending; returns how many bytes went out.
  std::size_t Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return sent_;
  }
  std::size_t Sent() const { return sent_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

std::string Pattern(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
  return bytes;
}

class CliPipelineTest : public trelvani::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    std::filesystem::create_directory(Logs());
    device_.MakeSlaveRaw();
  }

  std::string Logs() const { return Path("logs"); }
  std::string Log() const { return ReadFile(Logs() + "/0000.LOG"); }
  Stream File(const std::string& name) const { return {Stream::kFile, Path(name)}; }

  std::vector<std::string> RunArguments(const std::string& script, const std::string& logs) const {
    return {"run", "--port", device_.path(), "--log-dir", logs, Write("s.scr", script)};
  }

  // The run has opened the port and started logging: from now on the
  // device's bytes are read.
  bool RunIsLogging() const {
    return WaitUntil([this] { return std::filesystem::exists(Logs() + "/0000.LOG"); });
  }

  // After the run has ended: the log holds exactly the bytes the run read,
  // which are the bytes sent less those still unread on the terminal.
  void ExpectEveryReceivedByteLogged(DeviceStream& device, const std::string& what) {
    const std::size_t sent = device.Stop();
    const std::string unread = device_.UnreadInput();
    ASSERT_LE(unread.size(), sent) << what;
    const std::size_t received = sent - unread.size();
    EXPECT_EQ(unread, device.Bytes().substr(received, unread.size())) << what;
    const std::string log = Log();
    EXPECT_EQ(log.size(), received) << what;
    EXPECT_TRUE(log == device.Bytes().substr(0, received)) << what;
  }

  PseudoTerminal device_;
};

constexpr auto kHangLimit = seconds(10);
// Generous: a stop takes a fraction of a second; only a hang goes past this.
constexpr auto kStopLimit = seconds(3);

TEST_F(CliPipelineTest, AStdoutNobodyReadsHoldsUpNeitherTheLogNorAStop) {
  const struct {
    std::vector<std::string> options;
    const char* told;  // what stderr says stdout did not get
  } cases[] = {
      {{}, "monitor lines were not written"},
      {{"--raw"}, "received bytes were not written"},  // bytes, not lines, pass through
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(Logs());
    std::filesystem::create_directory(Logs());
    std::vector<std::string> arguments = RunArguments("#LOOP\n#WAIT TIME 1 S\n#END\n", Logs());
    arguments.insert(arguments.begin() + 1, c.options.begin(), c.options.end());
    CliProcess run(arguments, {Stream::kPipe}, File("err"));
    ASSERT_TRUE(RunIsLogging()) << c.told;
    DeviceStream device(device_, Pattern(300 * 1000));
    const auto started = SteadyClock::now();
    // The pipe is full after a few hundred monitor lines; the log must still
    // get every byte.
    EXPECT_TRUE(WaitUntil([&] { return Log().size() == device.Bytes().size(); }, seconds(20)))
        << Log().size() << " of " << device.Bytes().size() << " bytes logged";
    std::this_thread::sleep_until(started + seconds(5));
    const auto stopped = SteadyClock::now();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(kHangLimit), 143) << c.told;
    const auto stopTook = SteadyClock::now() - stopped;
    EXPECT_LT(stopTook, kStopLimit) << std::chrono::duration_cast<milliseconds>(stopTook).count() << " ms";
    ExpectEveryReceivedByteLogged(device, "stdout blocked");
    const std::string err = ReadFile(Path("err"));
    EXPECT_NE(err.find(std::string("trelvani-cli: stdout was too slow: ")), std::string::npos) << err;
    EXPECT_NE(err.find(c.told), std::string::npos) << err;
  }
}

// What ends a run while nobody reads its stdout.
enum class RunEnding {
  kItself,      // the script ends once the device sent everything and "END"
  kTimeOut,     // --timeout 2 on a script that never ends
  kLostPort,    // the device hangs up once it sent everything
  kStopSignal,  // SIGTERM once the device sent everything
};

TEST_F(CliPipelineTest, AStalledStdoutHoldsUpNoEndButTheScriptsOwnAndThatOnlyWithinTheTimeOut) {
  const struct {
    const char* what;
    RunEnding ending;
    int status;
  } cases[] = {
      {"time-out", RunEnding::kTimeOut, 124},
      {"script's end, waited for within --timeout 3", RunEnding::kItself, 0},
      {"lost port", RunEnding::kLostPort, 4},  // last: the terminal is hung up for good
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(Logs());
    std::filesystem::create_directory(Logs());
    const bool endsItself = c.ending == RunEnding::kItself;
    std::vector<std::string> arguments =
        RunArguments(endsItself ? "#WAIT DATA /END\n" : "#LOOP\n#WAIT TIME 1 S\n#END\n", Logs());
    if (c.ending != RunEnding::kLostPort)
      arguments.insert(arguments.begin() + 1, {"--timeout", endsItself ? "3" : "2"});
    CliProcess run(arguments, {Stream::kPipe}, File("err"));
    ASSERT_TRUE(RunIsLogging()) << c.what;
    // Far more monitor lines than the pipe holds: its reader never reads.
    const std::string bytes = Pattern(300 * 1000) + (endsItself ? "END" : "");
    DeviceStream device(device_, bytes);
    if (c.ending == RunEnding::kLostPort) {
      ASSERT_TRUE(WaitUntil([&] { return device.Sent() == bytes.size(); })) << c.what;
      ASSERT_TRUE(WaitUntil([&] { return Log().size() == bytes.size(); })) << c.what;
      device.Stop();
      device_.CloseMaster();
    }
    EXPECT_EQ(run.Wait(kHangLimit), c.status) << c.what << "\n" << ReadFile(Path("err"));
    if (c.ending != RunEnding::kLostPort) ExpectEveryReceivedByteLogged(device, c.what);
    EXPECT_NE(ReadFile(Path("err")).find("monitor lines were not written"), std::string::npos) << c.what << "\n"
                                                                                               << ReadFile(Path("err"));
  }
}

TEST_F(CliPipelineTest, AClosedStandardStreamIsNeverTakenByThePortOrTheLog) {
  struct Case {
    const char* what;
    Stream out;
    Stream err;
  };
  const Case cases[] = {
      {"stdout closed", {Stream::kClosed}, File("err")},
      {"stderr closed", File("out"), {Stream::kClosed}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(Logs());
    std::filesystem::create_directory(Logs());
    // Status texts and monitor lines both come: neither may reach the
    // device or the log.
    CliProcess run(RunArguments("/HI\n#RTS ON\n#LOG ok\n", Logs()), c.out, c.err);
    EXPECT_EQ(run.Wait(kHangLimit), 0) << c.what;
    EXPECT_EQ(device_.Receive(1000, milliseconds(300)), "HI") << c.what;
    EXPECT_EQ(Log(), "ok") << c.what;
  }
}

TEST_F(CliPipelineTest, StopSignalsAndAReaderThatGoesAwayEndTheRunWithEveryReceivedByteLogged) {
  struct Case {
    const char* what;
    int signal;  // 0: the reader of stdout goes away instead, as `| head -c 10`
    int status;
  };
  const Case cases[] = {
      {"SIGHUP", SIGHUP, 129},
      {"SIGQUIT", SIGQUIT, 131},
      {"SIGTERM", SIGTERM, 143},
      {"| head -c 10", 0, 141},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(Logs());
    std::filesystem::create_directory(Logs());
    CliProcess run(RunArguments("#LOOP\n#WAIT TIME 1 S\n#END\n", Logs()), {Stream::kPipe}, File("err"));
    ASSERT_TRUE(RunIsLogging()) << c.what;
    DeviceStream device(device_, Pattern(4 << 20));
    ASSERT_TRUE(WaitUntil([&] { return Log().size() > 100000; })) << c.what;
    if (c.signal != 0) {
      run.Signal(c.signal);
    } else {
      char head[10];
      ASSERT_EQ(read(run.OutPipe(), head, sizeof head), 10) << c.what;
      run.CloseOutPipe();
    }
    EXPECT_EQ(run.Wait(kHangLimit), c.status) << c.what << "\n" << ReadFile(Path("err"));
    ExpectEveryReceivedByteLogged(device, c.what);
  }
}

TEST_F(CliPipelineTest, ADeviceThatTakesNoMoreBytesDoesNotHoldUpAStop) {
  // The device never reads: the terminal's buffer fills and the write waits.
  CliProcess run(RunArguments("#LOOP\n/" + std::string(100, 'x') + "\n#END\n", Logs()), File("out"), File("err"));
  ASSERT_TRUE(RunIsLogging());
  std::this_thread::sleep_for(seconds(1));
  const auto stopped = SteadyClock::now();
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(kHangLimit), 143);
  const auto stopTook = SteadyClock::now() - stopped;
  EXPECT_LT(stopTook, kStopLimit) << std::chrono::duration_cast<milliseconds>(stopTook).count() << " ms";
  // Only the bytes that went out are shown as sent; the rest are counted.
  std::size_t shown = 0;
  std::istringstream out(ReadFile(Path("out")));
  for (std::string line; std::getline(out, line);) {
    if (line.rfind("S: ", 0) == 0) shown += line.substr(3, 48).find_last_not_of(' ') / 3 + 1;
  }
  EXPECT_EQ(device_.Receive(1 << 22, milliseconds(300)).size(), shown);
  EXPECT_NE(ReadFile(Path("err")).find("送信できない[" + device_.path() + "]"), std::string::npos)
      << ReadFile(Path("err"));
}

TEST_F(CliPipelineTest, AHangUpEndsTheRunWithItsOwnStatusAndTheLogExact) {
  CliProcess run(RunArguments("#LOOP\n#WAIT TIME 1 S\n#END\n", Logs()), File("out"), File("err"));
  ASSERT_TRUE(RunIsLogging());
  const std::string sent = Pattern(20000);
  device_.Send(sent);
  ASSERT_TRUE(WaitUntil([&] { return Log().size() == sent.size(); }));
  device_.CloseMaster();
  EXPECT_EQ(run.Wait(kHangLimit), 4);
  EXPECT_TRUE(Log() == sent);
  EXPECT_NE(ReadFile(Path("err")).find("ポートが切断された[" + device_.path() + "]"), std::string::npos)
      << ReadFile(Path("err"));
}

// Mounts a file system of 64 KiB on `folder`; false when this machine does
// not let the test mount (not root, or no right to mount in a container).
bool MountSmallFileSystem(const std::string& folder) {
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

TEST_F(CliPipelineTest, BytesThatCouldNotBeRecordedEndTheRunWithStatus3) {
  struct Case {
    const char* what;
    std::string logs;
    std::function<void()> inChild;
  };
  const std::string small = Path("small");
  std::filesystem::create_directory(small);
  struct Mount {
    std::string folder;
    bool mounted = MountSmallFileSystem(folder);
    ~Mount() {
      if (mounted) umount(folder.c_str());
    }
  } const smallFileSystem{small};
  const bool mounted = smallFileSystem.mounted;
  std::vector<Case> cases = {
      // The same full disk without mounting: the file-size limit makes writes
      // past 64 KiB fail as a full file system does.
      {"file size limit", Logs(),
       [] {
         signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{64 << 10, 64 << 10};
         setrlimit(RLIMIT_FSIZE, &limit);
       }},
  };
  if (mounted) cases.push_back({"64 KiB file system", small, {}});
  for (const Case& c : cases) {
    // The script ends by itself once everything came: it would exit 0.
    CliProcess run(RunArguments("#WAIT DATA /END\n", c.logs), {Stream::kFile, "/dev/null"}, File("err"), c.inChild);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(c.logs + "/0000.LOG"); })) << c.what;
    device_.Send(Pattern(200000) + "END");
    EXPECT_EQ(run.Wait(kHangLimit), 3) << c.what;
    EXPECT_NE(ReadFile(Path("err")).find("received bytes were not recorded"), std::string::npos)
        << c.what << "\n"
        << ReadFile(Path("err"));
  }
  if (!mounted) GTEST_SKIP() << "a 64 KiB tmpfs cannot be mounted here (needs root); the file-size limit case ran";
}

TEST_F(CliPipelineTest, ALogFolderRemovedDuringTheRunIsARecordingFailure) {
  // The script ends by itself once everything came: it would exit 0.
  CliProcess run(RunArguments("#WAIT DATA /END\n", Logs()), File("out"), File("err"));
  ASSERT_TRUE(RunIsLogging());
  device_.Send("before");
  ASSERT_TRUE(WaitUntil([&] { return Log() == "before"; }));
  std::filesystem::remove_all(Logs());
  // The bytes go on until the runner looks again and tells.
  const std::string told = "ログファイルに書き込めない[" + Logs() + "/0000.LOG]";
  EXPECT_TRUE(WaitUntil([&] {
    device_.Send("more");
    return ReadFile(Path("err")).find(told) != std::string::npos;
  })) << ReadFile(Path("err"));
  device_.Send("END");
  EXPECT_EQ(run.Wait(kHangLimit), 3);
  EXPECT_NE(ReadFile(Path("err")).find("received bytes were not recorded"), std::string::npos) << ReadFile(Path("err"));
}

TEST_F(CliPipelineTest, ARecordingFailureOutranksEveryEndButAStopSignal) {
  const auto fileSizeLimit = [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 << 10, 64 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  const char* forever = "#LOOP\n#WAIT TIME 1 S\n#END\n";
  const struct {
    const char* what;
    const char* script;
    std::vector<std::string> options;
    bool logFull;  // the log folder takes 64 KiB; otherwise --mon cannot be written
    RunEnding ending;
    int status;
    const char* told;
  } cases[] = {
      {"#EXIT 7, log full", "#WAIT DATA /END\n#EXIT 7\n", {}, true, RunEnding::kItself, 3, "not recorded"},
      {"time-out, log full", forever, {"--timeout", "2"}, true, RunEnding::kTimeOut, 3, "not recorded"},
      {"time-out, --mon /dev/full",
       forever,
       {"--timeout", "2", "--mon", "/dev/full"},
       false,
       RunEnding::kTimeOut,
       3,
       "cannot write /dev/full: No space left on device"},
      {"SIGTERM, log full", forever, {}, true, RunEnding::kStopSignal, 143, "not recorded"},
      {"lost port, log full", forever, {}, true, RunEnding::kLostPort, 3, "not recorded"},  // last: hangs up
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(Logs());
    std::filesystem::create_directory(Logs());
    std::vector<std::string> arguments = RunArguments(c.script, Logs());
    arguments.insert(arguments.begin() + 1, c.options.begin(), c.options.end());
    CliProcess run(arguments, {Stream::kFile, "/dev/null"}, File("err"),
                   c.logFull ? fileSizeLimit : std::function<void()>());
    ASSERT_TRUE(RunIsLogging()) << c.what;
    device_.Send(Pattern(100000) + (c.ending == RunEnding::kItself ? "END" : ""));
    if (c.ending == RunEnding::kStopSignal || c.ending == RunEnding::kLostPort) {
      ASSERT_TRUE(WaitUntil([&] {
        return ReadFile(Path("err")).find("ログファイルに書き込めない") != std::string::npos;
      })) << c.what;
      if (c.ending == RunEnding::kStopSignal) run.Signal(SIGTERM);
      if (c.ending == RunEnding::kLostPort) device_.CloseMaster();
    }
    EXPECT_EQ(run.Wait(kHangLimit), c.status) << c.what << "\n" << ReadFile(Path("err"));
    EXPECT_NE(ReadFile(Path("err")).find(c.told), std::string::npos) << c.what << "\n" << ReadFile(Path("err"));
  }
}

// The lines of a saved monitor file, each without its CR LF; fails the test
// on a line that does not end so.
std::vector<std::string> SavedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a cut line at byte " << start;
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST_F(CliPipelineTest, TheMonitorFileGetsEveryLineOfTheRunAsItFinishes) {
  // 3,000 lines, far more than the monitor keeps.
  const std::string mon = Path("run.mon");
  const trelvani::CliRun whole =
      Cli("run --port loopback --mon " + mon + " " + Write("n.scr", "#LOOP 1500\n/A\n#WAIT DATA /A\n#END\n"));
  EXPECT_EQ(whole.status, 0) << whole.err;
  std::string printed;
  for (const std::string& line : SavedLines(ReadFile(mon))) printed += line + "\n";
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 3000);
  EXPECT_TRUE(printed == whole.out) << "the file holds what stdout printed";

  // A run killed outright keeps the lines finished so far, each whole. Only
  // the write under way may be cut short: the system ends a killed write at
  // a page boundary. The file of the run before goes first, or it would pass
  // for this run's.
  std::filesystem::remove(mon);
  CliProcess killed({"run", "--port", "loopback", "--mon", mon, Write("f.scr", "#LOOP\n/A\n#WAIT DATA /A\n#END\n")},
                    File("out"), File("err"));
  ASSERT_TRUE(WaitUntil([&] { return FileSize(mon) > 100 * 69; }));
  killed.Signal(SIGKILL);
  killed.Wait(kHangLimit);
  std::string saved = ReadFile(mon);
  const std::size_t lastLineEnd = saved.rfind("\r\n");
  ASSERT_NE(lastLineEnd, std::string::npos);
  const std::string cut = saved.substr(lastLineEnd + 2);
  saved.resize(lastLineEnd + 2);
  const std::vector<std::string> kept = SavedLines(saved);
  EXPECT_GT(kept.size(), 100u);
  for (const std::string& line : kept) EXPECT_EQ(line.size(), 67u) << line;
  // Sent and received lines alternate, so the cut one starts as the line
  // before the last whole one (its CR at most).
  ASSERT_GE(kept.size(), 2u);
  EXPECT_TRUE((kept[kept.size() - 2] + "\r").starts_with(cut)) << "not the start of a line: " << cut;
}

TEST_F(CliPipelineTest, OutputFilesThatAreFifosNeverHoldUpTheRun) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string script = Write("s.scr", "/A\n");
  // Nobody reads the FIFO: the run ends at once, saying so.
  for (const char* option : {"--mon", "--err", "--cod"}) {
    CliProcess run({"run", "--port", "loopback", option, fifo, script}, File("out"), File("err"));
    EXPECT_EQ(run.Wait(kHangLimit), 3) << option;
    EXPECT_NE(ReadFile(Path("err")).find("cannot write " + fifo + ": no program reads this FIFO"), std::string::npos)
        << option << "\n"
        << ReadFile(Path("err"));
  }
  // A reader that opened it and never reads: the time-out and signals still
  // end the run, and the lines the file did not get are told.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Paced so that the pipe fills within a second without burying the run in
  // more lines than a sanitizer build can show before its time-out.
  std::string burst;
  for (int line = 0; line < 8; ++line) burst += "/" + std::string(96, 'x') + "\n";
  const std::string forever = Write("f.scr", "#LOOP\n" + burst + "#WAIT DATA /x\n#WAIT TIME 1 MS\n#END\n");
  for (const char* ending : {"time-out", "SIGTERM"}) {
    std::vector<std::string> arguments = {"run", "--port", "loopback", "--mon", fifo, forever};
    if (ending == std::string("time-out")) arguments.insert(arguments.begin() + 1, {"--timeout", "2"});
    CliProcess run(arguments, {Stream::kFile, "/dev/null"}, File("err"));
    if (ending == std::string("SIGTERM")) {
      // The pipe is full once the reader's end holds its 64 KiB.
      ASSERT_TRUE(WaitUntil([&] {
        int held = 0;
        return ioctl(reader, FIONREAD, &held) == 0 && held >= 60000;
      }));
      run.Signal(SIGTERM);
    }
    EXPECT_EQ(run.Wait(kHangLimit), ending == std::string("time-out") ? 3 : 143) << ending;
    EXPECT_NE(ReadFile(Path("err")).find("--mon " + fifo + ": "), std::string::npos) << ending << "\n"
                                                                                     << ReadFile(Path("err"));
    char drained[1 << 16];
    while (read(reader, drained, sizeof drained) > 0) {
    }
  }
  close(reader);
}

// The next line the run prints on its stdout pipe, waited for within
// kHangLimit; "" when none came. `pending` keeps what came after it.
std::string NextLine(int pipe, std::string& pending) {
  const auto giveUpAt = SteadyClock::now() + kHangLimit;
  while (pending.find('\n') == std::string::npos && SteadyClock::now() < giveUpAt) {
    pollfd readable{pipe, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(pipe, chunk, sizeof chunk);
    if (got <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(got));
  }
  const std::size_t end = pending.find('\n');
  if (end == std::string::npos) return "";
  std::string line = pending.substr(0, end);
  pending.erase(0, end + 1);
  return line;
}

// A device that shows a prompt and waits: a reader down the pipe (grep
// login:) sees the line once the line gap has passed in silence, and what
// the device sends next starts a line of its own.
TEST_F(CliPipelineTest, APromptWithoutALineEndReachesAPipeAfterTheLineGap) {
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--timestamps"}}) {
    const std::string what = options.empty() ? "without times" : "with times";
    std::filesystem::remove_all(Logs());
    std::filesystem::create_directory(Logs());
    std::vector<std::string> arguments = RunArguments("#WAIT DATA /x\n", Logs());
    arguments.insert(arguments.begin() + 1, options.begin(), options.end());
    CliProcess run(arguments, {Stream::kPipe}, File("err"));
    ASSERT_TRUE(RunIsLogging()) << what;
    device_.Send("login: ");
    std::string pending;
    const std::string prompt = NextLine(run.OutPipe(), pending);
    EXPECT_TRUE(prompt.ends_with("R: 6C 6F 67 69 6E 3A 20                            login:          "))
        << what << ": " << prompt;
    device_.Send("x");
    const std::string answer = NextLine(run.OutPipe(), pending);
    EXPECT_TRUE(answer.ends_with("R: 78                                              x               "))
        << what << ": " << answer;
    EXPECT_EQ(run.Wait(kHangLimit), 0) << what << "\n" << ReadFile(Path("err"));
  }
}

TEST_F(CliPipelineTest, AStopSignalWhileANetworkPortOpensEndsTheRunAtOnce) {
  // A server that takes the connection and never answers the start.
  trelvani::testing::LocalServer server;
  CliProcess run({"run", "--port", "rfc2217://127.0.0.1:" + std::to_string(server.Port()), Write("s.scr", "/A\n")},
                 File("out"), File("err"));
  ASSERT_TRUE(server.Accept());
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(kHangLimit), 143) << ReadFile(Path("err"));
}

TEST_F(CliPipelineTest, AFileChangeThatFindsNoFreeNumberEndsTheRunWithStatus3) {
  for (int number = 0; number < 9999; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "/%04d.LOG", number);
    std::ofstream(Logs() + name);
  }
  CliProcess run(RunArguments("#LOG a\n#FCHANGE\n#LOG b\n", Logs()), File("out"), File("err"));
  EXPECT_EQ(run.Wait(kHangLimit), 3);
  EXPECT_EQ(ReadFile(Logs() + "/9999.LOG"), "a");
  EXPECT_NE(ReadFile(Path("err")).find("1 received bytes were not recorded"), std::string::npos)
      << ReadFile(Path("err"));
}

}  // namespace
