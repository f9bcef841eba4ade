// The escape sequences of the common terminals: CSI (ESC [) with a final letter or a
// number and "~", SS3 (ESC O) with a final letter, and the Linux console's ESC [ [ for
// F1 to F5. Modifier parameters (ESC [ 1 ; 5 A for Ctrl-Up) give the plain key, as the
// program only tells keys apart by their code. The Enter key of a telnet client, and
// UTF-8 characters, decoded by the same rules of waiting and giving up.
#include "platform/key_decoder.h"

#include "platform/cp437.h"

namespace acctinfo {

namespace {
constexpr char kEsc = '\x1b';
// A sequence that runs on this long without a final byte is given up on.
constexpr size_t kLongestSequence = 32;

DecodedKey Single(uint8_t code, size_t consumed) {
  return DecodedKey{DecodeStatus::Complete, {code, 0}, 1, consumed};
}

DecodedKey Extended(uint8_t scan, size_t consumed) {
  return DecodedKey{DecodeStatus::Complete, {0, scan}, 2, consumed};
}

DecodedKey MoreNeeded() { return DecodedKey{DecodeStatus::NeedMore, {0, 0}, 0, 0}; }

DecodedKey Unfinished(bool moreMayArrive) {
  if (moreMayArrive) return MoreNeeded();
  return Single(kKeyEscape, 1);
}

bool IsParameterByte(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The scan code of a final letter, shared by CSI and SS3; 0 when it names no key.
uint8_t ScanOfLetter(char final) {
  switch (final) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': return kScanF1;
    case 'Q': return kScanF1 + 1;
    case 'R': return kScanF1 + 2;
    case 'S': return kScanF1 + 3;
    default: return 0;
  }
}

// The scan code of ESC [ n ~; 0 when n names no key.
uint8_t ScanOfNumber(int n) {
  switch (n) {
    case 1: case 7: return kScanHome;
    case 2: return kScanInsert;
    case 3: return kScanDelete;
    case 4: case 8: return kScanEnd;
    case 5: return kScanPageUp;
    case 6: return kScanPageDown;
    case 23: return kScanF11;
    case 24: return kScanF12;
    default: break;
  }
  if (n >= 11 && n <= 15) return static_cast<uint8_t>(kScanF1 + (n - 11));
  if (n >= 17 && n <= 21) return static_cast<uint8_t>(kScanF1 + 5 + (n - 17));
  return 0;
}

// The first parameter of a sequence, -1 when it has none.
int FirstParameter(std::string_view parameters) {
  int value = -1;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    value = (value < 0 ? 0 : value * 10) + (c - '0');
    if (value > 9999) return -1;
  }
  return value;
}

DecodedKey KeyOf(uint8_t scan, size_t consumed) {
  return scan != 0 ? Extended(scan, consumed) : Single(kKeyEscape, consumed);
}

// ESC [ [ A to E: F1 to F5 on the Linux console.
DecodedKey DecodeLinuxConsole(std::string_view pending, bool moreMayArrive) {
  if (pending.size() < 4) return Unfinished(moreMayArrive);
  char final = pending[3];
  if (final >= 'A' && final <= 'E') {
    return Extended(static_cast<uint8_t>(kScanF1 + (final - 'A')), 4);
  }
  return Single(kKeyEscape, IsFinalByte(static_cast<uint8_t>(final)) ? 4 : 3);
}

// A telnet client ends a line with CR LF or CR NUL (a bare CR is not allowed on its
// wire), and many terminals send CR alone. The byte after the CR belongs to the key:
// left behind, the LF would be the next key the BBS reads, and the NUL, Ctrl-2 to the
// PC, gives the scan code 3 that the screen's abort poll takes for Ctrl-C.
DecodedKey DecodeEnter(std::string_view pending, bool moreMayArrive) {
  if (pending.size() == 1) return moreMayArrive ? MoreNeeded() : Single(kKeyEnter, 1);
  return Single(kKeyEnter, pending[1] == '\n' || pending[1] == '\0' ? 2 : 1);
}

// How many bytes follow a UTF-8 lead byte, and the range of the first of them (the one
// byte whose range narrows: no overlong forms, no surrogates, nothing past U+10FFFF);
// 0 for a byte that starts no character.
struct Utf8Lead {
  size_t following;
  uint8_t secondLow, secondHigh;
};

Utf8Lead LeadOf(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

// One character of several bytes. A character broken off by a byte that cannot continue
// it is one unknown key, and that byte starts the next; so is a lone continuation byte.
// Nothing of a character is left to be read as keys of its own: the caller typed one.
DecodedKey DecodeUtf8(std::string_view pending, bool moreMayArrive) {
  const uint8_t lead = static_cast<uint8_t>(pending[0]);
  const Utf8Lead form = LeadOf(lead);
  if (form.following == 0) return Single(kKeyUnknownCharacter, 1);
  char32_t codePoint = lead & (0x3F >> form.following);
  for (size_t i = 1; i <= form.following; ++i) {
    if (i == pending.size()) {
      return moreMayArrive ? MoreNeeded() : Single(kKeyUnknownCharacter, i);
    }
    const uint8_t b = static_cast<uint8_t>(pending[i]);
    const uint8_t low = i == 1 ? form.secondLow : 0x80;
    const uint8_t high = i == 1 ? form.secondHigh : 0xBF;
    if (b < low || b > high) return Single(kKeyUnknownCharacter, i);
    codePoint = (codePoint << 6) | (b & 0x3F);
  }
  const int code = Cp437CodeOf(codePoint);
  return Single(code < 0 ? kKeyUnknownCharacter : static_cast<uint8_t>(code),
                form.following + 1);
}

// ESC [ or ESC O, parameters, intermediates, one final byte.
DecodedKey DecodeSequence(std::string_view pending, bool moreMayArrive) {
  bool csi = pending[1] == '[';
  if (csi && pending.size() >= 3 && pending[2] == '[') {
    return DecodeLinuxConsole(pending, moreMayArrive);
  }
  size_t i = 2;
  while (i < pending.size() && IsParameterByte(static_cast<uint8_t>(pending[i]))) ++i;
  size_t parametersEnd = i;
  while (i < pending.size() && IsIntermediateByte(static_cast<uint8_t>(pending[i]))) ++i;
  if (i == pending.size()) {
    if (i >= kLongestSequence) return Single(kKeyEscape, i);
    return Unfinished(moreMayArrive);
  }
  uint8_t final = static_cast<uint8_t>(pending[i]);
  // A byte that cannot end a sequence breaks it off; that byte is a key of its own.
  if (!IsFinalByte(final)) return Single(kKeyEscape, i);
  size_t consumed = i + 1;
  bool plain = parametersEnd == i;  // no intermediates
  if (!plain) return Single(kKeyEscape, consumed);
  if (csi && final == '~') {
    return KeyOf(ScanOfNumber(FirstParameter(pending.substr(2, parametersEnd - 2))), consumed);
  }
  return KeyOf(ScanOfLetter(static_cast<char>(final)), consumed);
}
}  // namespace

DecodedKey DecodeKey(std::string_view pending, bool moreMayArrive, KeyCharset charset) {
  uint8_t first = static_cast<uint8_t>(pending[0]);
  if (first == 0) return Extended(kScanCtrl2, 1);
  if (first == kKeyEnter) return DecodeEnter(pending, moreMayArrive);
  if (first >= 0x80 && charset == KeyCharset::Utf8) return DecodeUtf8(pending, moreMayArrive);
  if (first != kEsc) return Single(first, 1);
  if (pending.size() == 1) return Unfinished(moreMayArrive);
  if (pending[1] == '[' || pending[1] == 'O') return DecodeSequence(pending, moreMayArrive);
  // ESC and a byte that starts no sequence (Alt and a key): two keys.
  return Single(kKeyEscape, 1);
}

}  // namespace acctinfo
