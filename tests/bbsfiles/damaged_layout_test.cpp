// The record decoders on what a damaged or foreign BBS file can hand them: records cut
// short anywhere, length bytes larger than their fields, and bytes of no meaning to the
// door holding anything at all. Cut records are copied into buffers of exactly their
// length, so that a read past the end shows under the address sanitizer.
#include "bbsfiles/layouts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace acctinfo {
namespace {

// One field of a record and where its stored bytes end in the sample record; a record
// cut before that end must read the field as zero or empty.
template <typename Record>
struct SampleField {
  const char* name;
  // One past the last stored byte. For a string this is the end of the sample's text and not of
  // the field, so it changes when the sample text does.
  size_t end;
  // Carries over this one field and leaves the others alone, which lets the check below look at
  // one field at a time.
  std::function<void(Record& to, const Record& from)> copy;
};

// Decodes the first cut bytes of a record and compares them with a record built from the fields
// that fit whole. With a cut of 60, nodeNumber, which ends at 59, is expected, but nodeCount,
// which ends at 61, must be zero although one of its bytes is there.
template <typename Record, typename Decode>
void CheckCut(size_t cut, const std::vector<uint8_t>& whole, const Record& sample,
              const std::vector<SampleField<Record>>& fields, Decode decode) {
  const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
  const Record decoded = decode(std::span<const uint8_t>(bytes.data(), bytes.size()));
  Record expected{};
  for (const SampleField<Record>& f : fields) {
    if (f.end <= cut) f.copy(expected, sample);
  }
  for (const SampleField<Record>& f : fields) {
    Record probe = expected;  // differs from expected only if this field was misread
    f.copy(probe, decoded);
    EXPECT_TRUE(probe == expected) << f.name;
  }
  // The checks above name the field that went wrong. This one compares the whole record, so a
  // difference in a field missing from the list is caught as well.
  EXPECT_TRUE(decoded == expected);
}

struct CutCase {
  const char* where;
  size_t cut;
};

// Each field has a value other than zero or empty, so one that was lost shows up. Only the first
// and last level entries are filled: entries are 39 bytes long, and 1172 + 24 * 39 gives 2108 for
// the last.
ConfigRecord SampleConfig() {
  ConfigRecord c;
  c.bbsName = "Sample BBS";       // bytes 0..10
  c.nodeNumber = 3;
  c.nodeCount = 4;
  c.configVersion = 210;
  c.dataPath = "C:\\BBS\\DATA\\";  // bytes 155..167
  c.chatPath = "C:\\BBS\\CHAT\\";  // bytes 201..213
  c.delayMethod = 2;
  c.levelTable[0] = {"Visitor", {{0x02, 0, 0, 0}, 10, 10, 1, 30, 15}};  // from 1172
  c.levelTable[24] = {"SysOp", {{0xFE, 0xFF, 0xFF, 0x01}, 255, 255, 9, 999, 999}};  // 2108
  return c;
}

using C = ConfigRecord;
// The profile of level table entry i, the fields of which are taken one at a time below.
AccessProfile& LevelProfile(C& c, size_t i) { return c.levelTable[i].profile; }
// The field list writes through the other overload and reads through this one, as the source
// record is constant.
const AccessProfile& LevelProfile(const C& c, size_t i) { return c.levelTable[i].profile; }
// The ends follow from the layout and the sample. "Sample BBS" takes a length byte and 10
// characters, so it ends at 11. In a level entry the name field takes 23 bytes and the attributes
// 4, so those of level 1 end at 1172 + 27 = 1199, though its name already ends at 1180.
const std::vector<SampleField<C>> kConfigFields = {
    {"bbsName", 11, [](C& t, const C& f) { t.bbsName = f.bbsName; }},
    {"nodeNumber", 59, [](C& t, const C& f) { t.nodeNumber = f.nodeNumber; }},
    {"nodeCount", 61, [](C& t, const C& f) { t.nodeCount = f.nodeCount; }},
    {"configVersion", 63, [](C& t, const C& f) { t.configVersion = f.configVersion; }},
    {"dataPath", 168, [](C& t, const C& f) { t.dataPath = f.dataPath; }},
    {"chatPath", 214, [](C& t, const C& f) { t.chatPath = f.chatPath; }},
    {"delayMethod", 817, [](C& t, const C& f) { t.delayMethod = f.delayMethod; }},
    {"level 1 levelName", 1180,
     [](C& t, const C& f) { t.levelTable[0].levelName = f.levelTable[0].levelName; }},
    {"level 1 securityAttribs", 1199,
     [](C& t, const C& f) {
       LevelProfile(t, 0).securityAttribs = LevelProfile(f, 0).securityAttribs;
     }},
    {"level 1 mainLevel", 1201,
     [](C& t, const C& f) { LevelProfile(t, 0).mainLevel = LevelProfile(f, 0).mainLevel; }},
    {"level 1 fileLevel", 1203,
     [](C& t, const C& f) { LevelProfile(t, 0).fileLevel = LevelProfile(f, 0).fileLevel; }},
    {"level 1 levelByte", 1204,
     [](C& t, const C& f) { LevelProfile(t, 0).levelByte = LevelProfile(f, 0).levelByte; }},
    {"level 1 dailyLimit", 1206,
     [](C& t, const C& f) { LevelProfile(t, 0).dailyLimit = LevelProfile(f, 0).dailyLimit; }},
    {"level 1 sessionLimit", 1208,
     [](C& t, const C& f) { LevelProfile(t, 0).sessionLimit = LevelProfile(f, 0).sessionLimit; }},
    {"level 25 levelName", 2114,
     [](C& t, const C& f) { t.levelTable[24].levelName = f.levelTable[24].levelName; }},
    {"level 25 securityAttribs", 2135,
     [](C& t, const C& f) {
       LevelProfile(t, 24).securityAttribs = LevelProfile(f, 24).securityAttribs;
     }},
    {"level 25 mainLevel", 2137,
     [](C& t, const C& f) { LevelProfile(t, 24).mainLevel = LevelProfile(f, 24).mainLevel; }},
    {"level 25 fileLevel", 2139,
     [](C& t, const C& f) { LevelProfile(t, 24).fileLevel = LevelProfile(f, 24).fileLevel; }},
    {"level 25 levelByte", 2140,
     [](C& t, const C& f) { LevelProfile(t, 24).levelByte = LevelProfile(f, 24).levelByte; }},
    {"level 25 dailyLimit", 2142,
     [](C& t, const C& f) { LevelProfile(t, 24).dailyLimit = LevelProfile(f, 24).dailyLimit; }},
    {"level 25 sessionLimit", 2144,
     [](C& t, const C& f) { LevelProfile(t, 24).sessionLimit = LevelProfile(f, 24).sessionLimit; }},
};

TEST(DamagedConfigTest, CutRecordReadsTheFieldsItDoesNotHoldAsZero) {
  // Most cuts fall inside a field or just before it. At 1175 the level name has its length byte
  // and two of its seven characters, and it must read as empty, not as a shortened name.
  const CutCase cases[] = {
      {"empty", 0},           {"one byte", 1},
      {"in bbsName", 6},      {"in nodeNumber", 58},
      {"in nodeCount", 60},   {"in configVersion", 62},
      {"in dataPath", 160},   {"in chatPath", 205},
      {"before delayMethod", 816},
      {"in level 1 levelName", 1175},
      {"in level 1 securityAttribs", 1197},
      {"in level 1 mainLevel", 1200},
      {"in level 1 sessionLimit", 1207},
      {"in level 25 levelName", 2110},
      {"in level 25 securityAttribs", 2133},
      {"in level 25 levelByte", 2139},
      {"in level 25 sessionLimit", 2143},
      {"after the level table", 2147},
      {"one byte short", kConfigRecordSize - 1},
      {"whole", kConfigRecordSize},
  };
  const std::vector<uint8_t> whole = EncodeConfigRecord(SampleConfig());
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.where);
    CheckCut(c.cut, whole, SampleConfig(), kConfigFields, DecodeConfigRecord);
  }
}

