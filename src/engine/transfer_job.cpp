/*
 * Lets a transfer written with blocking reads and writes run on its own thread while the worker
 * serves it in short calls. Written bytes go through outbox_ to TakeOutgoing, and received bytes
 * come from Feed through inbox_ to the read. mutex_ guards both buffers, the counters, the
 * progress and the result, and changed_ wakes the transfer thread when one of its waits may be
 * over. wakeMutex_ is separate, so that the `wake` hook can run without mutex_.
 */
#include "engine/transfer_job.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace trelvani {
namespace {

const std::string kAbandonedReason = "the port's worker has ended";
// The outcome says it all; the port's own reason is told by the port.
const std::string kLostReason;

}  // namespace

class TransferJob::Link final : public ByteLink {
 public:
  explicit Link(TransferJob& job) : job_(job) {}

  LinkWrite Write(std::span<const std::uint8_t> bytes) override {
    std::unique_lock lock(job_.mutex_);
    if (job_.lostReason_) return {false, *job_.lostReason_};
    job_.outbox_.insert(job_.outbox_.end(), bytes.begin(), bytes.end());
    // Numbers this write. TakeOutgoing raises writesTaken_ to writesGiven_, so the write with
    // ticket 3 is over as soon as writesTaken_ is 3 or more.
    const std::uint64_t ticket = ++job_.writesGiven_;
    lock.unlock();
    job_.Wake();
    lock.lock();
    job_.changed_.wait(lock, [&] { return job_.writesTaken_ >= ticket || job_.lostReason_; });
    // Bytes already taken count as written, even if the port was lost before this thread got to
    // run again.
    if (job_.writesTaken_ < ticket) return {false, *job_.lostReason_};
    return {};
  }

  // The worker is told once that a read waits for time, so that it ticks the
  // clock up to the deadline even when nothing else is due. One byte per
  // read: the protocol then never holds bytes past those it needs, and what
  // it left unread at its end is exactly what stays here (UnreadCount).
  LinkRead Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    std::unique_lock lock(job_.mutex_);
    const std::uint64_t deadline =
        job_.clock_.NowMs() + static_cast<std::uint64_t>(std::max<std::int64_t>(timeout.count(), 0));
    // A read compares the count of cancels with the one at its start instead of testing cancel_. A
    // read begun after a cancel can therefore still wait, for instance for the peer's answer.
    const std::uint64_t cancels = job_.cancels_;
    const auto waits = [&] {
      return job_.inbox_.empty() && !job_.lostReason_ && job_.cancels_ == cancels && job_.clock_.NowMs() < deadline;
    };
    if (waits()) {
      // Set before the wake, so that the worker's DueInMs already sees the deadline.
      job_.readDeadline_ = deadline;
      lock.unlock();
      job_.Wake();
      lock.lock();
      job_.changed_.wait(lock, [&] { return !waits(); });
      job_.readDeadline_.reset();
    }
    // A loss comes before bytes still in the inbox: those stay unread.
    if (job_.lostReason_) return {0, true, *job_.lostReason_};
    // After a time-out or a cancel the inbox can be empty; count is then 0 and the read returns no
    // bytes without reporting a loss.
    const std::size_t count = std::min<std::size_t>({buffer.size(), job_.inbox_.size(), 1});
    std::copy_n(job_.inbox_.begin(), count, buffer.begin());
    job_.inbox_.erase(job_.inbox_.begin(), job_.inbox_.begin() + static_cast<std::ptrdiff_t>(count));
    return {count, false, ""};
  }

 private:
  TransferJob& job_;
};

TransferJob::TransferJob(const Clock& clock, std::function<void()> wake, Body body)
    : clock_(clock), wake_(std::move(wake)), link_(std::make_unique<Link>(*this)) {
  thread_ = std::thread([this, body = std::move(body)] { Run(body); });
}

TransferJob::~TransferJob() {
  // Must come before the join: a thread waiting in a read or write would otherwise have nobody
  // left to release it.
  Abandon();
  if (thread_.joinable()) thread_.join();
}

void TransferJob::Run(const Body& body) {
  TransferResult result = body(
      TransferContext{*link_, clock_, cancel_, [this](const TransferProgress& progress) { SetProgress(progress); }});
  {
    // Result and flag change under one lock, so whoever sees Ended() also finds the result in
    // place.
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
    ended_ = true;
  }
  Wake();
}

void TransferJob::SetProgress(const TransferProgress& progress) {
  {
    std::lock_guard lock(mutex_);
    progress_ = progress;
  }
  Wake();
}

void TransferJob::Wake() {
  // Held during the hook, so that no wake runs once Abandon has passed this mutex. The hook itself
  // must therefore not call Abandon, which would lock the same mutex again.
  std::lock_guard lock(wakeMutex_);
  if (!wakeAbandoned_ && wake_) wake_();
}

void TransferJob::Feed(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  std::lock_guard lock(mutex_);
  inbox_.insert(inbox_.end(), bytes.begin(), bytes.end());
  changed_.notify_all();
}

void TransferJob::TimePassed() {
  std::lock_guard lock(mutex_);
  if (readDeadline_ && clock_.NowMs() >= *readDeadline_) changed_.notify_all();
}

void TransferJob::TakeOutgoing(std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::lock_guard lock(mutex_);
  // Compares the counters, not the outbox: a write of zero bytes also waits to be taken.
  if (writesTaken_ == writesGiven_) return;
  bytes.swap(outbox_);
  writesTaken_ = writesGiven_;
  changed_.notify_all();
}

std::optional<TransferProgress> TransferJob::TakeProgress() {
  std::lock_guard lock(mutex_);
  return std::exchange(progress_, std::nullopt);
}

std::size_t TransferJob::UnreadCount() const {
  std::lock_guard lock(mutex_);
  return inbox_.size();
}

bool TransferJob::Ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

TransferResult TransferJob::Finish() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return result_;
}

std::int32_t TransferJob::DueInMs() const {
  std::lock_guard lock(mutex_);
  // Whatever the worker can collect comes before a deadline, since it needs no time to pass.
  if (writesTaken_ != writesGiven_ || progress_ || ended_) return 0;
  if (!readDeadline_) return -1;
  const std::uint64_t now = clock_.NowMs();
  if (now >= *readDeadline_) return 0;
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(*readDeadline_ - now, std::numeric_limits<std::int32_t>::max()));
}

void TransferJob::Cancel() {
  // Set before the count goes up, so that the code whose read is cut short finds the flag already
  // true.
  cancel_.store(true);
  std::lock_guard lock(mutex_);
  ++cancels_;
  changed_.notify_all();
}

void TransferJob::Abandon() {
  {
    std::lock_guard lock(wakeMutex_);
    wakeAbandoned_ = true;
  }
  cancel_.store(true);
  std::lock_guard lock(mutex_);
  // The first reason stays; a later loss or abandonment does not replace it.
  if (!lostReason_) lostReason_ = kAbandonedReason;
  changed_.notify_all();
}

// Unlike Abandon, this leaves the wake hook working, so the worker still hears of the transfer's
// end.
void TransferJob::LosePort() {
  std::lock_guard lock(mutex_);
  if (!lostReason_) lostReason_ = kLostReason;
  changed_.notify_all();
}

}  // namespace trelvani
