// The preview's two answers for a screen that FindShownScreen found (check_show.h): the
// plain one for the sysop's Linux terminal, which shows every character as the PC screen
// would, so that nothing in a user name or a message file reaches that terminal as a
// control; the colour one, the door's own bytes.
//
// Error rule: nothing here fails.
#pragma once

#include <string>

#include "check/check_show.h"
#include "platform/console_encoding.h"

namespace acctinfo {

// For the sysop's terminal, in UTF-8 with Linux line ends: who is shown, the level's
// name and where it comes from, the message file, then the screen's rows as text, each
// character of the DOS character set as its PC glyph (control codes included).
std::string ShownScreenText(const ShownScreen& shown);
// The bytes the door sends in colour mode from its first byte to the final prompt, the
// screen's preparation included, from `encoder`, the console's as the door's start
// leaves it; then, instead of the door's clearing after the key, the terminal's own
// attributes back and a line end, for the shell that follows.
std::string ShownScreenColourBytes(const ShownScreen& shown, ConsoleEncoder encoder);

}  // namespace acctinfo
