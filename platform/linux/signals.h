// The hang-up and termination signals of the Linux host. A caller who drops the line
// (SIGHUP), a BBS that stops the node (SIGTERM) or an operator's keyboard (SIGINT,
// SIGQUIT) must end the program promptly but through its normal end, so that the exit
// handlers release the user file's lock. The handlers therefore only raise a flag and
// wake a waiting poll through a self-pipe; the runtime sees the flag and ends the
// program. A watchdog, armed by the first signal, ends the process anyway (terminal
// settings put back, exit code 1) if that normal end does not come.
//
// Error rule: nothing here fails towards its caller. Without a self-pipe (no descriptors
// left) the flag still works and a wait notices it at its next wake-up.
#pragma once

#include <termios.h>

namespace acctinfo {

// Seconds between the first terminating signal and the watchdog's forced end.
inline constexpr unsigned kHangupWatchdogSeconds = 5;

// Catches the four terminating signals and ignores SIGPIPE, so that writing to a caller
// who is gone fails with EPIPE instead of killing the process. Safe to call again.
void InstallHangupSignals();

bool HangupPending();

// The read end of the self-pipe, readable once a terminating signal has arrived;
// -1 before InstallHangupSignals or when the pipe could not be made.
int HangupWakeDescriptor();

// The keyboard settings that a forced end puts back on standard input, or none.
void SetEmergencyTerminalSettings(const struct termios& settings);
void ClearEmergencyTerminalSettings();

}  // namespace acctinfo
