// The port's status texts, one line each in the Status pane, with the port
// name as the user gave it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trelvani {

// "オープンできない[%s]".
std::string OpenFailureText(std::string_view name);

// "ポートが切断された[%s] (%s)" with the system's reason.
std::string PortLostText(std::string_view name, std::string_view reason);

// "ポートの警告[%s] (%s)" with what the device reports while it goes on (a
// setting its port server did not confirm).
std::string PortNoticeText(std::string_view name, std::string_view notice);

// "送信できない[%s] %llu バイト" with the bytes that did not go out.
std::string UnsentBytesText(std::string_view name, std::uint64_t count);

// "設定できない[%s]": the device refused line settings; followed by " (%s)"
// with the device's reason when one is given.
std::string SettingsRefusedText(std::string_view name, std::string_view reason = {});

// "ポートを再接続した[%s]": a lost port is open again.
std::string ReconnectedText(std::string_view name);

// "ブレークを受信した[%s]": the other end sent a break.
std::string BreakReceivedText(std::string_view name);

}  // namespace trelvani
