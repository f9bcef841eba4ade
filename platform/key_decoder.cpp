// The escape sequences of the common terminals: CSI (ESC [) with a final letter or a
// number and "~", SS3 (ESC O) with a final letter, and the Linux console's ESC [ [ for
// F1 to F5. Modifier parameters (ESC [ 1 ; 5 A for Ctrl-Up) give the plain key, as the
// program only tells keys apart by their code.
#include "platform/key_decoder.h"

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

DecodedKey Unfinished(bool moreMayArrive) {
  if (moreMayArrive) return DecodedKey{DecodeStatus::NeedMore, {0, 0}, 0, 0};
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

DecodedKey DecodeKey(std::string_view pending, bool moreMayArrive) {
  uint8_t first = static_cast<uint8_t>(pending[0]);
  if (first == 0) return Extended(kScanCtrl2, 1);
  if (first != kEsc) return Single(first, 1);
  if (pending.size() == 1) return Unfinished(moreMayArrive);
  if (pending[1] == '[' || pending[1] == 'O') return DecodeSequence(pending, moreMayArrive);
  // ESC and a byte that starts no sequence (Alt and a key): two keys.
  return Single(kKeyEscape, 1);
}

}  // namespace acctinfo
