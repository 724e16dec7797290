// A file's bytes as they are, with no protocol around them.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "transfer/file_steps.h"
#include "transfer/file_transfer.h"

namespace trelvani {
namespace {

// Small enough that a cancel or a lost port is noticed soon on a slow line.
constexpr std::size_t kRawPiece = 4096;

}  // namespace

TransferResult SendRaw(const TransferContext& context, const std::string& path) {
  return RunTransfer(
      context,
      [&](PeerSession& session) {
        const SourceFile file = OpenSourceFile(session, path);
        std::array<std::uint8_t, kRawPiece> piece{};
        for (;;) {
          const std::size_t count = std::fread(piece.data(), 1, piece.size(), file.get());
          if (std::ferror(file.get())) throw TransferEnded{TransferOutcome::kFileUnreadable, std::strerror(errno)};
          if (count == 0) break;
          session.Write(std::span<const std::uint8_t>(piece.data(), count));
          session.AddBlock(count);
        }
        session.FinishFile();
      },
      PeerCancel::kNone);
}

}  // namespace trelvani
