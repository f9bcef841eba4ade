// The screen operations as bytes: the PC colours as ANSI SGR sequences, sent lazily and
// only when they change, bright to normal through a reset, clearing in the current
// colours; plain text without a single escape byte; the DOS character set as its own
// bytes or as UTF-8.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/console_encoding.h"

namespace acctinfo {
namespace {

// Drives the screen encoder through short scripts of calls and compares the whole byte string it
// appends, so an extra, missing or misplaced sequence fails a case. The encoder carries state
// between calls: the setters record the wanted colours and write nothing, and the next text or
// clear sends what differs from the colours the terminal is known to show. The cases therefore
// build a new encoder and depend on call order within themselves. Three tables cover single
// foregrounds, mixed operations and file fields; plain loops and single tests cover backgrounds,
// all byte values in a field and empty text.
const std::string kReset = "\x1b[0m";
const std::string kClear = "\x1b[2J\x1b[H";

// The encoder comes back with nothing written, so its first text must open with a reset and the
// full colour pair. Without a setter call that pair is 7 on 0, sent as 37;40.
ConsoleEncoder Ansi() {
  ConsoleEncoder encoder;
  SetEncoderRendering(encoder, ConsoleRendering::Ansi);
  return encoder;
}

// An ANSI encoder whose terminal is known to show light grey on black.
ConsoleEncoder AnsiShowingGrey() {
  ConsoleEncoder encoder = Ansi();
  std::string discarded;
  // Writing one character is what moves the encoder out of the unknown state: the reset and 37;40
  // go to the discarded string, and later output holds the difference from 7 on 0.
  EncodeText(encoder, "x", discarded);
  return encoder;
}

struct ColourCase {
  uint8_t colour;
  // Leaves out the leading reset, which the test puts in front itself.
  std::string firstOutput;  // from a terminal in an unknown state
  // Empty for colour 7, because the terminal already shows it.
  std::string fromGrey;     // from light grey on black
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. The cast to int keeps a uint8_t from printing as a raw character.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << "colour " << int(c.colour); }

class ForegroundTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ForegroundTest, FirstOutputSendsTheWholeColourAndLaterOnlyTheChange) {
  const ColourCase& c = GetParam();
  ConsoleEncoder encoder = Ansi();
  // Background 0 is the source of the 40 that ends each first output in the table.
  SetEncoderColours(encoder, c.colour, 0);
  std::string out;
  EncodeText(encoder, "A", out);
  EXPECT_EQ(out, kReset + c.firstOutput + "A");

