// The runtime's start-up: the terminal, the PC's clock and the console put in force, and
// the runtime's own state as a program that has just started finds it.
#include "platform/console_internal.h"
#include "platform/dos/dos_machine.h"
#include "platform/host.h"
#include "platform/record_file.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"

namespace acctinfo {

void ResetRuntimeServices() {
  ResetStopTrace();
  ForgetSetDate();
  SetExitHandler(nullptr);
  SetFileOpenMode(0x02);
  ReadAndClearIoResult();
}

// The terminal first: until it is raw, the keys a caller types while the door starts are
// echoed back to the caller, and a Ctrl-C among them is a signal instead of a key.
void StartRuntime() {
  Host().startTerminal();
  StartDosClock();
  ResetRuntimeServices();
  StartConsoleOutput();
}

}  // namespace acctinfo
