// The BBS record layouts against buffers built by hand, byte by byte: where each field
// lies, how the attribute set is numbered, what makes two access profiles equal, and
// that encoding and decoding give back what they were given.
#include "bbsfiles/layouts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace acctinfo {

// Readable failures: the records' fields rather than their bytes.
static void PrintTo(const AccessProfile& p, std::ostream* os) {
  *os << "{attribs " << int{p.securityAttribs[0]} << ',' << int{p.securityAttribs[1]} << ','
      << int{p.securityAttribs[2]} << ',' << int{p.securityAttribs[3]} << " main "
      << p.mainLevel << " file " << p.fileLevel << " byte " << int{p.levelByte} << " daily "
      << p.dailyLimit << " session " << p.sessionLimit << '}';
}
// GoogleTest finds PrintTo by argument-dependent lookup, which does not search unnamed namespaces,
// so these overloads stand in acctinfo itself.
static void PrintTo(const LevelEntry& e, std::ostream* os) {
  *os << '"' << e.levelName << "\" ";
  // The nested profile needs the overload above, so that one has to be declared first.
  PrintTo(e.profile, os);
}
// The single-byte expiry fields are widened to int, since a stream would print a uint8_t as a
// character: 93 would come out as a bracket.
static void PrintTo(const UserRecord& u, std::ostream* os) {
  *os << '"' << u.userName << "\" ";
  PrintTo(u.profile, os);
  *os << " expires " << int{u.expiryYear} << '/' << int{u.expiryMonth} << '/'
      << int{u.expiryDay};
}
// Only the levels that hold something are listed, so a failed comparison stays readable although
// the table has 25 entries.
static void PrintTo(const ConfigRecord& c, std::ostream* os) {
  *os << '"' << c.bbsName << "\" node " << c.nodeNumber << " of " << c.nodeCount
      << " version " << c.configVersion << " data \"" << c.dataPath << "\" chat \""
      << c.chatPath << "\" delay " << int{c.delayMethod};
  for (size_t i = 0; i < c.levelTable.size(); ++i) {
    // An entry equal to a default one is skipped. The number printed for the others counts from 1,
    // so index 24 shows as level 25, the way the case names below count.
    if (c.levelTable[i] == LevelEntry{}) continue;
    *os << " level " << i + 1 << ' ';
    PrintTo(c.levelTable[i], os);
  }
}

