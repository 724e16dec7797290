// The engine's file transfers: a transfer instruction starts a TransferJob
// and its process waits in PS_TRANSFER; the worker's steps serve the job and
// end it (see Engine::EngineStep and transfer_job.h).
#include <algorithm>
#include <optional>
#include <utility>

#include "channel/status_texts.h"
#include "engine/engine.h"

namespace trelvani {

bool Engine::TransferActive() const {
  Lock lock(mutex_);
  return transfer_ != nullptr;
}

void Engine::AbandonTransfer() {
  std::unique_ptr<TransferJob> job;
  {
    Lock lock(mutex_);
    job = std::move(transfer_);
    transferOwner_ = nullptr;
    transferShown_.reset();
  }
  if (job) job->Abandon();
  // The job's destructor waits for its thread, which never needs the lock.
}

void Engine::CutTransferLoose() {
  if (transfer_ && transferOwner_ != nullptr) transfer_->Cancel();
  transferOwner_ = nullptr;
}

bool Engine::StartLooseTransfer(const TransferStep& step) {
  {
    Lock lock(mutex_);
    if (state_.running != 0 || transfer_) return false;
    transferStep_ = step;
    transferOwner_ = nullptr;
    StartTransferJob();
  }
  // This thread's status texts are shown at once (channel.h).
  ReportEngineStatus(channel_, TransferStartText(step));
  if (workArrived_) workArrived_();
  return true;
}

void Engine::CancelTransfer() {
  {
    Lock lock(mutex_);
    if (!transfer_) return;
    transfer_->Cancel();
  }
  if (workArrived_) workArrived_();
}

std::optional<TransferProgress> Engine::TransferProgressNow() const {
  Lock lock(mutex_);
  return transferShown_;
}

void Engine::StartTransferJob() {
  transferShown_ = TransferProgress{};
  transfer_ = std::make_unique<TransferJob>(
      ticks_,
      [this] {
        if (workArrived_) workArrived_();
      },
      TransferBody(transferStep_));
}

bool Engine::WaitWhileTransferRuns(ProcessSlot& slot) {
  if (!transfer_) return false;
  slot.state = PS_WAIT_PORT;
  return true;
}

void Engine::FeedTransfer(const std::uint8_t* bytes, std::size_t count) {
  if (transfer_) transfer_->Feed(std::span(bytes, count));
}

// The file is opened on the transfer's thread, now, not when the script was
// compiled.
bool Engine::ExecuteTransfer(Lock& lock, ProcessSlot& slot, Generation generation) {
  if (WaitWhileTransferRuns(slot)) return true;
  transferStep_ = MakeTransferStep(program_, *slot.pc);
  transferOwner_ = &slot;
  slot.state = PS_TRANSFER;
  StartTransferJob();
  return ShowUnlocked(lock, generation,
                      [this, text = TransferStartText(transferStep_)] { ReportEngineStatus(channel_, text); });
}

// The job stays while the lock is let go: only this worker ends it, and a
// start or a stop only cancels it.
bool Engine::ServeTransfer(Lock& lock, Generation generation) {
  if (!transfer_) return true;
  bool lost = false;
  if (!SendUnlocked(lock, generation, [this, &lost] { lost = port_.PortLost(); })) return false;
  if (lost) transfer_->LosePort();
  transfer_->TakeOutgoing(transferOutgoing_);
  const std::optional<TransferProgress> progress = transfer_->TakeProgress();
  if (progress) transferShown_ = progress;
  if (!transferOutgoing_.empty() || progress) {
    const bool sameRun = SendUnlocked(lock, generation, [this, &progress] {
      if (!transferOutgoing_.empty()) port_.Send(channel_, transferOutgoing_);
      if (!progress) return;
      port_.LetOut();
      ReportEngineStatus(channel_, TransferProgressText(transferStep_, *progress));
    });
    if (!sameRun) return false;
  }
  return !transfer_->Ended() || EndTransfer(lock, generation);
}

// The processes that waited for the port run their instruction again.
bool Engine::EndTransfer(Lock& lock, Generation generation) {
  const TransferResult result = transfer_->Finish();
  const std::size_t unread = transfer_->UnreadCount();
  transfer_.reset();
  transferShown_.reset();
  ProcessSlot* owner = std::exchange(transferOwner_, nullptr);
  for (ProcessSlot& slot : state_.slots) {
    if (slot.state == PS_WAIT_PORT) slot.state = PS_READY;
  }
  if (owner != nullptr && owner->state == PS_TRANSFER) {
    if (result.outcome == TransferOutcome::kCompleted) {
      MoveToNextInstruction(*owner);
      owner->unreadAfterTransfer = static_cast<std::uint32_t>(std::min(unread, kReceiveRingSize - 1));
    } else {
      for (ProcessSlot& slot : state_.slots) {
        if (slot.state != PS_IDLE) EndProcess(slot);
      }
      state_.transferFailed = true;
    }
  }
  return ShowUnlocked(lock, generation,
                      [this, text = TransferEndText(transferStep_, result)] { ReportEngineStatus(channel_, text); });
}

}  // namespace trelvani
