/*
 * Turns a transfer instruction into a step, the step into a function for TransferJob to run, and
 * the step's course into status texts. MakeTransferStep settles the path first, and TransferBody
 * picks the protocol from the opcode and copies what it needs, so the function does not depend on
 * the step's lifetime. The start, progress and end texts share the names of one table, which
 * IsTransferProgressStatus also uses to recognise a progress text again.
 */
#include "engine/transfer_step.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/utf8_path.h"
#include "transfer/file_transfer.h"
#include "transfer/received_files.h"

namespace trelvani {
namespace {

struct TransferWords {
  std::int32_t opcode;
  std::string_view text;
};

// Both writes and recognises texts: a progress text is only recognised when its name stands here.
constexpr TransferWords kTransferNames[] = {
    {OP_SEND_FILE, "ファイル送信"},  {OP_XMODEM_SEND, "XMODEM 送信"},    {OP_XMODEM_SEND_1K, "XMODEM-1K 送信"},
    {OP_YMODEM_SEND, "YMODEM 送信"}, {OP_XMODEM_RECEIVE, "XMODEM 受信"}, {OP_YMODEM_RECEIVE, "YMODEM 受信"},
};

// Follows the name in a progress text, and in no other.
constexpr std::string_view kProgressMark = "中: ";

std::string_view TransferName(std::int32_t opcode) {
  for (const auto& [code, text] : kTransferNames) {
    if (code == opcode) return text;
  }
  return "転送";
}

std::string_view OutcomeWords(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::kCompleted:
      return "完了";
    case TransferOutcome::kFileUnreadable:
      return "ファイルを読めない";
    case TransferOutcome::kPeerCancelled:
      return "相手が中止した";
    case TransferOutcome::kCancelled:
      return "中止した";
    case TransferOutcome::kTooManyRetries:
      return "同じブロックが10回失敗した";
    case TransferOutcome::kNoStart:
      return "相手が60秒以内に始めなかった";
    case TransferOutcome::kPortLost:
      return "ポートを失った";
    case TransferOutcome::kHostileName:
      return "相手の名前にフォルダが含まれている";
    case TransferOutcome::kDiskFull:
      return "ディスクがいっぱい";
    case TransferOutcome::kCannotWriteFile:
      return "受信ファイルを書けない";
    case TransferOutcome::kFileExists:
      return "同じ名前のファイルがある";
    case TransferOutcome::kProtocolError:
      return "相手がプロトコルに反した";
  }
  return "";
}

// u8string gives char8_t elements, which a std::string does not take directly, hence the copy by
// iterators; the bytes stay the same.
std::string Utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The name the texts give: the file the transfer was on, else the script's.
std::string ShownName(const TransferStep& step, const std::string& file = {}) {
  if (!file.empty()) return file;
  return step.name.empty() ? Utf8Text(step.path) : step.name;
}

std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

std::string Rate(double bytesPerSecond) {
  // The cast drops the fraction: 2047.9 is shown as 2047.
  return Number(static_cast<std::uint64_t>(bytesPerSecond)) + " バイト/秒";
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f 秒", seconds);
  return text;
}

}  // namespace

TransferStep MakeTransferStep(const CompiledProgram& program, const Instruction& instruction) {
  TransferStep step;
  step.opcode = instruction.opcode;
  // Taken by length, so the name needs no terminating zero in the program's data.
  step.name.assign(reinterpret_cast<const char*>(program.BytesOf(instruction)), instruction.length);
  const std::filesystem::path folder = Utf8Path(program.scriptPath).parent_path();
  // For a script in "jobs", the name "fw.bin" gives "jobs/fw.bin". An absolute name replaces the
  // folder, as the path operator / does.
  step.path = step.name.empty() ? folder : folder / Utf8Path(step.name);
  // A script path without a folder and an instruction without a name leave nothing; the current
  // folder then stands in.
  if (step.path.empty()) step.path = ".";
  return step;
}

