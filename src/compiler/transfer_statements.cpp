/*
 * Scans the statement table by opcode, and decides character by character whether a name needs
 * quotes.
 */
#include "compiler/transfer_statements.h"

#include "compiler/tokens.h"

namespace trelvani {

const TransferStatement* TransferStatementOf(std::int32_t opcode) {
  for (const TransferStatement& statement : kTransferStatements) {
    if (statement.opcode == opcode) return &statement;
  }
  return nullptr;
}

std::string QuotedName(std::string_view name) {
  // A name that begins with a quote is wrapped too.
  bool plain = !name.empty() && name.front() != '"';
  for (char c : name) plain = plain && !IsBlank(c) && c != ';';
  return plain ? std::string(name) : "\"" + std::string(name) + "\"";
}

}  // namespace trelvani
