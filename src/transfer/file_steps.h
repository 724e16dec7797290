// The file steps of a transfer, which end it (TransferEnded) when they fail:
// opening a file to send, and creating, writing and keeping a received one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "transfer/peer_session.h"
#include "transfer/received_files.h"

namespace trelvani {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// A file to send, open, and its size.
struct SourceFile {
  std::unique_ptr<std::FILE, CloseFile> handle;
  std::uint64_t size = 0;
  std::FILE* get() const { return handle.get(); }
};

// Opens the file at `path` (UTF-8) to send, and tells the session that its
// name (without folder) and size start.
SourceFile OpenSourceFile(PeerSession& session, const std::string& path);

// The file's name without its folder.
std::string NameWithoutFolder(const std::string& path);

std::unique_ptr<ReceivedFile> CreateReceivedFile(ReceivedFiles& files, const std::string& name);
void WriteReceived(ReceivedFile& file, std::span<const std::uint8_t> bytes);
void KeepReceived(ReceivedFile& file);

}  // namespace trelvani
