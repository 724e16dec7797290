// The --settings value of `trelvani-cli run`: BAUD,BITS,PARITY,STOP[,FLOW],
// for example 115200,8,N,1 or 9600,7,E,2,rtscts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "port/dcb.h"

namespace trelvani {

// The line settings, or nothing with `error` saying what is wrong. Parity is
// one of N O E M S; flow is none, rtscts or xonxoff.
std::optional<Dcb> ParseLineSettings(std::string_view text, std::string& error);

// The settings as ParseLineSettings reads them, flow control included
// ("9600,8,N,1,none"); flow control that is none of the three shows as "other".
std::string FormatLineSettings(const Dcb& dcb);

}  // namespace trelvani