namespace {

// Overwrites bytes in place and never grows the buffer: offset plus the number of bytes must not
// exceed the buffer's size, or the copy runs past its end.
void Put(std::vector<uint8_t>& buffer, size_t offset, const std::vector<uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
}

// One field written by hand into an otherwise zero record, and what the decoded record
// must then hold: that field set, every other one still zero.
template <typename Record>
struct FieldCase {
  // Shown through SCOPED_TRACE, so a failure inside the shared loop names its field.
  const char* field;
  // Counted from the start of the record that is decoded, so a level entry tested alone starts
  // again at 0.
  size_t offset;
  // The raw bytes as they lie in the file: numbers with the low byte first, strings with a length
  // byte in front.
  std::vector<uint8_t> stored;
  // Sets the one field on a record whose other fields are all zero or empty.
  std::function<void(Record&)> expect;
};

// Checks each case in both directions, so an encoder and a decoder that share the same wrong
// offset cannot hide each other's mistake. The encoders are passed in as lambdas where they have
// several overloads, because a bare overloaded name could not be deduced as a template argument.
template <typename Record, typename Decode, typename Encode>
void CheckFieldCases(const std::vector<FieldCase<Record>>& cases, size_t recordSize,
                     Decode decode, Encode encode) {
  for (const FieldCase<Record>& c : cases) {
    SCOPED_TRACE(c.field);
    // A new zero buffer for each case, so that no byte of an earlier case remains.
    std::vector<uint8_t> buffer(recordSize, 0);
    Put(buffer, c.offset, c.stored);
    Record expected{};
    c.expect(expected);
    // Compares the whole record: a byte that leaks into a neighbouring field fails here as well as
    // a field read from the wrong place.
    EXPECT_EQ(decode(std::span<const uint8_t>(buffer)), expected) << "decoded wrongly";
    // Compares the whole buffer, so the length must match and every byte outside the field must be
    // zero.
    EXPECT_EQ(encode(expected), buffer) << "encoded at the wrong place";
  }
}

// Level n starts at 1172 + (n - 1) * 39, so level 2 lies at 1211 and level 25 at 2108. Within an
// entry the profile starts 23 bytes in, after a length byte and 22 characters, which puts the
// first level's attributes at 1195.
TEST(ConfigLayoutTest, EachFieldLiesAtItsOffset) {
  using C = ConfigRecord;
  // Most numbers need both of their bytes, so a swapped or dropped byte shows: {0x0C, 0x01} is
  // 0x010C, or 268. The cases with the top bit set prove that the words are signed: {0x00, 0x80}
  // is -32768, not 32768.
  const std::vector<FieldCase<C>> cases = {
      {"bbsName", 0, {5, 'S', 't', 'a', 'r', 's'}, [](C& c) { c.bbsName = "Stars"; }},
      {"nodeNumber", 57, {0x0C, 0x01}, [](C& c) { c.nodeNumber = 268; }},
      {"nodeCount", 59, {0x22, 0x03}, [](C& c) { c.nodeCount = 802; }},
      {"configVersion", 61, {0xD2, 0x00}, [](C& c) { c.configVersion = 210; }},
      {"configVersion 0x8000", 61, {0x00, 0x80}, [](C& c) { c.configVersion = -32768; }},
      {"configVersion 0xFFFF", 61, {0xFF, 0xFF}, [](C& c) { c.configVersion = -1; }},
      {"dataPath", 155, {3, 'D', ':', '\\'}, [](C& c) { c.dataPath = "D:\\"; }},
      {"chatPath", 201, {4, 'E', ':', '\\', 'C'}, [](C& c) { c.chatPath = "E:\\C"; }},
      {"delayMethod", 816, {2}, [](C& c) { c.delayMethod = 2; }},
      {"level 1 levelName", 1172, {3, 'N', 'e', 'w'},
       [](C& c) { c.levelTable[0].levelName = "New"; }},
      {"level 1 securityAttribs", 1195, {0x02, 0x81, 0x40, 0x01},
       [](C& c) { c.levelTable[0].profile.securityAttribs = {0x02, 0x81, 0x40, 0x01}; }},
      {"level 1 mainLevel", 1199, {0x0A, 0x01},
       [](C& c) { c.levelTable[0].profile.mainLevel = 266; }},
      {"level 1 fileLevel", 1201, {0x14, 0x02},
       [](C& c) { c.levelTable[0].profile.fileLevel = 532; }},
      {"level 1 levelByte", 1203, {0x9C}, [](C& c) { c.levelTable[0].profile.levelByte = 0x9C; }},
      {"level 1 dailyLimit", 1204, {0x3C, 0x01},
       [](C& c) { c.levelTable[0].profile.dailyLimit = 316; }},
      {"level 1 sessionLimit", 1206, {0xFF, 0xFF},
       [](C& c) { c.levelTable[0].profile.sessionLimit = -1; }},
      {"level 2 levelName", 1211, {1, 'B'}, [](C& c) { c.levelTable[1].levelName = "B"; }},
      {"level 13 mainLevel", 1172 + 12 * 39 + 27, {0x0D, 0x00},
       [](C& c) { c.levelTable[12].profile.mainLevel = 13; }},
      {"level 25 levelName", 2108, {5, 'S', 'y', 's', 'o', 'p'},
       [](C& c) { c.levelTable[24].levelName = "Sysop"; }},
      {"level 25 securityAttribs", 2131, {0xFF, 0x00, 0x00, 0x80},
       [](C& c) { c.levelTable[24].profile.securityAttribs = {0xFF, 0x00, 0x00, 0x80}; }},
      {"level 25 mainLevel", 2135, {0xFF, 0x00},
       [](C& c) { c.levelTable[24].profile.mainLevel = 255; }},
      {"level 25 fileLevel", 2137, {0x00, 0x80},
       [](C& c) { c.levelTable[24].profile.fileLevel = -32768; }},
      {"level 25 levelByte", 2139, {0x01}, [](C& c) { c.levelTable[24].profile.levelByte = 1; }},
      {"level 25 dailyLimit", 2140, {0x78, 0x56},
       [](C& c) { c.levelTable[24].profile.dailyLimit = 0x5678; }},
      {"level 25 sessionLimit", 2142, {0x34, 0x12},
       [](C& c) { c.levelTable[24].profile.sessionLimit = 0x1234; }},
  };
  // The lambda picks the overload that returns a vector; another one writes into a buffer of the
  // caller's.
  CheckFieldCases(cases, kConfigRecordSize, DecodeConfigRecord,
                  [](const C& c) { return EncodeConfigRecord(c); });
}

// The same offsets as inside the configuration, but counted from the entry's own start: level 1's
// mainLevel at 1199 is 1172 + 27.
TEST(LevelEntryLayoutTest, EachFieldLiesAtItsOffset) {
  using L = LevelEntry;
  // sessionLimit shows the sign at work: {0x2D, 0x80} is 0x802D, or 32813 unsigned, which becomes
  // 32813 - 65536 = -32723.
  const std::vector<FieldCase<L>> cases = {
      {"levelName", 0, {2, 'H', 'i'}, [](L& e) { e.levelName = "Hi"; }},
      {"securityAttribs", 23, {0x01, 0x02, 0x04, 0x08},
       [](L& e) { e.profile.securityAttribs = {0x01, 0x02, 0x04, 0x08}; }},
      {"mainLevel", 27, {0x2C, 0x01}, [](L& e) { e.profile.mainLevel = 300; }},
      {"fileLevel", 29, {0xFE, 0xFF}, [](L& e) { e.profile.fileLevel = -2; }},
      {"levelByte", 31, {0xAA}, [](L& e) { e.profile.levelByte = 0xAA; }},
      {"dailyLimit", 32, {0x5A, 0x00}, [](L& e) { e.profile.dailyLimit = 90; }},
      {"sessionLimit", 34, {0x2D, 0x80}, [](L& e) { e.profile.sessionLimit = -32723; }},
  };
  CheckFieldCases(cases, kLevelEntrySize, DecodeLevelEntry,
                  [](const L& e) { return EncodeLevelEntry(e); });
}

// The number takes four bytes, low byte first, and is signed: with only the top bit set it must
// come back as INT32_MIN.
TEST(NodeLayoutTest, UserRecordNumberLiesAtOffset107) {
  using N = NodeRecord;
  const std::vector<FieldCase<N>> cases = {
      {"userRecordNumber", 107, {0x78, 0x56, 0x34, 0x12},
       [](N& n) { n.userRecordNumber = 0x12345678; }},
      {"userRecordNumber negative", 107, {0x00, 0x00, 0x00, 0x80},
       [](N& n) { n.userRecordNumber = INT32_MIN; }},
  };
  CheckFieldCases(cases, kNodeRecordSize, DecodeNodeRecord,
                  [](const N& n) { return EncodeNodeRecord(n); });
}

// Unlike the words in the other records, recordSize is unsigned: {0xFF, 0xFF} must give 65535 and
// not -1. No field covers bytes 0 and 1, and the encoder has to leave them zero here.
TEST(UserFileHeaderLayoutTest, EachFieldLiesAtItsOffset) {
  using H = UserFileHeader;
  const std::vector<FieldCase<H>> cases = {
      {"recordSize", 2, {0x00, 0x01}, [](H& h) { h.recordSize = 256; }},
      {"recordSize is unsigned", 2, {0xFF, 0xFF}, [](H& h) { h.recordSize = 65535; }},
      {"dataOffset", 4, {0x01, 0x02, 0x03, 0x04}, [](H& h) { h.dataOffset = 0x04030201; }},
  };
  CheckFieldCases(cases, kUserFileHeaderSize, DecodeUserFileHeader,
                  [](const H& h) { return EncodeUserFileHeader(h); });
}

// The profile fills 202 to 214 in the same inner order as in a level entry, and the three expiry
// bytes follow it. The last of them is at 217, so a record needs 218 bytes to hold every field.
TEST(UserRecordLayoutTest, EachFieldLiesAtItsOffset) {
  using U = UserRecord;
  const std::vector<FieldCase<U>> cases = {
      {"userName", 17, {4, 'J', 'a', 'n', 'e'}, [](U& u) { u.userName = "Jane"; }},
      {"securityAttribs", 202, {0x80, 0x01, 0x00, 0xFE},
       [](U& u) { u.profile.securityAttribs = {0x80, 0x01, 0x00, 0xFE}; }},
      {"mainLevel", 206, {0xFF, 0x00}, [](U& u) { u.profile.mainLevel = 255; }},
      {"fileLevel", 208, {0x01, 0x01}, [](U& u) { u.profile.fileLevel = 257; }},
      {"levelByte", 210, {0x42}, [](U& u) { u.profile.levelByte = 0x42; }},
      {"dailyLimit", 211, {0xF0, 0xFF}, [](U& u) { u.profile.dailyLimit = -16; }},
      {"sessionLimit", 213, {0x2D, 0x01}, [](U& u) { u.profile.sessionLimit = 301; }},
      {"expiryYear", 215, {93}, [](U& u) { u.expiryYear = 93; }},
      {"expiryMonth", 216, {3}, [](U& u) { u.expiryMonth = 3; }},
      {"expiryDay", 217, {0xFF}, [](U& u) { u.expiryDay = 255; }},
  };
  // The length is passed along because a user record has no fixed one: the file's header states
  // it.
  CheckFieldCases(cases, kUserRecordBufferSize, DecodeUserRecord,
                  [](const U& u) { return EncodeUserRecord(u, kUserRecordBufferSize); });
}

// Entry 25 is the last thing of the configuration that the door reads.
TEST(ConfigLayoutTest, LevelEntry25EndsTheReadPartOfTheRecord) {
  // The entry's bytes run from 2108 to 2146: one length byte, 22 characters up to 2130, 13 profile
  // bytes up to 2143 and three more.
  std::vector<uint8_t> buffer(kConfigRecordSize, 0);
  Put(buffer, 2108, {22});
  for (size_t i = 0; i < 22; ++i) buffer[2109 + i] = static_cast<uint8_t>('a' + i);
  // The whole profile in one go: four attribute bytes, then 10, 11, the single byte 12, 13 and 14,
  // each different so that two swapped fields would show.
  Put(buffer, 2131, {0x02, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x0B, 0x00, 0x0C, 0x0D, 0x00,
                     0x0E, 0x00});
  Put(buffer, 2144, {0x99, 0x99, 0x99});  // the entry's own bytes of no meaning

  // Kept as the reference for the second decoding at the end of the test.
  const ConfigRecord before = DecodeConfigRecord(buffer);
  const LevelEntry& last = before.levelTable[24];
  EXPECT_EQ(last.levelName, "abcdefghijklmnopqrstuv");
  EXPECT_EQ(last.profile.securityAttribs, (AttributeSet{0x02, 0x00, 0x00, 0x01}));
  EXPECT_EQ(last.profile.mainLevel, 10);
  EXPECT_EQ(last.profile.fileLevel, 11);
  EXPECT_EQ(last.profile.levelByte, 12);
  EXPECT_EQ(last.profile.dailyLimit, 13);
  EXPECT_EQ(last.profile.sessionLimit, 14);
  // Decoding the entry by itself must agree with decoding it as part of the configuration.
  EXPECT_EQ(DecodeLevelEntry(std::span(buffer).subspan(2108, kLevelEntrySize)), last);

  // 2147 is 2108 + 39, the first byte after the last entry. Whatever stands from there on must not
  // change the decoded record.
  std::fill(buffer.begin() + 2147, buffer.end(), uint8_t{0xFF});
  EXPECT_EQ(DecodeConfigRecord(buffer), before);
}

// Member m is bit m % 8 of byte m / 8, with bit 0 the lowest. Its letter is the character 64 + m,
// so member 8 is H and lies in byte 1, bit 0.
struct AttributeCase {
  char letter;
  int member;
  size_t byte;
  int bit;
};

TEST(AttributeSetTest, MemberIsBitOfByte) {
  // The cases sit at byte borders, where an error of one would show: 7 is the top bit of byte 0,
  // while 8, 16 and 24 are the lowest bits of the next three.
  const AttributeCase cases[] = {
      {'A', 1, 0, 1}, {'G', 7, 0, 7}, {'H', 8, 1, 0}, {'P', 16, 2, 0}, {'X', 24, 3, 0}};
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.letter);
    // Checks the table's own letter against its member number; the decoder takes no part in this.
    EXPECT_EQ(c.letter, static_cast<char>(64 + c.member));
    std::vector<uint8_t> buffer(kUserRecordBufferSize, 0);
    // Offset 202 is the first attribute byte of a user record, so the test goes through the real
    // decoding and not just through HasAttribute.
    buffer[202 + c.byte] = static_cast<uint8_t>(1u << c.bit);
    const UserRecord user = DecodeUserRecord(buffer);
    // All 32 members are asked for, so the one bit must set its own member and no other.
    for (int member = 0; member < 32; ++member) {
      EXPECT_EQ(HasAttribute(user.profile.securityAttribs, member), member == c.member) << member;
    }
  }
}

