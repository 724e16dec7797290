// Windows: the standard streams and the output files are written through
// the C library's descriptors, in the binary mode PrepareStandardStreams gives them. A write
// cannot be cut short here: Abandon leaves a writer that waits on a stalled
// reader to end by itself.
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "cli/standard_streams.h"

namespace trelvani {

int StreamDescriptor(StandardStream stream) {
  if (stream == StandardStream::kInput) return 0;
  return stream == StandardStream::kOutput ? 1 : 2;
}

bool IsTerminal(StandardStream stream) {
  return _isatty(StreamDescriptor(stream)) != 0;
}

StreamWrite WriteToDescriptor(int fd, std::string_view bytes, const std::atomic<bool>* stop) {
  StreamWrite result;
  while (result.count < bytes.size()) {
    if (stop != nullptr && stop->load()) {
      result.outcome = WriteOutcome::kInterrupted;
      return result;
    }
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - result.count, INT_MAX);
    const int written = _write(fd, bytes.data() + result.count, static_cast<unsigned>(chunk));
    if (written > 0) {
      result.count += static_cast<std::size_t>(written);
    } else {
      NoteFailedWrite(written < 0 ? errno : 0, result);
      return result;
    }
  }
  return result;
}

void AllowWriteInterruptions() {}

void InterruptWrites(std::thread&) {}

struct TerminalOutputAsWritten::Saved {};

TerminalOutputAsWritten::TerminalOutputAsWritten() = default;

TerminalOutputAsWritten::~TerminalOutputAsWritten() = default;

}  // namespace trelvani
