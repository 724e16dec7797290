// SIGINT and SIGTERM end a run cleanly instead of killing the process.
#pragma once

namespace trelvani {

// Catches SIGINT and SIGTERM from now on.
void CatchStopSignals();
// The signal caught, or 0.
int CaughtStopSignal();

}  // namespace trelvani
