// How a transfer ended, what it tells while it runs, and what it is given to
// run on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "transfer/byte_link.h"

namespace trelvani {

// The closed set of ways a transfer ends.
enum class TransferOutcome {
  kCompleted,        // every file went across and the peer confirmed it
  kFileUnreadable,   // a file to send could not be opened or read; nothing of it was sent
  kPeerCancelled,    // the peer sent CAN CAN
  kCancelled,        // we were asked to stop (a signal, a time-out, the user); the peer was sent CAN CAN
  kTooManyRetries,   // ten tries of one block failed (bad blocks, NAKs or silence)
  kNoStart,          // the peer did not start within 60 s
  kPortLost,         // the port hung up or would not take our bytes
  kHostileName,      // the sender gave a name with a folder part, "..", or none
  kDiskFull,         // the disk filled while a received file was written
  kCannotWriteFile,  // a received file could not be created or written for another reason
  kFileExists,       // a received file's name is taken; the file there is left as it was
  kProtocolError,    // the peer broke the protocol (a block out of sequence, a block 0 that makes no sense)
};

// A short English phrase for the outcome ("the peer cancelled").
std::string_view OutcomeText(TransferOutcome outcome);

struct TransferResult {
  TransferOutcome outcome = TransferOutcome::kCompleted;
  std::string file;         // the file the transfer was on when it ended (the last one when completed)
  std::string detail;       // the system's or the peer's reason, when there is one
  std::uint64_t bytes = 0;  // file bytes that went across in all, confirmed by the peer
  std::uint32_t files = 0;  // files completed
  double seconds = 0;
};

// "the peer cancelled: firmware.bin (reason)" and the like, for a message.
std::string DescribeResult(const TransferResult& result);

// What a transfer tells about once a second while it runs, and once at the
// end of each file.
struct TransferProgress {
  std::string file;
  std::uint64_t bytes = 0;    // of this file so far
  std::uint64_t size = 0;     // of this file; 0 when not known (XMODEM receive)
  std::uint64_t blocks = 0;   // blocks of this file confirmed
  std::uint64_t retries = 0;  // blocks sent or asked for again, in the whole transfer
  double bytesPerSecond = 0;  // since the transfer started
  bool fileDone = false;
};

// What a transfer runs on. Threads: the transfer calls `link`, `clock` and
// `progress` on its own thread; `cancel` may be set from any thread (whoever
// sets it should also cut the link's wait short, if it can).
struct TransferContext {
  ByteLink& link;
  const Clock& clock;
  const std::atomic<bool>& cancel;
  std::function<void(const TransferProgress&)> progress;  // may be empty
};

}  // namespace trelvani