  // Assigning a new encoder drops the state left by the first half, so the second half starts from
  // a known grey on black.
  encoder = AnsiShowingGrey();
  SetEncoderForeground(encoder, c.colour);
  // The encoder appends to the string it is given, so the earlier bytes must go first.
  out.clear();
  EncodeText(encoder, "A", out);
  EXPECT_EQ(out, c.fromGrey + "A");
}

// PC order is blue-green-red, ANSI order red-green-blue; 8 to 15 are bold plus 0 to 7.
INSTANTIATE_TEST_SUITE_P(
    PcColours, ForegroundTest,
    ::testing::Values(ColourCase{0, "\x1b[30;40m", "\x1b[30m"},
                      ColourCase{1, "\x1b[34;40m", "\x1b[34m"},
                      ColourCase{2, "\x1b[32;40m", "\x1b[32m"},
                      ColourCase{3, "\x1b[36;40m", "\x1b[36m"},
                      ColourCase{4, "\x1b[31;40m", "\x1b[31m"},
                      ColourCase{5, "\x1b[35;40m", "\x1b[35m"},
                      ColourCase{6, "\x1b[33;40m", "\x1b[33m"},
                      ColourCase{7, "\x1b[37;40m", ""},
                      ColourCase{8, "\x1b[1;30;40m", "\x1b[1;30m"},
                      ColourCase{9, "\x1b[1;34;40m", "\x1b[1;34m"},
                      ColourCase{10, "\x1b[1;32;40m", "\x1b[1;32m"},
                      ColourCase{11, "\x1b[1;36;40m", "\x1b[1;36m"},
                      ColourCase{12, "\x1b[1;31;40m", "\x1b[1;31m"},
                      ColourCase{13, "\x1b[1;35;40m", "\x1b[1;35m"},
                      ColourCase{14, "\x1b[1;33;40m", "\x1b[1;33m"},
                      ColourCase{15, "\x1b[1;37;40m", "\x1b[1m"}));

TEST(BackgroundTest, EachBackgroundIsItsAnsiColourFromForty) {
  // Indexed by PC colour, giving the ANSI digit. The lowest and highest of the three bits trade
  // places: 1 (001) becomes 4 (100), 3 (011) becomes 6 (110), while 5 (101) stays 5.
  const char ansi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  for (uint8_t colour = 0; colour < 8; ++colour) {
    ConsoleEncoder encoder = AnsiShowingGrey();
    SetEncoderBackground(encoder, colour);
    std::string out;
    EncodeText(encoder, "A", out);
    // Black is already showing, so it costs no bytes; background 3 gives 46. The std::string
    // wrapper is needed because adding a char to a literal would move the pointer instead of
    // joining text.
    std::string expected = colour == 0 ? "" : std::string("\x1b[4") + ansi[colour] + "m";
    EXPECT_EQ(out, expected + "A") << "background " << int(colour);
  }
}

// A sequence of operations on an encoder and the bytes they must give.
struct EncodingCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
  // but letters, digits and underscores.
  const char* name;
  ConsoleRendering rendering;
  bool utf8;
  // Receives the prepared encoder and an empty string, and must append its output to that string.
  std::function<void(ConsoleEncoder&, std::string&)> operations;
  std::string expected;
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, GivesTheBytes) {
  const EncodingCase& c = GetParam();
  ConsoleEncoder encoder;
  SetEncoderRendering(encoder, c.rendering);
  encoder.utf8 = c.utf8;
  std::string out;
  c.operations(encoder, out);
  EXPECT_EQ(out, c.expected);
  // Checks the output apart from the expected bytes, so a table row that wrongly expects an escape
  // in plain text fails as well.
  if (c.rendering == ConsoleRendering::PlainText) {
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "plain text holds an escape byte";
  }
}

const auto A = ConsoleRendering::Ansi;
const auto P = ConsoleRendering::PlainText;

