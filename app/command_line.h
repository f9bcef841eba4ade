// The door's command line: parameter 1 is the caller's graphics mode as the BBS passes
// it ("C" for colour), or "?" alone for the help screen; parameter 2, read by the level
// message file, is the folder of the door's message files.
#pragma once

#include "app/report_state.h"

namespace acctinfo {

// Shows the help screen, and clears RunReport, when parameter 1 is "?" (the whole
// parameter, byte for byte); otherwise keeps parameter 1 as GraphicsMode.
void ParseCommandLine();
void ShowHelp();

}  // namespace acctinfo