// As in the sample configuration, no field is zero. The name has 8 characters, so with its length
// byte it fills 17 to 25; the rest of its field, up to 202, holds no text.
UserRecord SampleUser() {
  UserRecord u;
  u.userName = "Jane Doe";  // bytes 17..25
  u.profile = {{0x02, 0x81, 0x00, 0x01}, 20, 30, 4, 60, 45};
  u.expiryYear = 93;
  u.expiryMonth = 3;
  u.expiryDay = 5;
  return u;
}

using U = UserRecord;
// The profile is listed field by field, so a cut inside it keeps the fields before the cut: 209
// still gives mainLevel, which ends at 208, but not fileLevel, which ends at 210.
const std::vector<SampleField<U>> kUserFields = {
    {"userName", 26, [](U& t, const U& f) { t.userName = f.userName; }},
    {"securityAttribs", 206,
     [](U& t, const U& f) { t.profile.securityAttribs = f.profile.securityAttribs; }},
    {"mainLevel", 208, [](U& t, const U& f) { t.profile.mainLevel = f.profile.mainLevel; }},
    {"fileLevel", 210, [](U& t, const U& f) { t.profile.fileLevel = f.profile.fileLevel; }},
    {"levelByte", 211, [](U& t, const U& f) { t.profile.levelByte = f.profile.levelByte; }},
    {"dailyLimit", 213, [](U& t, const U& f) { t.profile.dailyLimit = f.profile.dailyLimit; }},
    {"sessionLimit", 215,
     [](U& t, const U& f) { t.profile.sessionLimit = f.profile.sessionLimit; }},
    {"expiryYear", 216, [](U& t, const U& f) { t.expiryYear = f.expiryYear; }},
    {"expiryMonth", 217, [](U& t, const U& f) { t.expiryMonth = f.expiryMonth; }},
    {"expiryDay", 218, [](U& t, const U& f) { t.expiryDay = f.expiryDay; }},
};

