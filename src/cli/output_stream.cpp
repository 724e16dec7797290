#include "cli/output_stream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/open_file.h"

namespace trelvani {
namespace {

// How long Abandon keeps cutting the writer's waits short before it leaves
// the thread to end by itself.
constexpr auto kAbandonLimit = std::chrono::seconds(1);
constexpr auto kInterruptInterval = std::chrono::milliseconds(5);

std::uint64_t CountLines(std::string_view text) {
  return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// What `text` counts as when it is not written: its lines, or its bytes.
std::uint64_t Units(std::string_view text, bool countBytes) {
  return countBytes ? text.size() : CountLines(text);
}

}  // namespace

OutputStream::OutputStream(int descriptor, Descriptor ownership, std::size_t capacity, std::function<void()> changed)
    : capacity_(capacity), state_(std::make_shared<State>()) {
  writer_ = std::thread([descriptor, ownership, state = state_, changed = std::move(changed)] {
    Write(descriptor, ownership, state, changed);
  });
}

OutputStream::~OutputStream() {
  Abandon();
}

void OutputStream::Close(int descriptor, State& state) {
  const bool closed = CloseDescriptor(descriptor);
  const int error = errno;
  std::lock_guard lock(state.mutex);
  if (!closed && state.failure.empty() && !state.readerGone) state.failure = std::strerror(error);
}

void OutputStream::Write(int descriptor, Descriptor ownership, const std::shared_ptr<State>& state,
                         const std::function<void()>& changed) {
  AllowWriteInterruptions();
  std::string taken;
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->queued.wait(lock, [&state] { return !state->queue.empty() || state->ending; });
    if (state->queue.empty()) break;
    taken.clear();
    taken.swap(state->queue);
    state->writing = taken.size();
    lock.unlock();
    const StreamWrite written = WriteToDescriptor(descriptor, taken, &state->stop);
    lock.lock();
    state->writing = 0;
    if (written.outcome == WriteOutcome::kInterrupted) {
      state->notWritten += Units(std::string_view(taken).substr(written.count), state->countBytes) +
                           Units(state->queue, state->countBytes);
      state->queue.clear();
      break;
    }
    state->readerGone = written.outcome == WriteOutcome::kReaderGone;
    if (written.outcome == WriteOutcome::kFailed) state->failure = written.error;
    const bool ended = written.outcome != WriteOutcome::kWritten;
    if (ended) state->queue.clear();
    // Once abandoned, whatever `changed` wakes may be gone.
    if (!state->stop && (ended || (state->awaited && state->queue.empty()))) {
      lock.unlock();
      changed();
      lock.lock();
    }
    if (ended) break;
  }
  if (ownership == Descriptor::kOwned) {
    lock.unlock();
    Close(descriptor, *state);
    lock.lock();
  }
  state->finished = true;
  state->queued.notify_all();
}

std::size_t OutputStream::Put(std::string& lines) {
  std::uint64_t skipped = 0;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->finished || state_->readerGone || !state_->failure.empty()) {
      lines.clear();
      return 0;
    }
    const std::size_t used = state_->queue.size() + state_->writing;
    const std::size_t room = capacity_ > used ? capacity_ - used : 0;
    std::size_t fits = lines.size();
    if (fits > room && state_->countBytes) {
      fits = room;
      skipped = lines.size() - fits;
      state_->notWritten += skipped;
    } else if (fits > room) {
      // Whole lines only: up to the last line feed that fits.
      const std::size_t lastEnd = room == 0 ? std::string::npos : lines.rfind('\n', room - 1);
      fits = lastEnd == std::string::npos ? 0 : lastEnd + 1;
      skipped = CountLines(std::string_view(lines).substr(fits));
      state_->notWritten += skipped;
    }
    if (state_->queue.empty() && fits == lines.size()) {
      state_->queue.swap(lines);
    } else {
      state_->queue.append(lines, 0, fits);
    }
  }
  lines.clear();
  state_->queued.notify_one();
  return static_cast<std::size_t>(skipped);
}

void OutputStream::CountBytes() {
  std::lock_guard lock(state_->mutex);
  state_->countBytes = true;
}

bool OutputStream::Settled() const {
  std::lock_guard lock(state_->mutex);
  return state_->finished || state_->readerGone || !state_->failure.empty() ||
         (state_->queue.empty() && state_->writing == 0);
}

void OutputStream::AwaitSettled() {
  std::lock_guard lock(state_->mutex);
  state_->awaited = true;
}

void OutputStream::Abandon() {
  if (!writer_.joinable()) return;
  std::unique_lock lock(state_->mutex);
  state_->ending = true;
  state_->stop = true;
  state_->queued.notify_all();
  // A writer in the middle of a write may have looked at the flag just
  // before: cut its waits short until it has ended.
  const auto giveUpAt = std::chrono::steady_clock::now() + kAbandonLimit;
  while (!state_->finished && std::chrono::steady_clock::now() < giveUpAt) {
    if (state_->queued.wait_for(lock, kInterruptInterval, [this] { return state_->finished.load(); })) break;
    lock.unlock();
    InterruptWrites(writer_);
    lock.lock();
  }
  const bool finished = state_->finished;
  lock.unlock();
  // A write the system does not let go of (a hung network file) keeps its
  // thread; the thread owns its state and ends whenever the write does.
  if (finished) {
    writer_.join();
  } else {
    writer_.detach();
  }
}

std::uint64_t OutputStream::LinesNotWritten() const {
  std::lock_guard lock(state_->mutex);
  return state_->notWritten;
}

bool OutputStream::ReaderGone() const {
  std::lock_guard lock(state_->mutex);
  return state_->readerGone;
}

std::string OutputStream::Failure() const {
  std::lock_guard lock(state_->mutex);
  return state_->failure;
}

}  // namespace trelvani
