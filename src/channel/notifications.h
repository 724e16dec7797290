// The senders of the notices the engine gives the main window. Each goes
// through the channel and returns once the main window has handled it;
// without a main window nothing is sent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "channel/channel.h"

namespace trelvani {

// Sends WM_APP_RECEIVED_TEXT: the `count` bytes are recorded as received
// bytes. The buffer needs to live only during the call. Returns 0. Any thread
// (the worker for LOG texts).
int NotifyReceivedText(MainWindowChannel& channel, const std::uint8_t* bytes, std::size_t count);

// Sends WM_APP_REFRESH with UPDATE_RUN_STATE: the view shows whether the
// engine runs. Any thread (the user-interface thread on a start or stop, the
// worker when the last process ends).
void NotifyRunStateChanged(MainWindowChannel& channel);

// Asks whether the signal `mask` is at `level`, given as WAIT carries it (0
// on, 1 off; any other value is passed on unchanged). Sends
// WM_APP_QUERY_SIGNAL with the mask and the level as 1 on, 0 off, and returns
// the answer: nonzero in its low 16 bits when the signal is at that level; 0
// without a main window. Any thread.
LResult QuerySignal(MainWindowChannel& channel, std::uint8_t mask, std::uint8_t level);

// Sends WM_APP_LOG_FILE_CHANGE: an open log file is closed and the next
// number opened. Any thread (the worker for FCHANGE).
void RequestLogFileChange(MainWindowChannel& channel);

}  // namespace trelvani
