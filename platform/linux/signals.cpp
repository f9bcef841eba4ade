// The terminating-signal handlers, the self-pipe that wakes a waiting poll, and the
// watchdog that makes sure a dropped caller never leaves the process behind on the node.
#include "platform/linux/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

constexpr int kTerminatingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

volatile sig_atomic_t gHangup = 0;
volatile sig_atomic_t gEmergencyArmed = 0;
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

void OnWatchdog(int) { ForcedEnd(); }

void OnTerminatingSignal(int) {
  // A second signal means the first did not bring the end: whoever sent it wants the
  // process gone now.
  if (gHangup) ForcedEnd();
  const int savedErrno = errno;
  gHangup = 1;
  if (gWakeWrite >= 0) {
    const char wake = 1;
    (void)Syscalls().write(gWakeWrite, &wake, 1);
  }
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
}

}  // namespace

void InstallHangupSignals() {
  if (gInstalled) return;
  gInstalled = true;
  MakeWakePipe();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  Syscalls().sigaction(SIGPIPE, &ignore, nullptr);
  Catch(SIGALRM, OnWatchdog);
  for (int signalNumber : kTerminatingSignals) Catch(signalNumber, OnTerminatingSignal);
}

bool HangupPending() { return gHangup != 0; }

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

}  // namespace acctinfo
