// XMODEM, one file each way.
#include <memory>

#include "transfer/block_receiver.h"
#include "transfer/block_sender.h"
#include "transfer/file_steps.h"
#include "transfer/file_transfer.h"

namespace trelvani {

TransferResult SendXmodem(const TransferContext& context, const std::string& path, XmodemBlocks blocks) {
  return RunTransfer(context, [&](PeerSession& session) {
    const SourceFile file = OpenSourceFile(session, path);
    // The receiver's start decides the check used for every data block, so this wait must come
    // before the first one.
    const BlockCheck check = AwaitReceiverStart(session);
    SendFileData(session, file.get(), check, blocks == XmodemBlocks::kLong);
    SendEndOfFile(session);
    session.FinishFile();
  });
}

TransferResult ReceiveXmodem(const TransferContext& context, ReceivedFiles& files, const std::string& name) {
  return RunTransfer(context, [&](PeerSession& session) {
    // Size 0 stands for not known: nothing here learns a length, so each block's data is written
    // whole, with whatever padding it carries.
    session.StartFile(name, 0);
    const std::unique_ptr<ReceivedFile> file = CreateReceivedFile(files, name);
    BlockReceiver receiver(session);
    BlockPrompt prompt = BlockPrompt::kStartOfTransfer;
    std::uint8_t expected = 1;
    for (ArrivedBlock block = receiver.Await(expected, prompt); !block.end; block = receiver.Await(expected, prompt)) {
      WriteReceived(*file, block.data);
      // Acknowledged only after the write, so a block that could not be stored is not confirmed.
      receiver.Acknowledge();
      session.AddBlock(block.data.size());
      // Numbers start at 1 and wrap in eight bits: 255 is followed by 0.
      ++expected;
      prompt = BlockPrompt::kNextBlock;
    }
    // Kept before the end is acknowledged, for the same reason as the blocks.
    KeepReceived(*file);
    receiver.Acknowledge();
    session.FinishFile();
  });
}

}  // namespace trelvani
