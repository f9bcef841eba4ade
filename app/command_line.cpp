// The command line and the help screen for the sysop who installs the door.
#include "app/command_line.h"

#include "platform/runtime.h"

namespace acctinfo {

namespace {
// The help screen, one entry a row; an empty entry is an empty line.
const char* const kHelpLines[] = {
    "ACCTINFO - Quick Help:",
    "----------------------",
    "",
    "ACCTINFO requires only ONE NECESSARY parameter to function:",
    "",
    "Parameter 1: Current User's Graphics Mode (%G)",
    "",
    "Parameter 2: Path to ACCTINFO files. (OPTIONAL)",
    "             YOU *MUST* USE THIS PARAMETER IF YOU ARE RUNNING",
    "             ACCTINFO ON ANOTHER NODE BESIDES THE PRIMARY NODE!",
    "",
    "EXAMPLE:",
    "",
    "ACCTINFO %G C:\\BBS\\  <-- Note the BACKSLASH, it's REQUIRED!",
    "",
    "--Runs ACCTINFO on current node with current users Graphics type.",
    "  The user will be presented with a notice of account expiry",
    "  as well as other select ACCESS info.  The ACCTINFO files",
    "  are located in C:\\BBS\\ for this example.",
    "",
    "ACCTINFO ?  gets you this help screen.",
    "",
    "For more COMPLETE info, please refer to ACCTINFO.DOC",
    "",
};
}  // namespace

void ShowHelp() {
  ConsoleSetForeground(15);
  ConsoleClearScreen();
  for (const char* line : kHelpLines) {
    ConsoleWrite(line);
    ConsoleWriteLineEnd();
  }
  ConsoleWrite("Press [RETURN]:");
  ReadInputLine();  // what was typed is not used
}

void ParseCommandLine() {
  const std::string first = CommandLineParameter(1);
  if (first == "?") {
    StatusReport.RunReport = false;
    ShowHelp();
  } else {
    StatusReport.GraphicsMode = first;
  }
}

}  // namespace acctinfo
