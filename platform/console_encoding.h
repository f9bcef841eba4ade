// How the PC text-screen operations reach the caller's terminal as bytes: colours as
// ANSI SGR sequences (or nothing, in plain text), clearing the screen, line ends, and the
// DOS character set as its own bytes or as UTF-8. Pure: the encoder is a record of what
// the program asked for and what the terminal is believed to show, and each function
// appends bytes to a string.
//
// Error rule: nothing here fails; colours out of range are masked to the PC's 16
// foreground and 8 background colours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace acctinfo {

struct ConsoleEncoder {
  ConsoleRendering rendering = ConsoleRendering::PlainText;
  bool utf8 = false;  // codes 128 to 255 as UTF-8 instead of the DOS bytes
  // The colours the program set, sent only before something is drawn in them.
  uint8_t foreground = 7;
  uint8_t background = 0;
  // The colours the terminal shows; unknown until the first colour is sent.
  bool shownKnown = false;
  uint8_t shownForeground = 7;
  uint8_t shownBackground = 0;
  // The cursor stands at the start of a line: after a line end, a carriage return or a
  // cleared screen, as the bytes sent so far leave it.
  bool atLineStart = true;
};

// A new rendering; the terminal's colours count as unknown again.
void SetEncoderRendering(ConsoleEncoder& encoder, ConsoleRendering rendering);
void SetEncoderColours(ConsoleEncoder& encoder, uint8_t foreground, uint8_t background);
void SetEncoderForeground(ConsoleEncoder& encoder, uint8_t foreground);
void SetEncoderBackground(ConsoleEncoder& encoder, uint8_t background);

// Characters in the DOS character set; code 0 is sent as a blank. The control codes the
// PC's BIOS acts on (bell, backspace, line feed, carriage return) act on the terminal
// too, as the sysop's message lines may want; the others never go out raw.
void EncodeText(ConsoleEncoder& encoder, std::string_view text, std::string& out);
// A field of the BBS's files (a user's name, the BBS's name, a level's name, a path):
// the same, but no control code acts on the terminal. In UTF-8 each shows as its glyph
// on the PC screen; in the DOS character set each control code and DEL is a '?', which
// the terminal shows as it is, and code 0 a blank.
void EncodeField(ConsoleEncoder& encoder, std::string_view text, std::string& out);
void EncodeLineEnd(ConsoleEncoder& encoder, std::string& out);  // CR LF
// Cleared in the current colours, cursor home; a form feed in plain text.
void EncodeClearScreen(ConsoleEncoder& encoder, std::string& out);
// At the end of the program: the terminal's own attributes back (ESC[0m), when colours
// were sent at all, so that what the BBS writes next is not drawn in the door's colours.
void EncodeAttributesReset(ConsoleEncoder& encoder, std::string& out);

}  // namespace acctinfo
