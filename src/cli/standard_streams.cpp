/*
 * Turns failed writes into outcomes and exit statuses, telling a reader that went away from other
 * errors, both for single writes and for the last flush.
 */
#include "cli/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/exit_codes.h"

namespace trelvani {

void NoteFailedWrite(int error, StreamWrite& result) {
  if (error == EPIPE) {
    result.outcome = WriteOutcome::kReaderGone;
    return;
  }
  result.outcome = WriteOutcome::kFailed;
  result.error = error != 0 ? std::strerror(error) : "the stream took no bytes";
}

int PrintOnStdout(std::string_view text) {
  const StreamWrite written = WriteToStream(StandardStream::kOutput, text);
  switch (written.outcome) {
    case WriteOutcome::kWritten:
    case WriteOutcome::kInterrupted:
      return kExitOk;
    case WriteOutcome::kReaderGone:
      return kExitReaderGone;
    case WriteOutcome::kFailed:
      break;
  }
  std::fprintf(stderr, "trelvani-cli: stdout: %s\n", written.error.c_str());
  return kExitIoError;
}

int FinishStandardStreams(int status) {
  std::cout.flush();
  // The stream state and ferror also show a write that failed earlier, when nothing is left to
  // flush.
  const bool outFailed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (outFailed) std::fprintf(stderr, "trelvani-cli: stdout could not be written\n");
  const bool errFailed = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  // A status that already tells of a failure or a signal is kept: 124 stays 124, while 0 becomes
  // kExitIoError.
  const bool normal = status == kExitOk || status == kExitScriptMessages;
  return (outFailed || errFailed) && normal ? kExitIoError : status;
}

}  // namespace trelvani
