// Raw mode for the caller's keyboard and its undoing. The door reads keys one by one
// (Ctrl-C included, as an abort key rather than a signal) and writes its own CR LF, so
// the line discipline must neither edit, echo, translate nor post-process anything while
// it runs.
#include <unistd.h>

#include <cerrno>

#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"
#include "platform/linux/terminal.h"

namespace acctinfo {

struct termios RawKeyboardSettings(const struct termios& original) {
  struct termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void StartLinuxConsole() {
  InstallHangupSignals();
  LinuxConsole& console = TheLinuxConsole();
  // Started twice, the raw settings would be saved as the ones to put back.
  if (console.rawActive) return;
  // A pipe or socket has no settings (ENOTTY): its bytes are taken as they come.
  struct termios original {};
  if (Syscalls().tcgetattr(STDIN_FILENO, &original) != 0) return;
  const struct termios raw = RawKeyboardSettings(original);
  // The watchdog must be able to undo raw mode from the moment it may be in force.
  SetEmergencyTerminalSettings(original);
  // TCSANOW: keys that the caller typed while the BBS started the door stay queued.
  if (Syscalls().tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    ClearEmergencyTerminalSettings();
    return;
  }
  console.saved = original;
  console.rawActive = true;
}

namespace {
// The line discipline processes output as it is written, so bytes already written keep
// the output settings they were written under whenever the settings change; only the
// line's framing (character size, parity), which the hardware applies as it sends, can
// change bytes still on their way.
bool RestoreChangesFraming(const struct termios& original) {
  return RawKeyboardSettings(original).c_cflag != original.c_cflag;
}
}  // namespace

void RestoreLinuxConsole() {
  LinuxConsole& console = TheLinuxConsole();
  if (!console.rawActive) return;
  // TCSADRAIN where the restore changes the framing, so that the program's last lines
  // reach the caller as they were written; TCSANOW elsewhere (a pseudo-terminal, or a
  // line that was 8 bits without parity already), which gives the same without waiting
  // for the BBS to read them. Never a drain after a hang-up, when there is nobody to
  // reach and a line that cannot drain would hold the end. A signal may interrupt the
  // wait; the restore is still owed, and is tried again, TCSANOW then, which does not
  // wait.
  int when = HangupPending() || !RestoreChangesFraming(console.saved) ? TCSANOW : TCSADRAIN;
  for (int tries = 0; tries < kInterruptedCallTries; ++tries) {
    if (Syscalls().tcsetattr(STDIN_FILENO, when, &console.saved) == 0) break;
    if (FailedCallError() != EINTR) break;
    if (HangupPending()) when = TCSANOW;
  }
  console.rawActive = false;
  ClearEmergencyTerminalSettings();
}

}  // namespace acctinfo
