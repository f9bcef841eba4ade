// The table of terminal services that the Linux host puts in force: raw mode, the
// caller's input and output, and the look at a hang-up.
#include <unistd.h>

#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"
#include "platform/linux/terminal.h"

namespace acctinfo {

namespace {
bool OutputIsTerminal() { return Syscalls().isatty(STDOUT_FILENO) == 1; }
}  // namespace

void FillLinuxTerminalServices(HostServices& services) {
  services.startTerminal = StartLinuxConsole;
  services.restoreTerminal = RestoreLinuxConsole;
  services.outputIsTerminal = OutputIsTerminal;
  services.writeOutput = WriteLinuxOutput;
  services.writeLastOutput = WriteLinuxLastOutput;
  services.readInput = ReadLinuxInput;
  services.hangupRequested = LinuxHangupRequested;
  services.hangupCause = LinuxHangupCause;
}

}  // namespace acctinfo