TEST(DamagedUserRecordTest, CutRecordReadsTheFieldsItDoesNotHoldAsZero) {
  const CutCase cases[] = {
      {"empty", 0},           {"one byte", 1},
      {"before userName", 17}, {"in userName", 20},
      {"after userName", 26}, {"in securityAttribs", 204},
      {"in mainLevel", 207},  {"in fileLevel", 209},
      {"before levelByte", 210}, {"in dailyLimit", 212},
      {"in sessionLimit", 214}, {"before expiryMonth", 216},
      {"before expiryDay", 217}, {"every field read", kUserRecordUsedSize},
  };
  // The record is encoded once at full buffer size and each case cuts its own copy from it.
  const std::vector<uint8_t> whole = EncodeUserRecord(SampleUser(), kUserRecordBufferSize);
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.where);
    CheckCut(c.cut, whole, SampleUser(), kUserFields, DecodeUserRecord);
  }
}

TEST(DamagedSmallRecordsTest, CutNodeRecordAndHeaderReadTheirCutFieldsAsZero) {
  using N = NodeRecord;
  const std::vector<SampleField<N>> nodeFields = {
      {"userRecordNumber", 111, [](N& t, const N& f) { t = f; }}};
  // The four bytes of the number all differ and none is zero, so a number put together from only
  // some of them cannot pass for zero.
  const NodeRecord node = {0x01020304};
  for (const size_t cut : {size_t{0}, size_t{1}, size_t{107}, size_t{109}, size_t{110},
                           size_t{111}, kNodeRecordSize}) {
    SCOPED_TRACE(cut);
    CheckCut(cut, EncodeNodeRecord(node), node, nodeFields, DecodeNodeRecord);
  }

  using H = UserFileHeader;
  const std::vector<SampleField<H>> headerFields = {
      {"recordSize", 4, [](H& t, const H& f) { t.recordSize = f.recordSize; }},
      {"dataOffset", 8, [](H& t, const H& f) { t.dataOffset = f.dataOffset; }}};
  // The two fields are judged apart: a cut at 5 or 7 keeps the record size, which ends at 4, and
  // gives zero for the offset.
  const UserFileHeader header = {256, 12};
  for (const size_t cut : {size_t{0}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{7},
                           size_t{8}, kUserFileHeaderSize}) {
    SCOPED_TRACE(cut);
    CheckCut(cut, EncodeUserFileHeader(header), header, headerFields, DecodeUserFileHeader);
  }
}

// A length byte of 255 where the field leaves fewer: the string stops at the field's end,
// so none of the next field's bytes become text.
struct ClampCase {
  const char* field;
  size_t lengthAt;
  // The number of characters the field has room for after its length byte.
  size_t keeps;
};

// Fills a buffer with readable characters from '!' to 'z' in turn. Neighbouring bytes differ, so
// text that starts one byte off or runs on too long does not match.
std::vector<uint8_t> Patterned(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>('!' + i % 90);
  return bytes;
}

// The expected text starts after the length byte, at lengthAt + 1.
std::string TextAfter(const std::vector<uint8_t>& bytes, size_t lengthAt, size_t count) {
  return std::string(bytes.begin() + static_cast<long>(lengthAt + 1),
                     bytes.begin() + static_cast<long>(lengthAt + 1 + count));
}

