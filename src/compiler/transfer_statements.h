// The file-transfer statements: the words that write each one in a script and
// the opcode it compiles to. The parser reads them and the listing writes
// them back from this one table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "compiler/program.h"

namespace trelvani {

struct TransferStatement {
  Opcode opcode;
  const char* keyword;    // after '#'
  const char* direction;  // the word after the keyword
  const char* option;     // the word after the name that selects this form, or "" for none
  bool needsName;         // false: the name may be left out (YMODEM RECV: the script's folder)
};

inline constexpr TransferStatement kTransferStatements[] = {
    {OP_SEND_FILE, "SEND", "FILE", "", true},          {OP_XMODEM_SEND, "XMODEM", "SEND", "", true},
    {OP_XMODEM_SEND_1K, "XMODEM", "SEND", "1K", true}, {OP_YMODEM_SEND, "YMODEM", "SEND", "", true},
    {OP_XMODEM_RECEIVE, "XMODEM", "RECV", "", true},   {OP_YMODEM_RECEIVE, "YMODEM", "RECV", "", false},
};

// The statement an opcode compiles from, or null for another opcode.
const TransferStatement* TransferStatementOf(std::int32_t opcode);

// A name as a script writes it: in double quotes when it holds a blank or a
// ';' (or is empty), else as it is.
std::string QuotedName(std::string_view name);

}  // namespace trelvani
