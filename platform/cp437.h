// The DOS character set (code page 437) as Unicode, for callers whose terminal wants
// UTF-8 instead of the PC's own bytes.
//
// Error rule: nothing here fails; every byte has a code point.
#pragma once

#include <cstdint>
#include <string>

namespace acctinfo {

// The Unicode code point of a character of the DOS character set. Codes below 128 are
// ASCII and map to themselves (the control codes included: on the wire they stay
// control codes).
char32_t Cp437CodePoint(uint8_t code);

// The character of the DOS character set that shows a code point: ASCII as itself, the
// upper half from its table; -1 when the set has no such character. The glyphs of the
// control codes are not looked at: a typed smiling face is not a Ctrl-A.
int Cp437CodeOf(char32_t codePoint);

// The glyph that the PC screen shows for a control code (1 to 31) or DEL (127): a
// smiling face for 1, a left arrow for 27 (ESC), a house for 127, and so on.
char32_t Cp437ControlGlyph(uint8_t code);

// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t codePoint, std::string& out);

// A text in the DOS character set as UTF-8, for a sysop's Linux terminal.
std::string Cp437TextAsUtf8(const std::string& dosText);

}  // namespace acctinfo
