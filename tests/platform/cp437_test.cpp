// The DOS character set table against the system's own CP437 conversion (glibc iconv),
// the way back from a code point, and the UTF-8 encoder at the edges of its byte lengths.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/cp437.h"

namespace acctinfo {
namespace {

std::string IconvFromCp437(uint8_t code) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  char in[1] = {static_cast<char>(code)};
  char out[8] = {};
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 1, outLeft = sizeof out;
  size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) return "<no mapping>";
  return std::string(out, sizeof out - outLeft);
}

TEST(Cp437Test, EveryCodeMatchesTheSystemTable) {
  for (int code = 1; code < 256; ++code) {
    std::string ours;
    AppendUtf8(Cp437CodePoint(static_cast<uint8_t>(code)), ours);
    EXPECT_EQ(ours, IconvFromCp437(static_cast<uint8_t>(code))) << "code " << code;
  }
}

TEST(Cp437Test, EveryCharacterLeadsBackToItsCode) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(Cp437CodeOf(Cp437CodePoint(static_cast<uint8_t>(code))), code) << "code " << code;
  }
  // Not in the set: the euro sign, a C1 control, the glyph that code 1 shows on screen.
  for (char32_t missing : {U'\u20AC', U'\u0080', U'\u263A', U'\U0001F600'}) {
    EXPECT_EQ(Cp437CodeOf(missing), -1) << std::hex << static_cast<uint32_t>(missing);
  }
}

TEST(Cp437Test, Utf8LengthsChangeAtTheirBoundaries) {
  struct Case {
    char32_t codePoint;
    std::string bytes;
  };
  const Case cases[] = {
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2550, "\xE2\x95\x90"},  // the double horizontal line of code 205
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendUtf8(c.codePoint, out);
    EXPECT_EQ(out, c.bytes) << std::hex << static_cast<uint32_t>(c.codePoint);
  }
}

}  // namespace
}  // namespace acctinfo
