// The one record of the Linux terminal's state that its files share, and the reset that
// gives each test a live caller again.
#include "platform/linux/terminal.h"

namespace acctinfo {

LinuxConsole& TheLinuxConsole() {
  static LinuxConsole console;
  return console;
}

void ResetLinuxConsoleForTests() {
  LinuxConsole& console = TheLinuxConsole();
  console.inputClosed = false;
  console.outputBroken = false;
  console.goneBecause = nullptr;
  console.goneError = 0;
  console.failedPauses = 0;
  console.pauseWatchSpent = false;
  console.quietAtLastPause = false;
}

}  // namespace acctinfo
