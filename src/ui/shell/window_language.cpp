/*
 * Swaps known English phrases inside a message for Japanese ones, one table entry at a time, each
 * pass working on the previous pass's result.
 */
#include "ui/shell/window_language.h"

#include <array>
#include <utility>

#include "port/serial_device.h"

namespace trelvani {
namespace {

// The core's English reasons and the window's words for them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kReasons{{
    {kNoModemLinesNotice, "この機器にはモデム制御線がないため、DTR とブレークは効かない"},
    {"another program has the port open", "ほかのプログラムがポートを開いている"},
    {"not a serial port", "シリアルポートではない"},
    {"these line settings are not valid", "この通信設定は使えない"},
    {"no port is open", "ポートが開いていない"},
}};

}  // namespace

std::string InWindowLanguage(std::string_view text) {
  std::string shown(text);
  for (const auto& [english, japanese] : kReasons) {
    // The search resumes behind the inserted Japanese, whose byte length differs from the English,
    // so repeated phrases are all found and no inserted text is searched again in this pass.
    for (std::size_t at = shown.find(english); at != std::string::npos;
         at = shown.find(english, at + japanese.size())) {
      shown.replace(at, english.size(), japanese);
    }
  }
  return shown;
}

}  // namespace trelvani
