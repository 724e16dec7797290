/*
 * Turns a transfer's result into English text for messages: DescribeResult starts with the phrase
 * OutcomeText picks and adds the file and the detail where they are not empty.
 */
#include "transfer/transfer_outcome.h"

namespace trelvani {

// The views point at string literals, so they stay valid for the whole program.
std::string_view OutcomeText(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::kCompleted:
      return "completed";
    case TransferOutcome::kFileUnreadable:
      return "the file cannot be read";
    case TransferOutcome::kPeerCancelled:
      return "the other side cancelled";
    case TransferOutcome::kCancelled:
      return "cancelled";
    case TransferOutcome::kTooManyRetries:
      // The ten here and the 60 s below are fixed text: change them together with kTriesPerBlock
      // and kStartLimit.
      return "ten tries of one block failed";
    case TransferOutcome::kNoStart:
      return "the other side did not start within 60 s";
    case TransferOutcome::kPortLost:
      return "the port was lost";
    case TransferOutcome::kHostileName:
      return "the other side gave a name with a folder part";
    case TransferOutcome::kDiskFull:
      return "the disk is full";
    case TransferOutcome::kCannotWriteFile:
      return "the received file cannot be written";
    case TransferOutcome::kFileExists:
      return "a file of that name exists";
    case TransferOutcome::kProtocolError:
      return "the other side broke the protocol";
  }
  return "unknown outcome";
}

// For example, kPortLost with file a.bin and detail EIO gives "the port was lost: a.bin (EIO)".
std::string DescribeResult(const TransferResult& result) {
  std::string text(OutcomeText(result.outcome));
  if (!result.file.empty()) text += ": " + result.file;
  if (!result.detail.empty()) text += " (" + result.detail + ")";
  return text;
}

}  // namespace trelvani
