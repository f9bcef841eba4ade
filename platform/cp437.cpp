// The upper half of code page 437 as Unicode code points and back, and UTF-8 encoding.
#include "platform/cp437.h"

namespace acctinfo {

namespace {
// Codes 128 to 255: accented letters, box drawing, Greek and mathematical signs.
constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};
}  // namespace

// Accepts every code: 0 gives a blank from the table's first entry, and a code that is neither a
// control code nor DEL falls through to Cp437CodePoint, so the table is never indexed past 31.
char32_t Cp437ControlGlyph(uint8_t code) {
  static constexpr char32_t kControlGlyphs[32] = {
      U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
      U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
      U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
      U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
  // Tested on its own because 127 lies outside the table and Cp437CodePoint would hand it back as
  // the raw DEL code.
  if (code == 127) return U'\u2302';
  return code < 32 ? kControlGlyphs[code] : Cp437CodePoint(code);
}

char32_t Cp437CodePoint(uint8_t code) {
  if (code < 128) return code;
  // The table starts at code 128: 130 (82h) reads entry 2, which is 00E9h.
  return kUpperHalf[code - 128];
}

// Undoes Cp437CodePoint by searching its table, so 00E9h, found at entry 2, gives 130. The result
// is an int so that -1 stays distinct from all 256 codes.
int Cp437CodeOf(char32_t codePoint) {
  if (codePoint < 128) return static_cast<int>(codePoint);
  for (int i = 0; i < 128; ++i) {
    if (kUpperHalf[i] == codePoint) return 128 + i;
  }
  return -1;
}

// The size of the code point picks a form of one to four bytes: the lead byte holds the top bits,
// and each later byte holds six more under the marker 80h. Thus 2551h becomes E2h 95h 91h.
void AppendUtf8(char32_t codePoint, std::string& out) {
  auto put = [&out](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  uint32_t cp = codePoint;
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    // Both tables in this file stay below 10000h, so only a code point from elsewhere takes four
    // bytes.
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

std::string Cp437TextAsUtf8(const std::string& dosText) {
  std::string text;
  // Cp437CodePoint rather than Cp437ControlGlyph, so a line feed in the text still ends a line.
  // One DOS byte becomes up to three, as 82h becomes C3h A9h.
  for (char c : dosText) AppendUtf8(Cp437CodePoint(static_cast<uint8_t>(c)), text);
  return text;
}

}  // namespace acctinfo
