// Console output that its caller encodes itself: a screen worked out as data is turned
// into bytes by a pure function over a copy of the console's encoder, and the bytes join
// the console's other output. The encoder comes back with them, so that what the
// console writes next is encoded against the colours those bytes left on the terminal.
//
// Error rule: as for all console output, a caller whose line fails ends the program.
#pragma once

#include <string_view>

#include "platform/console_encoding.h"

namespace acctinfo {

// The console's encoder as it stands: its rendering, its character set, the colours set
// and the colours the terminal is believed to show.
ConsoleEncoder ConsoleEncoderState();
// Sends bytes encoded with a copy of ConsoleEncoderState() and takes that copy back as
// the encoding left it.
void ConsoleWriteEncoded(std::string_view bytes, const ConsoleEncoder& after);

}  // namespace acctinfo