TEST(DamagedStringTest, LengthByteOf255IsCutToTheField) {
  // The room follows from where the next field starts: dataPath at 155 has 45 characters before
  // chatPath at 201. The chat path can hold all 255, so there the length byte is taken at its
  // word.
  const std::vector<std::pair<ClampCase, std::function<std::string(const ConfigRecord&)>>>
      configCases = {
          {{"bbsName", 0, 56}, [](const ConfigRecord& c) { return c.bbsName; }},
          {{"dataPath", 155, 45}, [](const ConfigRecord& c) { return c.dataPath; }},
          {{"chatPath", 201, 255}, [](const ConfigRecord& c) { return c.chatPath; }},
          {{"level 1 levelName", 1172, 22},
           [](const ConfigRecord& c) { return c.levelTable[0].levelName; }},
          {{"level 25 levelName", 2108, 22},
           [](const ConfigRecord& c) { return c.levelTable[24].levelName; }},
      };
  for (const auto& [c, field] : configCases) {
    SCOPED_TRACE(c.field);
    std::vector<uint8_t> bytes = Patterned(kConfigRecordSize);
    bytes[c.lengthAt] = 255;
    EXPECT_EQ(field(DecodeConfigRecord(bytes)), TextAfter(bytes, c.lengthAt, c.keeps));
  }

  // A level entry decoded on its own keeps to the same limit as one inside the table.
  std::vector<uint8_t> entry = Patterned(kLevelEntrySize);
  entry[0] = 255;
  EXPECT_EQ(DecodeLevelEntry(entry).levelName, TextAfter(entry, 0, 22));

  std::vector<uint8_t> user = Patterned(kUserRecordBufferSize);
  user[17] = 255;
  // The name field runs from 17 up to the attributes at 202, which leaves 184 characters after the
  // length byte.
  EXPECT_EQ(DecodeUserRecord(user).userName, TextAfter(user, 17, 184));
}

// Bytes the door gives no meaning may hold anything; the decoded record is the same.
struct Region {
  size_t from;
  size_t to;  // one past the last byte
};

// The bytes are taken by value and overwritten here without touching the caller's. The record is
// decoded once before and once after all the regions are filled, so a failure does not tell which
// region was read.
template <typename Record, typename Decode>
void CheckRegionsIgnored(std::vector<uint8_t> bytes, const std::vector<Region>& regions,
                         Decode decode) {
  const Record clean = decode(std::span<const uint8_t>(bytes));
  for (const Region& r : regions) {
    std::fill(bytes.begin() + static_cast<long>(r.from), bytes.begin() + static_cast<long>(r.to),
              uint8_t{0xEE});
  }
  EXPECT_TRUE(decode(std::span<const uint8_t>(bytes)) == clean);
}

TEST(DamagedRecordTest, BytesOfNoMeaningAreNotRead) {
  std::vector<Region> configRegions = {{63, 155}, {214, 816}, {817, 1172}, {2147, 6858}};
  for (size_t i = 0; i < kLevelTableSize; ++i) {
    // The last three bytes of each 39-byte level entry follow the session limit and belong to no
    // decoded field.
    const size_t at = 1172 + 39 * i;
    configRegions.push_back({at + 36, at + 39});
  }
  // The unused rest of a string field counts as meaningless too: the text ends where its length
  // byte says, and what follows up to the field's end is ignored.
  configRegions.push_back({1172 + 8, 1172 + 23});  // level 1 name is 7 characters
  CheckRegionsIgnored<ConfigRecord>(EncodeConfigRecord(SampleConfig()), configRegions,
                                    DecodeConfigRecord);
  CheckRegionsIgnored<NodeRecord>(EncodeNodeRecord(NodeRecord{42}), {{0, 107}, {111, 128}},
                                  DecodeNodeRecord);
  CheckRegionsIgnored<UserFileHeader>(EncodeUserFileHeader(UserFileHeader{256, 12}),
                                      {{0, 2}, {8, 12}}, DecodeUserFileHeader);
  // The middle region is the rest of the name field after "Jane Doe", from 26 up to the attributes
  // at 202.
  CheckRegionsIgnored<UserRecord>(EncodeUserRecord(SampleUser(), kUserRecordBufferSize),
                                  {{0, 17}, {26, 202}, {218, 256}}, DecodeUserRecord);
}

// A span longer than the record: what follows belongs to the next record.
TEST(DamagedRecordTest, BytesPastTheRecordAreNotRead) {
  // The extra bytes are not zero, so a decoder that took its place from the end of the span
  // instead of the start would give another number.
  std::vector<uint8_t> node = EncodeNodeRecord(NodeRecord{9});
  node.resize(kNodeRecordSize + 8, 0xEE);
  EXPECT_EQ(DecodeNodeRecord(node).userRecordNumber, 9);

  std::vector<uint8_t> header = EncodeUserFileHeader(UserFileHeader{300, 12});
  header.resize(kUserFileHeaderSize + 8, 0xEE);
  EXPECT_TRUE(DecodeUserFileHeader(header) == (UserFileHeader{300, 12}));

  // Here the whole record is compared with the sample, so extra bytes that reach any of its fields
  // show up.
  std::vector<uint8_t> config = EncodeConfigRecord(SampleConfig());
  config.resize(kConfigRecordSize + 100, 0xEE);
  EXPECT_TRUE(DecodeConfigRecord(config) == SampleConfig());
}

}  // namespace
}  // namespace acctinfo
