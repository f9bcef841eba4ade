// The preview's two answers for a screen that FindShownScreen found (check_show.h): the
// plain one for the sysop's Linux terminal, which shows every character as the PC screen
// would, so that nothing in a user name or a message file reaches that terminal as a
// control; the colour one, the door's own bytes.
//
// Error rule: nothing here fails.
#pragma once

#include <string>

#include "check/check_show.h"

namespace acctinfo {

// For the sysop's terminal, in UTF-8 with Linux line ends: who is shown, the level's
// name and where it comes from, the message file, then the screen's rows as text, each
// character of the DOS character set as its PC glyph (control codes included).
std::string ShownScreenText(const ShownScreen& shown);
// The bytes the door sends for the screen in colour mode, from row 1 to the final
// prompt, encoded as the door's console stands once it has prepared the screen; then
// the terminal's own attributes back and a line end, for the shell that follows.
std::string ShownScreenColourBytes(const ShownScreen& shown, bool utf8);

}  // namespace acctinfo
