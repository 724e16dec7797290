#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/process_start.h"
#include "cli/standard_streams.h"

namespace trelvani {
namespace {

// The signal that cuts a stuck write short. Its handler does nothing and is
// installed without SA_RESTART, so the write returns early (EINTR, or the
// count written so far).
constexpr int kInterruptSignal = SIGUSR1;

void DoNothing(int) {}

sigset_t InterruptSignalSet() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, kInterruptSignal);
  return signals;
}

}  // namespace

int StreamDescriptor(StandardStream stream) {
  if (stream == StandardStream::kInput) return STDIN_FILENO;
  return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

bool IsTerminal(StandardStream stream) {
  return isatty(StreamDescriptor(stream)) != 0;
}

// POSIX streams pass bytes unchanged already, and the terminal decodes them;
// what is left is the closed descriptors, SIGPIPE and the interruption.
void PrepareStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // The lowest free descriptor is the closed one: open hands it out.
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDWR);
  }
  signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = DoNothing;
  sigemptyset(&action.sa_mask);
  sigaction(kInterruptSignal, &action, nullptr);
  const sigset_t signals = InterruptSignalSet();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

StreamWrite WriteToDescriptor(int fd, std::string_view bytes, const std::atomic<bool>* stop) {
  StreamWrite result;
  while (result.count < bytes.size()) {
    if (stop != nullptr && stop->load()) {
      result.outcome = WriteOutcome::kInterrupted;
      return result;
    }
    const ssize_t written = write(fd, bytes.data() + result.count, bytes.size() - result.count);
    if (written > 0) {
      result.count += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      // A stream the shell left non-blocking: wait for room as a blocking one does.
      pollfd room{fd, POLLOUT, 0};
      poll(&room, 1, -1);
    } else {
      NoteFailedWrite(written < 0 ? errno : 0, result);
      return result;
    }
  }
  return result;
}

void AllowWriteInterruptions() {
  const sigset_t signals = InterruptSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

void InterruptWrites(std::thread& writer) {
  pthread_kill(writer.native_handle(), kInterruptSignal);
}

struct TerminalOutputAsWritten::Saved {
  termios settings;
};

TerminalOutputAsWritten::TerminalOutputAsWritten() {
  termios settings{};
  if (isatty(STDOUT_FILENO) == 0 || tcgetattr(STDOUT_FILENO, &settings) != 0) return;
  saved_ = std::make_unique<Saved>(Saved{settings});
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(STDOUT_FILENO, TCSADRAIN, &settings);
}

TerminalOutputAsWritten::~TerminalOutputAsWritten() {
  if (saved_) tcsetattr(STDOUT_FILENO, TCSADRAIN, &saved_->settings);
}

}  // namespace trelvani
