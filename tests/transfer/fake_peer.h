// The other side of a transfer, played in the test's own thread on a fake
// clock: each write of the transfer is answered at once by a function the
// test gives, and a read that finds nothing lets the fake time pass by the
// whole wait, so time-outs of a minute take no time at all.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transfer/byte_link.h"
#include "transfer/file_transfer.h"
#include "transfer/xmodem_block.h"

namespace trelvani::testing {

using Bytes = std::vector<std::uint8_t>;

class FakeClock final : public Clock {
 public:
  std::uint64_t NowMs() const override { return now_; }
  LocalTime LocalNow() const override { return LocalTime{2024, 1, 1, 0, 0, 0}; }
  void Advance(std::chrono::milliseconds by) { now_ += static_cast<std::uint64_t>(by.count()); }

 private:
  std::uint64_t now_ = 1'000'000;
};

class FakePeer final : public ByteLink {
 public:
  // What the peer sends in answer to one write of the transfer.
  using Answer = std::function<Bytes(const Bytes& written)>;

  explicit FakePeer(Answer answer) : answer_(std::move(answer)) {}

  // Bytes the peer sends before it hears anything (a receiver's 'C').
  void SendFirst(const Bytes& bytes) { pending_.insert(pending_.end(), bytes.begin(), bytes.end()); }
  // The port hangs up once the transfer has made `count` more writes.
  void LoseAfterWrites(std::size_t count) { loseAfter_ = writes_.size() + count; }
  // Sets the cancel flag once the transfer has made `count` writes.
  void CancelAfterWrites(std::atomic<bool>& cancel, std::size_t count) {
    cancel_ = &cancel;
    cancelAfter_ = count;
  }

  LinkWrite Write(std::span<const std::uint8_t> bytes) override {
    if (loseAfter_ && writes_.size() >= *loseAfter_) return {false, "the device hung up"};
    writes_.emplace_back(bytes.begin(), bytes.end());
    if (cancel_ != nullptr && writes_.size() >= cancelAfter_) cancel_->store(true);
    const Bytes answer = answer_(writes_.back());
    pending_.insert(pending_.end(), answer.begin(), answer.end());
    return {};
  }

  LinkRead Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    if (loseAfter_ && writes_.size() >= *loseAfter_) return {0, true, "the device hung up"};
    if (pending_.empty()) {
      clock_.Advance(timeout);
      return {};
    }
    const std::size_t count = std::min(buffer.size(), pending_.size());
    std::copy_n(pending_.begin(), count, buffer.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    return {count, false, ""};
  }

  FakeClock& Clock() { return clock_; }
  const std::vector<Bytes>& Writes() const { return writes_; }

 private:
  Answer answer_;
  FakeClock clock_;
  std::deque<std::uint8_t> pending_;
  std::vector<Bytes> writes_;
  std::optional<std::size_t> loseAfter_;
  std::atomic<bool>* cancel_ = nullptr;
  std::size_t cancelAfter_ = 0;
};

// A transfer's context on a fake peer, and the progress it told.
struct FakeRun {
  explicit FakeRun(FakePeer::Answer answer) : peer(std::move(answer)) {}
  TransferContext Context() {
    return TransferContext{peer, peer.Clock(), cancel, [this](const TransferProgress& p) { progress.push_back(p); }};
  }
  FakePeer peer;
  std::atomic<bool> cancel{false};
  std::vector<TransferProgress> progress;
};

// True when `bytes` are our cancel: nothing but CAN, more than two.
inline bool IsCancel(const Bytes& bytes) {
  return bytes.size() > 2 && std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == kCan; });
}

// Received files kept in memory: what each file got, whether it was kept,
// and a write that fails as a full disk would.
class MemoryFiles final : public ReceivedFiles {
 public:
  struct Entry {
    Bytes bytes;
    bool kept = false;
  };

  // The write that takes the file past `bytes` fails with kDiskFull.
  void FillDiskAt(std::size_t bytes) { diskRoom_ = bytes; }
  void AddExisting(const std::string& name) { files_[name].kept = true; }

  std::unique_ptr<ReceivedFile> Create(const std::string& name, FileStep& failure) override {
    if (files_.count(name) != 0 && files_[name].kept) {
      failure = {TransferOutcome::kFileExists, name};
      return nullptr;
    }
    files_[name] = Entry{};
    return std::make_unique<MemoryFile>(files_[name], diskRoom_);
  }

  const std::map<std::string, Entry>& Files() const { return files_; }

 private:
  class MemoryFile final : public ReceivedFile {
   public:
    MemoryFile(Entry& entry, std::optional<std::size_t> room) : entry_(entry), room_(room) {}
    FileStep Write(std::span<const std::uint8_t> bytes) override {
      if (room_ && entry_.bytes.size() + bytes.size() > *room_) return {TransferOutcome::kDiskFull, "No space left"};
      entry_.bytes.insert(entry_.bytes.end(), bytes.begin(), bytes.end());
      return {};
    }
    FileStep Keep() override {
      entry_.kept = true;
      return {};
    }

   private:
    Entry& entry_;
    std::optional<std::size_t> room_;
  };

  std::map<std::string, Entry> files_;
  std::optional<std::size_t> diskRoom_;
};

// Bytes 0, 1, 2 … of the given length, so that a block out of place shows.
inline Bytes Counting(std::size_t length) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return bytes;
}

}  // namespace trelvani::testing
