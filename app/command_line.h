// The door's command line: parameter 1 is the caller's graphics mode as the BBS passes
// it ("C" for colour), or "?" alone for the help screen; parameter 2, read by the level
// message file, is the directory of the door's message files.
#pragma once

#include <string>

namespace acctinfo {

extern std::string GraphicsMode;  // parameter 1 exactly, letter case included
extern bool RunReport;            // false once the help screen has been shown

// Shows the help screen when parameter 1 is "?" (the whole parameter, byte for byte);
// otherwise keeps parameter 1 as the graphics mode.
void ParseCommandLine();
void ShowHelp();

}  // namespace acctinfo
