// Turns the bytes a terminal sends into the key codes a PC keyboard gives: most keys are
// their own byte; the escape sequences of cursor, editing and function keys become the
// PC's two codes, 0 and then the key's scan code; the Enter key is CR alone or, as telnet
// clients send it, CR LF or CR NUL, and always one CR; and a terminal that speaks UTF-8
// sends a character of several bytes, which is one key, the DOS character that shows it.
// Pure: the caller keeps the bytes that have arrived and says whether more may still
// come.
//
// Error rule: nothing here fails; a sequence that is complete but unknown is consumed
// whole and gives the code of ESC (27), and a UTF-8 character that is broken off or has
// no DOS character gives '?', so that each still counts as one key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace acctinfo {

// PC scan codes of the extended keys.
inline constexpr uint8_t kScanHome = 71, kScanUp = 72, kScanPageUp = 73, kScanLeft = 75,
                         kScanRight = 77, kScanEnd = 79, kScanDown = 80, kScanPageDown = 81,
                         kScanInsert = 82, kScanDelete = 83, kScanF1 = 59, kScanF10 = 68,
                         kScanF11 = 133, kScanF12 = 134;
// Ctrl-2 (the NUL byte) is an extended key on the PC too.
inline constexpr uint8_t kScanCtrl2 = 3;
inline constexpr uint8_t kKeyEscape = 27;
inline constexpr uint8_t kKeyEnter = 13;
// What a character that the DOS character set cannot show is typed as.
inline constexpr uint8_t kKeyUnknownCharacter = '?';

// How the terminal sends the characters above 127: as the DOS bytes themselves, or as
// UTF-8 (the caller's ACCTINFO_CHARSET, the same both ways).
enum class KeyCharset : uint8_t { Dos, Utf8 };

enum class DecodeStatus : uint8_t {
  Complete,  // codes and consumed are valid
  NeedMore,  // the bytes begin a sequence that more bytes may finish
};

struct DecodedKey {
  DecodeStatus status;
  uint8_t codes[2];   // one code, or 0 and a scan code
  uint8_t codeCount;  // 1 or 2
  size_t consumed;    // bytes of pending that this key took
};

// How long the keyboard waits for each further byte of an unfinished key before it takes
// the key as it stands. Terminals and telnet clients send the bytes of one key in one
// write, so they arrive together unless the network splits them, and then the rest
// follows a round trip later, more when the client's TCP holds it back until the first
// part is acknowledged and the door's side delays that acknowledgement (40 to 200 ms):
// over a slow link some 250 ms in all. A longer gap means the key was shorter: the ESC
// key itself, or a CR alone; the price is a pause this long after a lone ESC or CR. A
// key has at most 32 bytes, so every key ends.
inline constexpr int kKeyGapMilliseconds = 300;

// Decodes the key at the front of pending, which must not be empty. NeedMore only when
// moreMayArrive; otherwise an unfinished escape sequence gives ESC alone and its other
// bytes are keys of their own, a CR is the Enter key alone, and an unfinished UTF-8
// character is one unknown character.
DecodedKey DecodeKey(std::string_view pending, bool moreMayArrive, KeyCharset charset);

}  // namespace acctinfo
