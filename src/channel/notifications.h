// The senders of the notices the engine gives the main window. Each goes
// through the channel; without a main window nothing is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/channel.h"

namespace trelvani {

// Sends a LOG text: the bytes are recorded as received bytes. The buffer
// needs to live only during the call. Any thread (the worker for LOG texts).
void NotifyReceivedText(MainWindowChannel& channel, std::span<const std::uint8_t> bytes);

// Sends Refresh with UPDATE_RUN_STATE: the view shows whether the engine
// runs. Any thread (the user-interface thread on a start or stop, the worker
// when the last process ends).
void NotifyRunStateChanged(MainWindowChannel& channel);

// Sends LogFileChange: an open log file is closed and the next number
// opened. Any thread (the worker for FCHANGE).
void RequestLogFileChange(MainWindowChannel& channel);

}  // namespace trelvani