// With every bit on, a false answer can only come from a range check. Members 0 and 31 are the
// outermost valid ones and guard against a range drawn too narrow.
TEST(AttributeSetTest, MembersOutsideTheSetAreNeverSet) {
  const AttributeSet all = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(HasAttribute(all, -1));
  EXPECT_FALSE(HasAttribute(all, 32));
  EXPECT_TRUE(HasAttribute(all, 0));
  EXPECT_TRUE(HasAttribute(all, 31));
}

// A level entry and a user record hold the same 13 profile bytes; any one bit of them,
// shown on the screen or not, makes the profiles differ.
TEST(AccessProfileTest, EveryBitOfTheThirteenBytesTakesPartInEquality) {
  // Decodes to mainLevel 10, fileLevel 20, levelByte 3, dailyLimit 60 and sessionLimit 30, after
  // four attribute bytes.
  const std::vector<uint8_t> profile = {0x02, 0x10, 0x00, 0x01, 0x0A, 0x00, 0x14,
                                        0x00, 0x03, 0x3C, 0x00, 0x1E, 0x00};
  std::vector<uint8_t> entryBytes(kLevelEntrySize, 0);
  Put(entryBytes, 23, profile);
  const AccessProfile levelProfile = DecodeLevelEntry(entryBytes).profile;

  std::vector<uint8_t> userBytes(kUserRecordBufferSize, 0);
  Put(userBytes, 202, profile);
  // An ASSERT, because the loop below proves nothing unless the two profiles start out equal:
  // every EXPECT_NE would then hold anyway.
  ASSERT_EQ(DecodeUserRecord(userBytes).profile, levelProfile);
  EXPECT_EQ(DecodeAccessProfile(profile), levelProfile);

  // Flips one bit at a time in a new copy of the user record, 13 * 8 = 104 times. Byte 6, bit 0,
  // for example, turns fileLevel 20 into 21. A field left out of the comparison, or not decoded at
  // all, would leave the profiles equal.
  for (size_t byte = 0; byte < kAccessProfileSize; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> changed = userBytes;
      changed[202 + byte] ^= static_cast<uint8_t>(1u << bit);
      EXPECT_NE(DecodeUserRecord(changed).profile, levelProfile)
          << "byte " << byte << " bit " << bit;
    }
  }
}

