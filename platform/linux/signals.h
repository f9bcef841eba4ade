// The hang-up and termination signals of the Linux host. A caller who drops the line
// (SIGHUP), a BBS that stops the node (SIGTERM) or an operator's keyboard (SIGINT,
// SIGQUIT) must end the program promptly but through its normal end, so that the exit
// handlers release the user file's lock. The handlers therefore only raise a flag and
// wake a waiting poll through a self-pipe; the runtime sees the flag and ends the
// program. A watchdog, armed by the first signal, ends the process anyway (terminal
// settings put back, exit code 1) if that normal end does not come.
//
// Since only these signals are caught, a call that fails with EINTR has either been
// interrupted by a hang-up, which ends the program, or has met a file system or line
// that fails it so (a FUSE mount, say). Every loop of the host that makes such a call
// again asks RetryAfterInterrupt first: with a hang-up pending the call fails at once,
// and one that keeps failing fails after kInterruptedCallTries tries, with EINTR.
//
// Error rule: nothing here fails towards its caller. Without a self-pipe (no descriptors
// left) the flag still works and a wait notices it at its next wake-up.
#pragma once

#include <termios.h>

#include <cerrno>
#include <cstdint>

namespace acctinfo {

// Seconds between the first terminating signal and the watchdog's forced end.
inline constexpr unsigned kHangupWatchdogSeconds = 5;

// How many times in all a call that fails with EINTR, with no hang-up pending, is made
// before it counts as failed. A real signal interrupts a call once; ten tries in a row
// are a mount or a line that will not let the call through, and its EINTR then goes to
// the layer above as the call's error (a DOS read or write fault, a refused lock that the
// layer above retries as it retries any other, a line that is gone).
inline constexpr int kInterruptedCallTries = 10;

// Whether a call that has just failed with EINTR is made again: never with a hang-up
// pending, and not once it has failed so kInterruptedCallTries times. interruptions
// counts them; each call starts it at 0.
bool RetryAfterInterrupt(int& interruptions);

// The errno of the call that has just failed, where the one question "was it
// interrupted?" is decided: the kernel's own restart codes, ERESTARTSYS, ERESTARTNOINTR
// and ERESTARTNOHAND (512 to 514), which the kernel should turn into EINTR or a restart
// but which leak out of some file systems' calls (a lock request on a FUSE mount, say),
// are given as EINTR, so that every loop above retries them as one and every layer above
// reports them as one.
int FailedCallError();

// Makes the call, which answers 0 or fails with errno set, again while it fails
// interrupted: 0, or the error of its last failure (EINTR once the tries are spent). As
// RetryAfterInterrupt allows, or, for a call that never waits and is owed to the other
// nodes even as the program ends (an unlock, a cut back), kInterruptedCallTries times in
// all whatever is pending.
enum class OnHangup : uint8_t { StopTrying, KeepTrying };
template <typename Call>
int CallRetryingInterrupts(Call call, OnHangup onHangup = OnHangup::StopTrying) {
  int interruptions = 0;
  while (call() != 0) {
    const int error = FailedCallError();
    if (error != EINTR) return error;
    const bool again = onHangup == OnHangup::KeepTrying
                           ? ++interruptions < kInterruptedCallTries
                           : RetryAfterInterrupt(interruptions);
    if (!again) return error;
  }
  return 0;
}

// Catches the four terminating signals and ignores SIGPIPE, so that writing to a caller
// who is gone fails with EPIPE instead of killing the process. Safe to call again; the
// door's entry calls it before anything else, so that a Ctrl-C or a hang-up that comes
// while the door starts is a hang-up like any other.
void InstallHangupSignals();

// The default actions back for the signals that InstallHangupSignals catches or ignores,
// and a terminating signal that has already come delivered again: a run that is no door
// (the sysop's --help) then ends on a Ctrl-C or a closed pipe as any command does.
void StopCatchingSignals();

bool HangupPending();
// The terminating signal that arrived first; 0 while none has.
int HangupSignal();

// The read end of the self-pipe, readable once a terminating signal has arrived;
// -1 before InstallHangupSignals or when the pipe could not be made.
int HangupWakeDescriptor();

// The keyboard settings that a forced end puts back on standard input, or none.
void SetEmergencyTerminalSettings(const struct termios& settings);
void ClearEmergencyTerminalSettings();

// A call that may block for as long as another program lets it (a send to the system
// log) runs between these two: a blocked system call inside is broken off with EINTR
// after a second, and again each second after, until the second call. A hang-up that
// comes meanwhile keeps its watchdog.
void StartBoundedCall();
void EndBoundedCall();

// Forgets a hang-up that a test raised through the real handler, its watchdog included.
void ForgetHangupForTests();

}  // namespace acctinfo
