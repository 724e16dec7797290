// The transfers, each a whole exchange with the peer run on the calling
// thread until it completes or fails; see transfer_outcome.h for what they
// run on and how they end, and received_files.h for where received files go.
//
// Meant to run where the port's reads are (the runner's thread, or the port's
// worker while a script's transfer step owns the port): the context's link
// reads and writes the device, every byte the link reads is the caller's to
// record as received, and a stop sets the cancel flag and cuts the link's wait.
#pragma once

#include <string>
#include <vector>

#include "transfer/received_files.h"
#include "transfer/transfer_outcome.h"

namespace trelvani {

// Sends the bytes of the file at `path` (UTF-8) as they are, in pieces of a
// few KiB; a cancel ends it between two pieces and sends nothing more.
TransferResult SendRaw(const TransferContext& context, const std::string& path);

// XMODEM blocks of 128 bytes, or of 1024 (XMODEM-1K) with 128-byte ones for
// the last few hundred bytes.
enum class XmodemBlocks { kShort, kLong };

// Sends the file at `path` (UTF-8) with XMODEM, in CRC-16 or checksum mode
// as the receiver starts, the last block padded with 1A.
TransferResult SendXmodem(const TransferContext& context, const std::string& path, XmodemBlocks blocks);

// Sends the files at `paths` as one YMODEM batch under their names without
// folder, in 1K blocks, each announced with its size in block 0, and closes
// the batch with an empty block 0.
TransferResult SendYmodem(const TransferContext& context, const std::vector<std::string>& paths);

// Receives one file with XMODEM into `files` under `name`, asking for CRC-16
// and falling back to the checksum. XMODEM does not tell the size: the
// padding of the last block is kept.
TransferResult ReceiveXmodem(const TransferContext& context, ReceivedFiles& files, const std::string& name);

// Receives a YMODEM batch into `files` under the names the sender gives,
// each cut to the size it gives. A name with a folder part or "..", or none,
// ends the transfer (kHostileName) before anything of it is written.
TransferResult ReceiveYmodem(const TransferContext& context, ReceivedFiles& files);

// True for a name that stays inside the folder it is received into: not
// empty, not "." or "..", no '/', '\\' or ':', no control character.
bool IsPlainFileName(const std::string& name);

}  // namespace trelvani