// Fills the fields with long strings and extreme or negative numbers, each level differing from
// the others, so that entries or fields mixed up on the way cannot compare equal.
ConfigRecord SampleConfig() {
  ConfigRecord config;
  // 56 characters is the most the field holds: the next one starts at 57 and one byte goes to the
  // length.
  config.bbsName = std::string(56, 'N');
  config.nodeNumber = -3;
  config.nodeCount = 32767;
  config.configVersion = 210;
  config.dataPath = "C:\\BBS\\DATA\\";
  // 255 is the largest count a length byte can state.
  config.chatPath = std::string(255, 'c');
  config.delayMethod = 255;
  for (size_t i = 0; i < kLevelTableSize; ++i) {
    LevelEntry& e = config.levelTable[i];
    const auto n = static_cast<int16_t>(i + 1);
    // Name lengths run from 0 to 22 and then stay at the field's limit, so the empty name and the
    // full one both occur.
    e.levelName = std::string(i < 22 ? i : 22, static_cast<char>('A' + i));
    // The factors are chosen to fit an int16_t up to the last level: for n = 25 the values are
    // -25, 25000, -2500 and 175, with a levelByte of 224.
    e.profile = {{static_cast<uint8_t>(i), 0xFF, static_cast<uint8_t>(0x80 | i), 0x7F},
                 static_cast<int16_t>(-n),
                 static_cast<int16_t>(n * 1000),
                 static_cast<uint8_t>(200 + i),
                 static_cast<int16_t>(n * -100),
                 static_cast<int16_t>(n * 7)};
  }
  return config;
}

