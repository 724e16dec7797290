#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace trelvani::bench {
namespace {

constexpr auto kReapInterval = std::chrono::milliseconds(1);

int ShellStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// In the child, between fork and exec: async-signal-safe calls only. When
// the program cannot be started, the reason goes into `failure`.
[[noreturn]] void ExecChild(char* const* argv, const char* stdoutPath, const char* stderrPath, int failure) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Close-on-exec: only the copies dup2 makes reach the program.
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = open(stdoutPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(stderrPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in >= 0 && out >= 0 && err >= 0) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execv(argv[0], argv);
  }
  const int error = errno;
  [[maybe_unused]] const ssize_t written = write(failure, &error, sizeof error);
  _exit(127);
}

// The number after `key` in a /proc status file, or 0.
std::uint64_t StatusField(const std::filesystem::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::istringstream field(line.substr(key.size()));
    std::uint64_t value = 0;
    field >> value;
    return value;
  }
  return 0;
}

// utime + stime (fields 14 and 15) of /proc/PID/stat. The command name in
// field 2 may hold blanks, so the count starts after its closing parenthesis.
std::uint64_t CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string skipped;
  for (int number = 3; number < 14; ++number) fields >> skipped;
  std::uint64_t utime = 0;
  std::uint64_t stime = 0;
  fields >> utime >> stime;
  return utime + stime;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& stdoutPath,
                           const std::string& stderrPath) {
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  // Returns once the child runs the program: until the exec, the child holds
  // the benchmark's own descriptors, which would make HasOpen lie.
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  pid_ = fork();
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid_ == 0) ExecChild(arguments.data(), stdoutPath.c_str(), stderrPath.c_str(), started[1]);
  close(started[1]);
  int error = 0;
  ssize_t count;
  do {
    count = read(started[0], &error, sizeof error);  // end of file: the exec closed the other end
  } while (count < 0 && errno == EINTR);
  close(started[0]);
  if (count == sizeof error) {
    waitpid(pid_, nullptr, 0);
    throw std::system_error(error, std::generic_category(), "cannot start " + argv.at(0));
  }
}

ChildProcess::~ChildProcess() {
  if (HasExited()) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
}

bool ChildProcess::HasExited() {
  if (status_) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  status_ = ShellStatus(status);
  return true;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!HasExited()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kReapInterval);
  }
  return status_;
}

int ChildProcess::Terminate(std::chrono::milliseconds bound) {
  if (HasExited()) return *status_;
  kill(pid_, SIGTERM);
  if (const std::optional<int> status = WaitForExit(bound)) return *status;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  status_ = ShellStatus(status);
  return *status_;
}

bool ChildProcess::HasOpen(const std::string& path) const {
  const std::filesystem::path descriptors = "/proc/" + std::to_string(pid_) + "/fd";
  std::error_code error;
  // The child may close a descriptor, or end, while it is looked at: no step here throws.
  for (std::filesystem::directory_iterator entry(descriptors, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry->path(), unreadable) == path) return true;
  }
  return false;
}

std::optional<ProcessUsage> SampleUsage(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  ProcessUsage usage;
  // A thread may end while it is looked at: no step here throws.
  for (std::filesystem::directory_iterator task(tasks, error), end; !error && task != end; task.increment(error)) {
    std::ifstream schedstat(task->path() / "schedstat");
    std::uint64_t runNanoseconds = 0;
    schedstat >> runNanoseconds;
    usage.cpuSeconds += static_cast<double>(runNanoseconds) * 1e-9;
    usage.contextSwitches += StatusField(task->path() / "status", "voluntary_ctxt_switches:");
    usage.contextSwitches += StatusField(task->path() / "status", "nonvoluntary_ctxt_switches:");
    ++usage.threads;
  }
  if (error || usage.threads == 0) return std::nullopt;
  usage.cpuTicks = CpuTicks(pid);
  return usage;
}

}  // namespace trelvani::bench
