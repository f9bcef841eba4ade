// The end of the program: the chain of exit handlers, the code returned to the BBS, and
// the runtime-error stop for file operations that the program does not test itself. The
// stop's line names files whose names come from the BBS's files or the command line, so
// it is written as such text is (ConsoleWriteField).
#include <cstdlib>

#include "platform/console_internal.h"
#include "platform/host.h"
#include "platform/runtime.h"

namespace acctinfo {

namespace {
ExitHandler gExitHandler = nullptr;
}

ExitHandler CurrentExitHandler() { return gExitHandler; }
void SetExitHandler(ExitHandler handler) { gExitHandler = handler; }

void EndProgram(int code) {
  // Each handler is taken off the chain before it runs; it puts back the one it replaced.
  // A handler that itself ends the program (a failed transfer while it closes a file)
  // re-enters here and the rest of the chain still runs, now with the new code.
  while (gExitHandler != nullptr) {
    ExitHandler handler = gExitHandler;
    gExitHandler = nullptr;
    handler();
  }
  EndConsoleOutput();
  Host().restoreTerminal();
  Host().exitProcess(code);
  std::abort();  // exitProcess does not return
}

std::string RunErrorLine(DosCode code, const std::string& location) {
  // The code in three digits at least: the line's fixed form, "Runtime error 002 at".
  std::string digits = IntToStr(code);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "Runtime error " + digits + " at " + location + ".";
}

void RunErrorStop(DosCode code, const std::string& location, const std::string& cause) {
  const std::string line = RunErrorLine(code, location);
  TraceStop(code, line, cause.empty() ? location : cause);
  ConsoleWriteField(line);
  ConsoleWriteLineEnd();
  EndProgram(code);
}

void StopOnIoError(DosCode code, const char* operation, const std::string& fileName) {
  if (code == 0) return;
  RunErrorStop(code, std::string(operation) + " of " + fileName,
               FileFailureCause(operation, fileName, code));
}

}  // namespace acctinfo