// The name fills its field completely and ends right before the profile, whose attributes are all
// ones and whose levels are the int16_t limits.
UserRecord SampleUser() {
  UserRecord user;
  user.userName = std::string(184, '\xE1');  // the DOS character set's sharp s
  user.profile = {{0xFF, 0xFF, 0xFF, 0xFF}, -32768, 32767, 255, -1, 1440};
  user.expiryYear = 99;
  user.expiryMonth = 12;
  user.expiryDay = 31;
  return user;
}

// Sizes are checked beside the contents, since a record decoded correctly could still have been
// written too long or too short for the file.
TEST(LayoutRoundTripTest, EncodeThenDecodeGivesTheRecordBack) {
  const ConfigRecord config = SampleConfig();
  const std::vector<uint8_t> configBytes = EncodeConfigRecord(config);
  EXPECT_EQ(configBytes.size(), kConfigRecordSize);
  EXPECT_EQ(DecodeConfigRecord(configBytes), config);

  const UserRecord user = SampleUser();
  // 218 is the shortest record with room for all fields. Longer ones must come out at exactly the
  // length asked for and still decode to the same user.
  for (const uint16_t recordSize : {uint16_t{218}, uint16_t{256}, uint16_t{400}}) {
    const std::vector<uint8_t> bytes = EncodeUserRecord(user, recordSize);
    EXPECT_EQ(bytes.size(), recordSize);
    EXPECT_EQ(DecodeUserRecord(bytes), user) << recordSize;
  }

  // Every byte of -1 is 0xFF, so a sign lost in the four-byte number would show.
  const NodeRecord node = {-1};
  EXPECT_EQ(EncodeNodeRecord(node).size(), kNodeRecordSize);
  EXPECT_EQ(DecodeNodeRecord(EncodeNodeRecord(node)), node);

  const UserFileHeader header = {65535, INT32_MIN};
  EXPECT_EQ(EncodeUserFileHeader(header).size(), kUserFileHeaderSize);
  EXPECT_EQ(DecodeUserFileHeader(EncodeUserFileHeader(header)), header);
}

