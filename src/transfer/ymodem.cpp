// YMODEM batches, both ways: block 0 announces each file's name and size, an
// empty block 0 closes the batch.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

#include "transfer/block_receiver.h"
#include "transfer/block_sender.h"
#include "transfer/file_steps.h"
#include "transfer/file_transfer.h"

namespace trelvani {
namespace {

// Block 0's data: the name, NUL, the size in decimal, NUL; padded with NUL.
std::vector<std::uint8_t> FileHeader(const std::string& name, std::uint64_t size) {
  const std::string text = name + '\0' + std::to_string(size) + '\0';
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// What block 0 announces: a file (its name, and its size when given) or, with
// an empty name, the end of the batch.
struct Announced {
  std::string name;
  std::optional<std::uint64_t> size;
};

Announced ReadFileHeader(std::span<const std::uint8_t> data) {
  const auto nameEnd = std::find(data.begin(), data.end(), std::uint8_t{0});
  if (nameEnd == data.end()) throw TransferEnded{TransferOutcome::kProtocolError, "block 0 holds no file name"};
  Announced announced{std::string(data.begin(), nameEnd), std::nullopt};
  const char* sizeText = reinterpret_cast<const char*>(&*nameEnd) + 1;
  const char* dataEnd = reinterpret_cast<const char*>(data.data() + data.size());
  std::uint64_t size = 0;
  if (std::from_chars(sizeText, dataEnd, size).ec == std::errc()) announced.size = size;
  return announced;
}

// Receives one announced file's data into `file`, cut to its size, until EOT.
void ReceiveFileData(PeerSession& session, BlockReceiver& receiver, ReceivedFile& file,
                     std::optional<std::uint64_t> size) {
  std::uint64_t left = size.value_or(UINT64_MAX);
  BlockPrompt prompt = BlockPrompt::kStartOfFile;
  std::uint8_t expected = 1;
  for (ArrivedBlock block = receiver.Await(expected, prompt); !block.end; block = receiver.Await(expected, prompt)) {
    const std::span<const std::uint8_t> kept = block.data.first(std::min<std::uint64_t>(left, block.data.size()));
    WriteReceived(file, kept);
    left -= kept.size();
    receiver.Acknowledge();
    session.AddBlock(kept.size());
    ++expected;
    prompt = BlockPrompt::kNextBlock;
  }
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

TransferResult SendYmodem(const TransferContext& context, const std::vector<std::string>& paths) {
  return RunTransfer(context, [&](PeerSession& session) {
    BlockCheck check = BlockCheck::kCrc16;
    for (const std::string& path : paths) {
      const SourceFile file = OpenSourceFile(session, path);
      check = AwaitReceiverStart(session);
      SendBlock(session, 0, FileHeader(NameWithoutFolder(path), file.size), check, 0);
      AwaitReceiverStart(session);
      SendFileData(session, file.get(), check, true);
      SendEndOfFile(session);
      session.FinishFile();
    }
    check = AwaitReceiverStart(session);
    SendBlock(session, 0, {}, check, 0);
  });
}

TransferResult ReceiveYmodem(const TransferContext& context, ReceivedFiles& files) {
  return RunTransfer(context, [&](PeerSession& session) {
    BlockReceiver receiver(session);
    BlockPrompt prompt = BlockPrompt::kStartOfTransfer;
    for (;;) {
      const ArrivedBlock header = receiver.Await(0, prompt);
      prompt = BlockPrompt::kStartOfFile;
      if (header.end) {  // an EOT sent again: our ACK of it was lost
        receiver.Acknowledge();
        continue;
      }
      const Announced announced = ReadFileHeader(header.data);
      if (announced.name.empty()) {
        receiver.Acknowledge();
        return;
      }
      session.StartFile(announced.name, announced.size.value_or(0));
      if (!IsPlainFileName(announced.name)) throw TransferEnded{TransferOutcome::kHostileName, announced.name};
      const std::unique_ptr<ReceivedFile> file = CreateReceivedFile(files, announced.name);
      receiver.Acknowledge();
      ReceiveFileData(session, receiver, *file, announced.size);
      KeepReceived(*file);
      receiver.Acknowledge();
      session.FinishFile();
    }
  });
}

}  // namespace trelvani