INSTANTIATE_TEST_SUITE_P(
    Screens, EncodingTest,
    ::testing::Values(
        EncodingCase{"BrightToNormalResetsThenSendsTheWholeColour", A, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       SetEncoderColours(e, 15, 4);
                       EncodeText(e, "a", out);
                       // Colour 2 needs bold off, and the reset that does this also loses the
                       // background. So 41 is sent again beside 32, although the background did
                       // not change.
                       SetEncoderForeground(e, 2);
                       EncodeText(e, "b", out);
                     },
                     kReset + "\x1b[1;37;41ma" + kReset + "\x1b[32;41mb"},
        EncodingCase{"BrightToBrightSendsOnlyTheColour", A, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       SetEncoderColours(e, 15, 0);
                       EncodeText(e, "a", out);
                       // Colour 14 is 8 plus 6, and PC 6 is ANSI 3. Bold and background already
                       // stand, which leaves 33 alone to send.
                       SetEncoderForeground(e, 14);
                       EncodeText(e, "b", out);
                     },
                     kReset + "\x1b[1;37;40ma\x1b[33mb"},
        EncodingCase{"UnchangedColourSendsNothing", A, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       SetEncoderColours(e, 9, 0);
                       EncodeText(e, "a", out);
                       SetEncoderColours(e, 9, 0);
                       EncodeText(e, "b", out);
                     },
                     kReset + "\x1b[1;34;40mab"},
        EncodingCase{"ChangesWithNothingWrittenBetweenCostNothing", A, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       EncodeText(e, "a", out);
                       SetEncoderForeground(e, 12);
                       SetEncoderBackground(e, 3);
                       // The comparison is made when text is written, not in the setters: by then
                       // the wanted pair is back to 7 on 0, which the terminal already shows.
                       SetEncoderColours(e, 7, 0);
                       EncodeText(e, "b", out);
                     },
                     kReset + "\x1b[37;40mab"},
        EncodingCase{"LineEndIsCrLfAndCarriesNoColour", A, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       EncodeText(e, "a", out);
                       SetEncoderForeground(e, 4);
                       // The red chosen before the line end stays pending across it and is sent in
                       // front of "b".
                       EncodeLineEnd(e, out);
                       EncodeText(e, "b", out);
                     },
                     kReset + "\x1b[37;40ma\r\n\x1b[31mb"},
        EncodingCase{"ClearSendsTheCurrentColoursFirst", A, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       SetEncoderColours(e, 15, 1);
                       // Terminals commonly erase with the background in force, so the colours
                       // must precede the clear. The second clear finds them already sent and adds
                       // just its own sequence.
                       EncodeClearScreen(e, out);
                       EncodeClearScreen(e, out);
                       EncodeText(e, "a", out);
                     },
                     kReset + "\x1b[1;37;44m" + kClear + kClear + "a"},
        EncodingCase{"CodeZeroIsABlankInColour", A, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       // The explicit length is needed, since a string built from the bare literal
                       // would end at the zero byte.
                       EncodeText(e, std::string("a\0b", 3), out);
                     },
                     kReset + "\x1b[37;40ma b"},
        EncodingCase{"ControlCodesPassInColour", A, true,
                     [](ConsoleEncoder& e, std::string& out) { EncodeText(e, "\a\b\x7f", out); },
                     kReset + "\x1b[37;40m\a\b\x7f"},
        EncodingCase{"PlainDropsColoursAndClearsWithFormFeed", P, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       SetEncoderColours(e, 15, 4);
                       EncodeClearScreen(e, out);
                       EncodeText(e, "a", out);
                       SetEncoderForeground(e, 2);
                       // The length of 2 keeps the zero byte, which gives the blank before the
                       // line end in the expected bytes.
                       EncodeText(e, std::string("b\0", 2), out);
                       EncodeLineEnd(e, out);
                     },
                     "\fab \r\n"},
        EncodingCase{"DosBytesByDefault", P, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       EncodeText(e, "\xc9\xcd\x81", out);
                     },
                     "\xc9\xcd\x81"},
        EncodingCase{"Utf8WhenAsked", P, true,
                     [](ConsoleEncoder& e, std::string& out) {
                       // Byte lengths vary by character: 0xC9 and 0xCD take three bytes, 0x81
                       // takes two, "z" one, and code 1 becomes a three-byte face glyph.
                       EncodeText(e, "\xc9\xcd\x81z\x01", out);
                     },
                     "\xe2\x95\x94\xe2\x95\x90\xc3\xbc" "z\xe2\x98\xba"},
        EncodingCase{"EscapeInTextNeverReachesTheTerminalRaw", A, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       // Escape and tab turn into '?', so "[2J" arrives as ordinary letters. Bell,
                       // backspace and DEL are treated differently in text: the
                       // ControlCodesPassInColour case expects them unchanged.
                       EncodeText(e, "x\x1b[2Jy\tz", out);
                     },
                     kReset + "\x1b[37;40mx?[2Jy?z"},
        EncodingCase{"ControlCodesShowTheirPcGlyphsInUtf8", P, true,
                     [](ConsoleEncoder& e, std::string& out) { EncodeText(e, "\x1b\x03", out); },
                     "\xe2\x86\x90\xe2\x99\xa5"},
        EncodingCase{"NewRenderingSendsTheWholeColourAgain", A, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       EncodeText(e, "a", out);
                       // Setting a rendering, even the one already in force, makes the encoder
                       // forget what the terminal shows, so the reset and the full pair go out
                       // again.
                       SetEncoderRendering(e, ConsoleRendering::Ansi);
                       EncodeText(e, "b", out);
                     },
                     kReset + "\x1b[37;40ma" + kReset + "\x1b[37;40mb"},
        EncodingCase{"EndGivesTheTerminalItsOwnAttributesBack", A, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       SetEncoderColours(e, 12, 0);
                       EncodeAttributesReset(e, out);  // nothing drawn: nothing to undo
                       EncodeText(e, "a", out);
                       EncodeAttributesReset(e, out);
                     },
                     kReset + "\x1b[1;31;40ma" + kReset},
        EncodingCase{"PlainEndSendsNothing", P, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       EncodeText(e, "a", out);
                       EncodeAttributesReset(e, out);
                     },
                     "a"},
        EncodingCase{"ColoursOutOfRangeAreMasked", A, false,
                     [](ConsoleEncoder& e, std::string& out) {
                       // The foreground keeps four bits and the background three: 0x8C becomes 12,
                       // sent as 1;31, and 9 becomes 1, sent as 44.
                       SetEncoderColours(e, 0x8C, 9);
                       EncodeText(e, "a", out);
                     },
                     kReset + "\x1b[1;31;44ma"}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) {
      return std::string(info.param.name);
    });