// The door encodes into buffers of its own; what was there before must not survive.
TEST(LayoutRoundTripTest, EncodingIntoABufferOverwritesItWhole) {
  // Prefilled with 0xEE, so that a byte the encoder fails to write differs from the zero it has in
  // a newly made record.
  std::vector<uint8_t> node(kNodeRecordSize, 0xEE);
  EncodeNodeRecord(NodeRecord{7}, node);
  EXPECT_EQ(node, EncodeNodeRecord(NodeRecord{7}));

  std::vector<uint8_t> config(kConfigRecordSize, 0xEE);
  EncodeConfigRecord(SampleConfig(), config);
  EXPECT_EQ(config, EncodeConfigRecord(SampleConfig()));

  std::vector<uint8_t> user(kUserRecordBufferSize, 0xEE);
  // No length is given here, and the result must equal a record encoded for the buffer's full
  // size.
  EncodeUserRecord(SampleUser(), user);
  EXPECT_EQ(user, EncodeUserRecord(SampleUser(), kUserRecordBufferSize));

  // A buffer longer than the record keeps its bytes past the record.
  std::vector<uint8_t> header(kUserFileHeaderSize + 2, 0xEE);
  // Two bytes more than the header needs: the encoder must stop at its own size and not clear the
  // rest.
  EncodeUserFileHeader(UserFileHeader{256, 12}, header);
  std::vector<uint8_t> expected = EncodeUserFileHeader(UserFileHeader{256, 12});
  expected.insert(expected.end(), {0xEE, 0xEE});
  EXPECT_EQ(header, expected);
}

