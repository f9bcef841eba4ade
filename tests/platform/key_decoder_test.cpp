// The decoding of terminal bytes into PC key codes: every escape sequence of the common
// terminals, the Enter key as terminals and telnet clients send it, UTF-8 characters,
// unfinished keys with and without more bytes to come, and unknown or broken ones, which
// must never leave a part of themselves behind as keys.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/key_decoder.h"

namespace acctinfo {
namespace {

constexpr KeyCharset kDos = KeyCharset::Dos;
constexpr KeyCharset kUtf8 = KeyCharset::Utf8;

struct KeyCase {
  std::string bytes;
  std::vector<uint8_t> codes;
  size_t consumed;
  KeyCharset charset = kDos;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << (c.charset == kUtf8 ? "utf-8 " : "");
  for (char b : c.bytes) {
    const auto u = static_cast<uint8_t>(b);
    if (b == '\x1b') *os << "ESC ";
    else if (u < 32 || u >= 127) *os << "\\x" << std::hex << static_cast<int>(u) << std::dec;
    else *os << b;
  }
}

std::vector<uint8_t> CodesOf(const DecodedKey& key) {
  return std::vector<uint8_t>(key.codes, key.codes + key.codeCount);
}

class CompleteKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CompleteKeyTest, DecodesToItsCodes) {
  const KeyCase& c = GetParam();
  // Whether more may come must not matter for a key that is complete; trailing bytes
  // must not be taken with it.
  for (bool more : {true, false}) {
    for (const std::string& tail : {std::string(), std::string("x")}) {
      DecodedKey key = DecodeKey(c.bytes + tail, more, c.charset);
      ASSERT_EQ(key.status, DecodeStatus::Complete) << "more " << more << " tail " << tail;
      EXPECT_EQ(CodesOf(key), c.codes);
      EXPECT_EQ(key.consumed, c.consumed);
    }
  }
}

const uint8_t kF1 = 59;

INSTANTIATE_TEST_SUITE_P(
    Keys, CompleteKeyTest,
    ::testing::Values(
        // Ordinary bytes are their own code; NUL is Ctrl-2, an extended key on the PC.
        KeyCase{"a", {'a'}, 1}, KeyCase{" ", {32}, 1}, KeyCase{"\x03", {3}, 1},
        KeyCase{"\n", {10}, 1}, KeyCase{"\x7f", {127}, 1}, KeyCase{"\xe9", {0xe9}, 1},
        KeyCase{std::string(1, '\0'), {0, 3}, 1},
        // Enter as telnet clients send it: CR LF or CR NUL, one CR. A CR that something
        // else follows is Enter alone.
        KeyCase{"\r\n", {13}, 2}, KeyCase{std::string("\r\0", 2), {13}, 2},
        KeyCase{"\rq", {13}, 1}, KeyCase{"\r\r", {13}, 1}, KeyCase{"\r\x1b[A", {13}, 1},
        KeyCase{"\r\n", {13}, 2, kUtf8},
        // In the DOS character set every byte is a character; in UTF-8 a character of
        // several bytes is one key, the DOS character that shows it, or '?' where the
        // DOS set has none.
        KeyCase{"\xc3\xa9", {0xc3}, 1}, KeyCase{"\xc3\xa9", {0x82}, 2, kUtf8},
        KeyCase{"\xc3\x87", {0x80}, 2, kUtf8}, KeyCase{"\xc2\xa0", {0xff}, 2, kUtf8},
        KeyCase{"\xe2\x96\x91", {0xb0}, 3, kUtf8}, KeyCase{"\xe2\x95\x90", {0xcd}, 3, kUtf8},
        KeyCase{"\xe2\x82\xac", {'?'}, 3, kUtf8}, KeyCase{"\xe2\x98\xba", {'?'}, 3, kUtf8},
        KeyCase{"\xc2\x80", {'?'}, 2, kUtf8}, KeyCase{"\xf0\x9f\x98\x80", {'?'}, 4, kUtf8},
        KeyCase{"\xf4\x8f\xbf\xbf", {'?'}, 4, kUtf8}, KeyCase{"a", {'a'}, 1, kUtf8},
        KeyCase{"\x1b[A", {0, 72}, 3, kUtf8},
        // Bytes that start no UTF-8 character, or break one off, are one unknown key
        // each; the byte that broke it off starts the next key.
        KeyCase{"\xa9", {'?'}, 1, kUtf8}, KeyCase{"\xc0\x80", {'?'}, 1, kUtf8},
        KeyCase{"\xc1\xbf", {'?'}, 1, kUtf8}, KeyCase{"\xf5\x80", {'?'}, 1, kUtf8},
        KeyCase{"\xc3q", {'?'}, 1, kUtf8}, KeyCase{"\xe2\x82q", {'?'}, 2, kUtf8},
        KeyCase{"\xe0\x9f\xbf", {'?'}, 1, kUtf8}, KeyCase{"\xed\xa0\x80", {'?'}, 1, kUtf8},
        KeyCase{"\xf0\x8f\xbf\xbf", {'?'}, 1, kUtf8}, KeyCase{"\xf4\x90\x80\x80", {'?'}, 1, kUtf8},
        KeyCase{"\xc3\r\n", {'?'}, 1, kUtf8},
        // CSI cursor keys, Home and End.
        KeyCase{"\x1b[A", {0, 72}, 3}, KeyCase{"\x1b[B", {0, 80}, 3},
        KeyCase{"\x1b[C", {0, 77}, 3}, KeyCase{"\x1b[D", {0, 75}, 3},
        KeyCase{"\x1b[H", {0, 71}, 3}, KeyCase{"\x1b[F", {0, 79}, 3},
        // SS3 forms.
        KeyCase{"\x1bOA", {0, 72}, 3}, KeyCase{"\x1bOB", {0, 80}, 3},
        KeyCase{"\x1bOC", {0, 77}, 3}, KeyCase{"\x1bOD", {0, 75}, 3},
        KeyCase{"\x1bOH", {0, 71}, 3}, KeyCase{"\x1bOF", {0, 79}, 3},
        KeyCase{"\x1bOP", {0, kF1}, 3}, KeyCase{"\x1bOQ", {0, kF1 + 1}, 3},
        KeyCase{"\x1bOR", {0, kF1 + 2}, 3}, KeyCase{"\x1bOS", {0, kF1 + 3}, 3},
        // CSI n ~.
        KeyCase{"\x1b[1~", {0, 71}, 4}, KeyCase{"\x1b[2~", {0, 82}, 4},
        KeyCase{"\x1b[3~", {0, 83}, 4}, KeyCase{"\x1b[4~", {0, 79}, 4},
        KeyCase{"\x1b[5~", {0, 73}, 4}, KeyCase{"\x1b[6~", {0, 81}, 4},
        KeyCase{"\x1b[7~", {0, 71}, 4}, KeyCase{"\x1b[8~", {0, 79}, 4},
        KeyCase{"\x1b[11~", {0, kF1}, 5}, KeyCase{"\x1b[12~", {0, kF1 + 1}, 5},
        KeyCase{"\x1b[13~", {0, kF1 + 2}, 5}, KeyCase{"\x1b[14~", {0, kF1 + 3}, 5},
        KeyCase{"\x1b[15~", {0, kF1 + 4}, 5}, KeyCase{"\x1b[17~", {0, kF1 + 5}, 5},
        KeyCase{"\x1b[18~", {0, kF1 + 6}, 5}, KeyCase{"\x1b[19~", {0, kF1 + 7}, 5},
        KeyCase{"\x1b[20~", {0, kF1 + 8}, 5}, KeyCase{"\x1b[21~", {0, 68}, 5},
        KeyCase{"\x1b[23~", {0, 133}, 5}, KeyCase{"\x1b[24~", {0, 134}, 5},
        // Modifiers give the plain key.
        KeyCase{"\x1b[1;5A", {0, 72}, 6}, KeyCase{"\x1b[1;2D", {0, 75}, 6},
        KeyCase{"\x1b[3;5~", {0, 83}, 6}, KeyCase{"\x1b[1;2P", {0, kF1}, 6},
        KeyCase{"\x1b[24;2~", {0, 134}, 7},
        // The Linux console's F1 to F5.
        KeyCase{"\x1b[[A", {0, kF1}, 4}, KeyCase{"\x1b[[C", {0, kF1 + 2}, 4},
        KeyCase{"\x1b[[E", {0, kF1 + 4}, 4},
        // Unknown but complete sequences: consumed whole, one ESC.
        KeyCase{"\x1b[Z", {27}, 3}, KeyCase{"\x1b[9~", {27}, 4}, KeyCase{"\x1b[16~", {27}, 5},
        KeyCase{"\x1b[200~", {27}, 6}, KeyCase{"\x1b[?1;2c", {27}, 7},
        KeyCase{"\x1b[<0;10;5M", {27}, 10}, KeyCase{"\x1bOM", {27}, 3},
        KeyCase{"\x1b[[Z", {27}, 4}, KeyCase{"\x1b[1 q", {27}, 5},
        // ESC and a byte that starts no sequence: ESC alone; the byte comes next.
        KeyCase{"\x1bx", {27}, 1}, KeyCase{"\x1b\x1b[A", {27}, 1}));

struct UnfinishedCase {
  std::string bytes;
  KeyCharset charset;
  uint8_t code;     // when nothing more may arrive
  size_t consumed;  // then
};

TEST(UnfinishedKeyTest, WaitsWhileMoreMayArriveAndOtherwiseTakesWhatHasCome) {
  std::vector<UnfinishedCase> cases;
  // An escape sequence: ESC alone; the rest is decoded as keys of its own.
  for (std::string prefix : {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[1;", "\x1b[1;5",
                             "\x1b[2", "\x1b[24", "\x1b[[", "\x1b[?1"}) {
    cases.push_back({prefix, kDos, 27, 1});
  }
  // A CR that a LF may still follow: Enter.
  cases.push_back({"\r", kDos, 13, 1});
  cases.push_back({"\r", kUtf8, 13, 1});
  // Part of a UTF-8 character: one unknown character, nothing left of it.
  for (std::string prefix : {"\xc3", "\xe2", "\xe2\x82", "\xf0", "\xf0\x9f", "\xf0\x9f\x98"}) {
    cases.push_back({prefix, kUtf8, '?', prefix.size()});
  }
  for (const UnfinishedCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(KeyCase{c.bytes, {}, 0, c.charset}));
    EXPECT_EQ(DecodeKey(c.bytes, true, c.charset).status, DecodeStatus::NeedMore);
    DecodedKey key = DecodeKey(c.bytes, false, c.charset);
    ASSERT_EQ(key.status, DecodeStatus::Complete);
    EXPECT_EQ(CodesOf(key), std::vector<uint8_t>{c.code});
    EXPECT_EQ(key.consumed, c.consumed);
  }
}

TEST(UnfinishedKeyTest, RestOfAnAbandonedSequenceDecodesAsOrdinaryKeys) {
  std::string pending = "\x1b[1";
  std::vector<uint8_t> codes;
  while (!pending.empty()) {
    DecodedKey key = DecodeKey(pending, false, kDos);
    codes.insert(codes.end(), key.codes, key.codes + key.codeCount);
    pending.erase(0, key.consumed);
  }
  EXPECT_EQ(codes, (std::vector<uint8_t>{27, '[', '1'}));
}

TEST(BrokenSequenceTest, ByteThatCannotEndASequenceIsAKeyOfItsOwn) {
  // A control code inside a sequence ends it: the sequence so far is one ESC key.
  DecodedKey key = DecodeKey("\x1b[1\r", true, kDos);
  ASSERT_EQ(key.status, DecodeStatus::Complete);
  EXPECT_EQ(CodesOf(key), std::vector<uint8_t>{27});
  EXPECT_EQ(key.consumed, 3u);
  key = DecodeKey("\x1b[[\r", true, kDos);
  EXPECT_EQ(key.consumed, 3u);
}

TEST(BrokenSequenceTest, EndlessParametersAreGivenUpWithoutWaitingForEver) {
  std::string runaway = "\x1b[" + std::string(40, '1');
  DecodedKey key = DecodeKey(runaway, true, kDos);
  ASSERT_EQ(key.status, DecodeStatus::Complete);
  EXPECT_EQ(CodesOf(key), std::vector<uint8_t>{27});
  EXPECT_EQ(key.consumed, runaway.size());
}

}  // namespace
}  // namespace acctinfo
