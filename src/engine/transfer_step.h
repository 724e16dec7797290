// What one transfer instruction runs and what it tells: the protocol and the
// file (or folder) it is for, taken relative to the script's folder when the
// step runs, and its status texts (after "[Engine] ").
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "compiler/program.h"
#include "engine/transfer_job.h"
#include "transfer/transfer_outcome.h"

namespace trelvani {

struct TransferStep {
  std::int32_t opcode = OP_SEND_FILE;  // one of IsTransferOpcode
  std::string name;                    // as the script wrote it; empty: the script's folder
  std::filesystem::path path;          // the file or folder it names
};

// The step of a transfer instruction of `program`.
TransferStep MakeTransferStep(const CompiledProgram& program, const Instruction& instruction);
// The whole transfer the step runs.
TransferJob::Body TransferBody(const TransferStep& step);

// "YMODEM 送信開始: fw.bin"
std::string TransferStartText(const TransferStep& step);
// "YMODEM 送信中: fw.bin 40960/1048576 バイト, 40 ブロック, 再送 0 回, 30000 バイト/秒"
std::string TransferProgressText(const TransferStep& step, const TransferProgress& progress);
// True for a whole status text ("[Engine] …") that TransferProgressText made.
bool IsTransferProgressStatus(std::string_view status);
// "YMODEM 送信完了: fw.bin 1048576 バイト, 3.5 秒, 300000 バイト/秒", or
// "YMODEM 送信失敗: fw.bin: 相手が中止した (…), 1024 バイト, 3.5 秒" naming the
// file the transfer was on and the reason.
std::string TransferEndText(const TransferStep& step, const TransferResult& result);

}  // namespace trelvani
