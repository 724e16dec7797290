// The sending side's steps, shared by XMODEM and YMODEM: wait for the
// receiver's start, send a block until it is acknowledged, send a file's data
// as numbered blocks, end a file with EOT.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "transfer/peer_session.h"
#include "transfer/xmodem_block.h"

namespace trelvani {

// Waits at most 60 s for the receiver to start: 'C' asks for CRC-16, NAK for
// the checksum. Other bytes are passed over.
BlockCheck AwaitReceiverStart(PeerSession& session);

// Sends block `number` with `data` until the receiver acknowledges it; a NAK
// or ten seconds of silence is a failed try, and ten fail the transfer.
void SendBlock(PeerSession& session, std::uint8_t number, std::span<const std::uint8_t> data, BlockCheck check,
               std::uint8_t padding = kPadding);

// Sends what is left of `file` as blocks numbered from 1: 1024-byte blocks
// when `longBlocks` while more than 896 bytes are left, else 128-byte ones,
// so that a file's padding is always shorter than 128 bytes.
void SendFileData(PeerSession& session, std::FILE* file, BlockCheck check, bool longBlocks);

// Sends EOT until the receiver acknowledges it.
void SendEndOfFile(PeerSession& session);

}  // namespace trelvani