// The setter is applied twice, once with the full text and once with its first `keeps` characters,
// which is what must come back.
struct LongStringCase {
  const char* field;
  std::function<void(ConfigRecord&, const std::string&)> set;
  size_t keeps;
};

TEST(LayoutRoundTripTest, StringsLongerThanTheirFieldAreCutAndSpareTheirNeighbours) {
  // 300 is more than a length byte can hold. A count that merely wrapped would be 300 - 256 = 44,
  // which fits none of the expected lengths.
  const std::string longText(300, 'L');
  // Each limit is the distance to the next field less the length byte: for dataPath 201 - 155 - 1
  // = 45, for levelName 23 - 1 = 22.
  const LongStringCase cases[] = {
      {"bbsName", [](ConfigRecord& c, const std::string& s) { c.bbsName = s; }, 56},
      {"dataPath", [](ConfigRecord& c, const std::string& s) { c.dataPath = s; }, 45},
      {"chatPath", [](ConfigRecord& c, const std::string& s) { c.chatPath = s; }, 255},
      {"levelName 1",
       [](ConfigRecord& c, const std::string& s) { c.levelTable[0].levelName = s; }, 22},
      {"levelName 25",
       [](ConfigRecord& c, const std::string& s) { c.levelTable[24].levelName = s; }, 22},
  };
  for (const LongStringCase& c : cases) {
    SCOPED_TRACE(c.field);
    // Starts from the filled sample rather than an empty record, so that characters spilling into
    // a neighbour would destroy a value that is compared.
    ConfigRecord written = SampleConfig();
    c.set(written, longText);
    ConfigRecord expected = SampleConfig();
    c.set(expected, longText.substr(0, c.keeps));
    EXPECT_EQ(DecodeConfigRecord(EncodeConfigRecord(written)), expected);
  }

  UserRecord user = SampleUser();
  user.userName = longText;
  UserRecord expected = SampleUser();
  // 202 - 17 - 1 = 184 characters fit before the attributes begin.
  expected.userName = longText.substr(0, 184);
  EXPECT_EQ(DecodeUserRecord(EncodeUserRecord(user)), expected);
}

// A user file whose records are shorter than the fields the door reads.
TEST(LayoutRoundTripTest, ShortUserRecordLeavesOutTheFieldsItHasNoRoomFor) {
  // 211 bytes end right after levelByte at 210, so dailyLimit at 211 is the first field without
  // room.
  const std::vector<uint8_t> bytes = EncodeUserRecord(SampleUser(), 211);
  ASSERT_EQ(bytes.size(), 211u);
  UserRecord expected = SampleUser();
  expected.profile.dailyLimit = 0;
  expected.profile.sessionLimit = 0;
  expected.expiryYear = 0;
  expected.expiryMonth = 0;
  expected.expiryDay = 0;
  // The decoder must accept the short record too and give zero for the fields beyond its end;
  // those before it keep their values.
  EXPECT_EQ(DecodeUserRecord(bytes), expected);
}

}  // namespace
}  // namespace acctinfo
