/*
 * Builds each status text as a new string that owns its characters, so the views passed in need to
 * stay valid only during the call.
 */
#include "link/port_texts.h"

namespace trelvani {

std::string OpenFailureText(std::string_view name) {
  return "オープンできない[" + std::string(name) + "]";
}

std::string PortLostText(std::string_view name, std::string_view reason) {
  return "ポートが切断された[" + std::string(name) + "] (" + std::string(reason) + ")";
}

std::string PortNoticeText(std::string_view name, std::string_view notice) {
  return "ポートの警告[" + std::string(name) + "] (" + std::string(notice) + ")";
}

std::string UnsentBytesText(std::string_view name, std::uint64_t count) {
  // A count of 0 still gives a text, ending in "0 バイト".
  return "送信できない[" + std::string(name) + "] " + std::to_string(count) + " バイト";
}

std::string SettingsRefusedText(std::string_view name, std::string_view reason) {
  std::string text = "設定できない[" + std::string(name) + "]";
  // Without a reason the parentheses go too, so COM3 gives just "設定できない[COM3]".
  if (!reason.empty()) text += " (" + std::string(reason) + ")";
  return text;
}

std::string ReconnectedText(std::string_view name) {
  return "ポートを再接続した[" + std::string(name) + "]";
}

std::string BreakReceivedText(std::string_view name) {
  return "ブレークを受信した[" + std::string(name) + "]";
}

}  // namespace trelvani