TransferJob::Body TransferBody(const TransferStep& step) {
  const std::string path = Utf8Text(step.path);
  switch (step.opcode) {
    case OP_XMODEM_SEND:
    case OP_XMODEM_SEND_1K: {
      const XmodemBlocks blocks = step.opcode == OP_XMODEM_SEND ? XmodemBlocks::kShort : XmodemBlocks::kLong;
      return [path, blocks](const TransferContext& context) { return SendXmodem(context, path, blocks); };
    }
    case OP_YMODEM_SEND:
      return [path](const TransferContext& context) { return SendYmodem(context, std::vector<std::string>{path}); };
    case OP_XMODEM_RECEIVE: {
      // XMODEM receives into the one file the script names, so the path is split into folder and
      // file name. A bare "fw.bin" has no parent, and the current folder is used.
      const std::filesystem::path folder = step.path.has_parent_path() ? step.path.parent_path() : ".";
      return [folder, name = Utf8Text(step.path.filename())](const TransferContext& context) {
        // Made inside the function, so it is created on the transfer's thread and lives exactly as
        // long as the reception.
        FolderFiles files(folder);
        return ReceiveXmodem(context, files, name);
      };
    }
    case OP_YMODEM_RECEIVE:
      // For a YMODEM reception the whole path is the folder; no file name is passed on.
      return [folder = step.path](const TransferContext& context) {
        FolderFiles files(folder);
        return ReceiveYmodem(context, files);
      };
    default:
      // OP_SEND_FILE arrives here, as would an opcode without a case of its own.
      return [path](const TransferContext& context) { return SendRaw(context, path); };
  }
}

std::string TransferStartText(const TransferStep& step) {
  return std::string(TransferName(step.opcode)) + "開始: " + ShownName(step);
}

std::string TransferProgressText(const TransferStep& step, const TransferProgress& progress) {
  // A size of 0 is left out: "40960/1048576" with a size, just "40960" without one.
  const std::string size = progress.size > 0 ? "/" + Number(progress.size) : "";
  return std::string(TransferName(step.opcode)) + std::string(kProgressMark) + ShownName(step, progress.file) + " " +
         Number(progress.bytes) + size + " バイト, " + Number(progress.blocks) + " ブロック, 再送 " +
         Number(progress.retries) + " 回, " + Rate(progress.bytesPerSecond);
}

bool IsTransferProgressStatus(std::string_view status) {
  constexpr std::string_view kEngineStart = "[Engine] ";
  if (!status.starts_with(kEngineStart)) return false;
  status.remove_prefix(kEngineStart.size());
  return std::any_of(std::begin(kTransferNames), std::end(kTransferNames), [status](const TransferWords& words) {
    // The mark must follow the name directly. "YMODEM 送信中: " passes, while "YMODEM 送信開始: " has the
    // right name but fails on what comes after it.
    return status.starts_with(words.text) && status.substr(words.text.size()).starts_with(kProgressMark);
  });
}

std::string TransferEndText(const TransferStep& step, const TransferResult& result) {
  // An average over the whole transfer: 1024 bytes in 0.5 seconds give 2048. A transfer that took
  // no measurable time shows 0 instead of dividing by zero.
  const double rate = result.seconds > 0 ? static_cast<double>(result.bytes) / result.seconds : 0;
  std::string text(TransferName(step.opcode));
  if (result.outcome == TransferOutcome::kCompleted) {
    text += "完了: " + ShownName(step, result.file);
  } else {
    text += "失敗: " + ShownName(step, result.file) + ": " + std::string(OutcomeWords(result.outcome));
    // The detail is added only to a failure, in parentheses after the reason.
    if (!result.detail.empty()) text += " (" + result.detail + ")";
  }
  return text + ", " + Number(result.bytes) + " バイト, " + Seconds(result.seconds) + ", " + Rate(rate);
}

}  // namespace trelvani
