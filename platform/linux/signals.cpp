// The terminating-signal handlers, the self-pipe that wakes a waiting poll, the watchdog
// that makes sure a dropped caller never leaves the process behind on the node, and the
// bound on interrupted calls.
#include "platform/linux/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

// SIGINT first: a Ctrl-C typed while the BBS starts the door is the likeliest of them to
// come in the first instants.
constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// How long a bounded call may block before it is broken off.
constexpr unsigned kBoundedCallSeconds = 1;

volatile sig_atomic_t gHangup = 0;
volatile sig_atomic_t gHangupSignal = 0;
volatile sig_atomic_t gEmergencyArmed = 0;
volatile sig_atomic_t gBoundedCall = 0;
struct termios gEmergencySettings;
int gWakeRead = -1;
int gWakeWrite = -1;
bool gInstalled = false;

// Runs inside a handler: only async-signal-safe calls. TCSANOW, because a line that can
// no longer drain would otherwise hold the process here.
[[noreturn]] void ForcedEnd() {
  if (gEmergencyArmed) Syscalls().tcsetattr(STDIN_FILENO, TCSANOW, &gEmergencySettings);
  Syscalls().exitNow(1);
  _exit(1);  // a stand-in that returns must not bring the process back
}

void Wake() {
  if (gWakeWrite < 0) return;
  const char wake = 1;
  (void)Syscalls().write(gWakeWrite, &wake, 1);
}

// The watchdog, and the bound of a bounded call: the call that blocks comes back with
// EINTR, and the alarm is set again for whatever the call makes next.
void OnAlarm(int) {
  if (gBoundedCall && !gHangup) {
    const int savedErrno = errno;
    Syscalls().alarm(kBoundedCallSeconds);
    errno = savedErrno;
    return;
  }
  ForcedEnd();
}

void OnTerminatingSignal(int signalNumber) {
  // A second signal means the first did not bring the end: whoever sent it wants the
  // process gone now.
  if (gHangup) ForcedEnd();
  const int savedErrno = errno;
  gHangupSignal = signalNumber;
  gHangup = 1;
  Wake();
  Syscalls().alarm(kHangupWatchdogSeconds);
  errno = savedErrno;
}

void Catch(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // The other terminating signals wait until this handler is done, so the flag and the
  // watchdog are set up before a second one is judged.
  for (int other : kTerminatingSignals) sigaddset(&action.sa_mask, other);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or poll must come back with EINTR
  Syscalls().sigaction(signalNumber, &action, nullptr);
}

void MakeWakePipe() {
  int ends[2];
  if (Syscalls().pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
  gWakeRead = ends[0];
  gWakeWrite = ends[1];
  if (gHangup) Wake();  // a signal that came before the pipe was there
}

}  // namespace

bool RetryAfterInterrupt(int& interruptions) {
  if (HangupPending()) return false;
  return ++interruptions < kInterruptedCallTries;
}

int FailedCallError() {
  // The kernel's restart codes, which include/linux/errno.h keeps from user space.
  constexpr int kRestartSys = 512;
  constexpr int kRestartNoHand = 514;
  const int error = errno;
  return error >= kRestartSys && error <= kRestartNoHand ? EINTR : error;
}

void InstallHangupSignals() {
  if (gInstalled) return;
  gInstalled = true;
  // The terminating signals first, then the watchdog's: a watchdog armed in between
  // rings seconds later, long after its handler is in place. The pipe, which only
  // shortens a wait, after them.
  for (int signalNumber : kTerminatingSignals) Catch(signalNumber, OnTerminatingSignal);
  Catch(SIGALRM, OnAlarm);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  Syscalls().sigaction(SIGPIPE, &ignore, nullptr);
  MakeWakePipe();
}

void StopCatchingSignals() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signalNumber : kTerminatingSignals) Syscalls().sigaction(signalNumber, &standard, nullptr);
  Syscalls().sigaction(SIGPIPE, &standard, nullptr);
  Syscalls().alarm(0);
  Syscalls().sigaction(SIGALRM, &standard, nullptr);
  // A signal caught before the defaults were back is delivered again, now to them.
  if (gHangupSignal != 0) Syscalls().kill(Syscalls().getpid(), gHangupSignal);
}

bool HangupPending() { return gHangup != 0; }

int HangupSignal() { return gHangupSignal; }

int HangupWakeDescriptor() { return gWakeRead; }

void SetEmergencyTerminalSettings(const struct termios& settings) {
  // The handler may run between any two of these steps: it must never see half a copy.
  gEmergencyArmed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gEmergencySettings = settings;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gEmergencyArmed = 1;
}

void ClearEmergencyTerminalSettings() { gEmergencyArmed = 0; }

void StartBoundedCall() {
  // Without the handlers an alarm would kill the process; with a hang-up pending the
  // watchdog's alarm is set and stays.
  if (!gInstalled || gHangup) return;
  gBoundedCall = 1;
  Syscalls().alarm(kBoundedCallSeconds);
}

void EndBoundedCall() {
  if (!gBoundedCall) return;
  gBoundedCall = 0;
  Syscalls().alarm(0);
  // A hang-up that came meanwhile had its watchdog set, and the line above may just have
  // taken it away again.
  if (gHangup) Syscalls().alarm(kHangupWatchdogSeconds);
}

void ForgetHangupForTests() {
  Syscalls().alarm(0);
  gHangup = 0;
  gHangupSignal = 0;
  gBoundedCall = 0;
  char drained[16];
  while (gWakeRead >= 0 && Syscalls().read(gWakeRead, drained, sizeof drained) > 0) {
  }
}

}  // namespace acctinfo
