// `trelvani-cli send` and `trelvani-cli receive`: a file transfer on a port,
// on its own (no script): opens the port with its line settings, sends the
// files as they are or with XMODEM, XMODEM-1K or YMODEM, or receives with
// XMODEM or YMODEM, and ends. A progress line goes to stderr when stderr is
// a terminal. A stop signal and --timeout send the protocol's cancel (CAN
// CAN) before the command ends.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "port/dcb.h"

namespace trelvani {

enum class TransferProtocol { kRaw, kXmodem, kXmodem1k, kYmodem };

struct TransferOptions {
  std::string port;
  std::string settingsText;  // empty: the default 9600,8,N,1
  std::string timeoutText;   // empty: no limit
  TransferProtocol protocol = TransferProtocol::kXmodem;
  std::vector<std::string> paths;  // send: the files; receive: the file (XMODEM) or folder (YMODEM)
};

struct TransferCommands {
  TransferOptions send;
  TransferOptions receive;
  CLI::App* sendCommand = nullptr;
  CLI::App* receiveCommand = nullptr;
};

// Adds `send` and `receive` to the command line, their values into `commands`.
void AddTransferCommands(CLI::App& app, TransferCommands& commands);

// When `send` or `receive` was given, runs it and returns its exit status
// (exit_codes.h): 0 the transfer completed; 2 a wrong value, a port that
// cannot be opened or refuses the settings, a folder to receive into that is
// none; 4 the port was lost; kExitTransferFailed the transfer failed (the
// message says why: a file that cannot be read, the peer cancelled, ten
// failed tries, no start within 60 s, a name that leaves the folder, a full
// disk, a name taken); 124 the time-out passed; 128 + n a stop signal.
std::optional<int> RunTransferCommandIfGiven(const TransferCommands& commands);

}  // namespace trelvani