// A field of the BBS's files never acts on the terminal: its control codes and DEL show
// as the PC's glyphs in UTF-8 and as '?' in the DOS character set, where text of the
// sysop's own (a message line) still rings the bell.
struct FieldCase {
  const char* name;
  bool utf8;
  // A std::string, so that a field can hold a zero byte.
  std::string field;
  std::string shown;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class FieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldTest, ShowsItsControlCodesWithoutActingOnThem) {
  const FieldCase& c = GetParam();
  // No rendering is set, so the case runs on the default one, which adds no colour sequences to
  // the expected text.
  ConsoleEncoder encoder;
  encoder.utf8 = c.utf8;
  std::string out;
  EncodeField(encoder, c.field, out);
  EXPECT_EQ(out, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldTest,
    ::testing::Values(
        FieldCase{"BellInDos", false, "Jo\aey", "Jo?ey"},
        FieldCase{"BellInUtf8", true, "Jo\aey", "Jo\u2022ey"},
        FieldCase{"BiosControlsInDos", false, "\b\n\r", "???"},
        FieldCase{"BiosControlsInUtf8", true, "\b\n\r", "\u25d8\u25d9\u266a"},
        FieldCase{"OtherControlsInDos", false, "\t\v\f\x0e\x0f\x1b[2J", "??????[2J"},
        FieldCase{"OtherControlsInUtf8", true, "\t\x1b", "\u25cb\u2190"},
        FieldCase{"DeleteInDos", false, "\x7f", "?"},
        FieldCase{"DeleteInUtf8", true, "\x7f", "\u2302"},
        FieldCase{"CodeZeroIsABlank", false, std::string("a\0b", 3), "a b"},
        FieldCase{"CodeZeroIsABlankInUtf8", true, std::string("a\0b", 3), "a b"},
        FieldCase{"UpperHalfAsInText", false, "\x81\xc9", "\x81\xc9"},
        FieldCase{"UpperHalfAsInTextInUtf8", true, "\x81\xc9", "\u00fc\u2554"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// A plain test that runs once, outside the table. It can share the name because the table's suite
// carries the prefix "Fields/".
TEST(FieldTest, NoByteOfAnyFieldIsAControlCode) {
  std::string everyByte;
  for (int code = 0; code < 256; ++code) everyByte.push_back(static_cast<char>(code));
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "utf-8" : "dos");
    ConsoleEncoder encoder;
    encoder.utf8 = utf8;
    std::string out;
    EncodeField(encoder, everyByte, out);
    for (char c : out) {
      // Where char is signed, bytes from 128 up are negative and would fail the comparison with
      // 32. That range holds the upper DOS half and all bytes of multi-byte UTF-8 characters.
      const auto byte = static_cast<uint8_t>(c);
      EXPECT_TRUE(byte >= 32 && byte != 127) << "byte " << int(byte);
    }
  }
  ConsoleEncoder encoder;
  std::string text;
  // The contrast to the loop above: code 7 sent as text, not as a field, comes out unchanged.
  EncodeText(encoder, "\a", text);
  EXPECT_EQ(text, "\a") << "the sysop's own text rings the bell as the PC does";
}

TEST(EncodingTest, EmptyTextSendsNoColour) {
  ConsoleEncoder encoder = Ansi();
  std::string out;
  // Empty text must leave the encoder in its unknown state. If it counted the colours as sent, the
  // "a" below would go out without its reset and 37;40.
  EncodeText(encoder, "", out);
  EXPECT_EQ(out, "");
  EncodeText(encoder, "a", out);
  EXPECT_EQ(out, kReset + "\x1b[37;40ma") << "the colour still goes before the first character";
}

}  // namespace
}  // namespace acctinfo
