// Writing to the runner's standard output and error as the standard tools
// do: a reader that goes away is an answer, not a death by SIGPIPE, a failed
// write is seen, and a write a stop must not wait for can be cut short.
// PrepareStandardStreams (process_start.h) readies them at start.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace trelvani {

enum class StandardStream { kInput, kOutput, kError };

enum class WriteOutcome {
  kWritten,      // every byte went out
  kReaderGone,   // the reading end was closed (EPIPE)
  kFailed,       // any other error: `error` has the system's text
  kInterrupted,  // `stop` was set while the write waited
};

struct StreamWrite {
  std::size_t count = 0;  // bytes that went out
  WriteOutcome outcome = WriteOutcome::kWritten;
  std::string error;
};

// A write that took nothing and failed with the system's `error` (0 when it
// failed without one): the reader went away (EPIPE) or the write failed.
// Sets the outcome and the text.
void NoteFailedWrite(int error, StreamWrite& result);

// The C library descriptor of a standard stream.
int StreamDescriptor(StandardStream stream);

// True when the standard stream is a terminal (a console on Windows).
bool IsTerminal(StandardStream stream);

// Writes every byte to the C library descriptor `descriptor` (a standard
// stream, or a file from OpenForWriting), waiting while the reader is slow.
// Ends early when `stop` is set (checked whenever InterruptWrites cuts a wait
// short; null: never).
StreamWrite WriteToDescriptor(int descriptor, std::string_view bytes, const std::atomic<bool>* stop = nullptr);

// WriteToDescriptor on a standard stream.
inline StreamWrite WriteToStream(StandardStream stream, std::string_view bytes,
                                 const std::atomic<bool>* stop = nullptr) {
  return WriteToDescriptor(StreamDescriptor(stream), bytes, stop);
}

// Writes `text` to stdout (WriteToStream) and returns the exit status it
// calls for: 0 when written, kExitReaderGone when the reader went away, or
// kExitIoError with the reason told on stderr.
int PrintOnStdout(std::string_view text);

// Call last in main with the command's exit status: flushes what went
// through the C and C++ libraries (the help text, messages on stderr) and
// returns kExitIoError instead of a normal status (0, or 1 for a compile with
// messages) when stdout or stderr could not be written; a failure of stdout is
// told on stderr.
int FinishStandardStreams(int status);

// The calling thread's writes may be interrupted from now on (a thread of
// its own that writes one stream).
void AllowWriteInterruptions();
// Cuts short a write that the thread `writer` waits in, so that it looks at
// its `stop` flag.
void InterruptWrites(std::thread& writer);

// While it lives, a terminal on stdout shows the bytes written as they are:
// its output processing (a line feed sent as CR LF) is off, and it is put
// back as it was at the end. Nothing changes for a stdout that is no
// terminal, nor on Windows, whose streams are binary already.
class TerminalOutputAsWritten {
 public:
  TerminalOutputAsWritten();
  TerminalOutputAsWritten(const TerminalOutputAsWritten&) = delete;
  TerminalOutputAsWritten& operator=(const TerminalOutputAsWritten&) = delete;
  ~TerminalOutputAsWritten();

 private:
  struct Saved;  // the terminal's settings before
  std::unique_ptr<Saved> saved_;
};

}  // namespace trelvani
