/*
 * Starts the programs under test as child processes and tells the benchmark when each is ready to
 * receive. Every program is built from an argument list, a stdout path and a temporary folder that
 * takes its stderr; readiness is then polled from outside, by an open port or by a file that
 * appears. The folder has to outlive the program, since scripts, logs and messages are in it. Call
 * WaitUntilReady before sending traffic, and Messages when a run fails.
 */
#include "port_programs.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace trelvani::bench {
namespace {

constexpr auto kReadyPollInterval = std::chrono::milliseconds(1);

std::filesystem::path WrittenScript(const TempFolder& folder, const std::string& script) {
  const std::filesystem::path path = folder.Path() / "bench.scr";
  WriteTextFile(path, script);
  return path;
}

std::filesystem::path LogFolderIn(const TempFolder& folder) {
  return folder.Path() / "log";
}

// An existing folder is accepted, so a second call is harmless. Only the last path level is
// created: the TempFolder itself must be there already.
std::filesystem::path CreatedLogFolder(const TempFolder& folder) {
  std::filesystem::create_directory(LogFolderIn(folder));
  return LogFolderIn(folder);
}

std::vector<std::string> TrelvaniArguments(const std::string& port, const std::filesystem::path& logFolder,
                                           const std::vector<std::string>& options,
                                           const std::filesystem::path& script) {
  std::vector<std::string> arguments = {TRELVANI_CLI, "run",
                                        "--port",     port,
                                        "--log-dir",  logFolder.string(),
                                        "--timeout",  std::to_string(TrelvaniRun::kTimeoutSeconds)};
  // The caller's options go in ahead of the script, which stays the last argument.
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(script.string());
  return arguments;
}

// The system's Python, which has pyserial from the python3-serial package.
std::vector<std::string> PythonArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/usr/bin/python3", TRELVANI_PYSERIAL_PEER};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace

TempFolder::TempFolder() {
  // mkdtemp overwrites the six X's in place, so it needs a writable string, and the finished name
  // is read back from it afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "trelvani-link-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Text may still sit in the stream's buffer after <<, so a full disk can show up only at the
  // flush. A failed open is caught here as well, because the stream stays in its failed state.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Any error counts as size 0, not only a missing file, so a caller can poll for growth before the
// reader has created its output.
std::uintmax_t FileSize(const std::filesystem::path& path) {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(path, missing);
  return missing ? 0 : size;
}

// The condition is tested before the clock, so even a bound of 0 gives it one look, and success
// found after the last sleep still counts. The wait may overrun the bound by about one interval.
bool WaitUntil(const std::function<bool()>& done, std::chrono::microseconds bound, std::chrono::microseconds interval) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

// messages_ is declared before process_ and so is initialised first, which the child's stderr path
// relies on. "/bin/cat" gives "cat.err" in the folder. An empty argv throws std::out_of_range from
// at(0).
PortProgram::PortProgram(const std::vector<std::string>& argv, const std::string& stdoutPath, const TempFolder& folder)
    : messages_(folder.Path() / (std::filesystem::path(argv.at(0)).filename().string() + ".err")),
      process_(argv, stdoutPath, messages_.string()) {}

std::string PortProgram::Messages() const {
  const std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(messages_);
  std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text.empty() ? "(no message)" : text;
}

BaselineProgram::BaselineProgram(const std::vector<std::string>& argv, const std::string& port,
                                 const std::string& stdoutPath, const TempFolder& folder)
    : PortProgram(argv, stdoutPath, folder), port_(port) {}

bool BaselineProgram::WaitUntilReady(std::chrono::milliseconds bound) {
  ChildProcess& process = Process();
  // An early exit ends the wait at once instead of using up the bound. Both conditions are then
  // tested again, because the wait's result does not tell which of them ended it.
  WaitUntil([&] { return process.HasOpen(port_) || process.HasExited(); }, bound, kReadyPollInterval);
  return process.HasOpen(port_) && !process.HasExited();
}

// The base class starts the child, so its arguments must create the log folder and write the
// script first. logFolder_ is not yet initialised at that point, which is why the path is worked
// out by LogFolderIn both times.
TrelvaniRun::TrelvaniRun(const std::string& port, const std::string& script, const TempFolder& folder,
                         const std::vector<std::string>& options)
    : PortProgram(TrelvaniArguments(port, CreatedLogFolder(folder), options, WrittenScript(folder, script)),
                  "/dev/null", folder),
      logFolder_(LogFolderIn(folder)) {}

bool TrelvaniRun::WaitUntilReady(std::chrono::milliseconds bound) {
  ChildProcess& process = Process();
  WaitUntil([&] { return std::filesystem::exists(LogFile()) || process.HasExited(); }, bound, kReadyPollInterval);
  return std::filesystem::exists(LogFile()) && !process.HasExited();
}

std::vector<std::string> MonitorTimeOptions(bool timed) {
  return timed ? std::vector<std::string>{"--timestamps"} : std::vector<std::string>{};
}

std::unique_ptr<testing::Ser2netServer> StartSer2net(const std::string& slave) {
  return std::make_unique<testing::Ser2netServer>(
      slave, testing::Ser2netServer::Mode::kRfc2217,
      std::vector<std::string>{"chardelay: false", "dev-to-net-bufsize: 65536", "net-to-dev-bufsize: 65536"});
}

// The interpreter is argv[0], so the messages go to "python3.err", whatever the peer script is
// called.
PyserialPeer::PyserialPeer(const std::vector<std::string>& arguments, const std::filesystem::path& readyFile,
                           const TempFolder& folder)
    : PortProgram(PythonArguments(arguments), "/dev/null", folder), readyFile_(readyFile) {}

bool PyserialPeer::WaitUntilReady(std::chrono::milliseconds bound) {
  ChildProcess& process = Process();
  // Existence is enough, an empty file included: a receiving peer can name its output file here,
  // which holds nothing before the traffic starts.
  WaitUntil([&] { return std::filesystem::exists(readyFile_) || process.HasExited(); }, bound, kReadyPollInterval);
  return std::filesystem::exists(readyFile_) && !process.HasExited();
}

}  // namespace trelvani::bench
