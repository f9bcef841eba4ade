// CONFIG.SL2: the configuration record and the access levels in its level table.
#include "bbsfiles/layouts.h"
#include "sharedio/little_endian.h"

namespace acctinfo {

namespace {
// LevelEntry, 39 bytes:
//   offset width field
//   0      23    levelName      string, at most 22 characters
//   23     13    the AccessProfile (attributes, levels, levelByte, limits)
//   36     3     not interpreted
constexpr size_t kLevelNameAt = 0;
constexpr size_t kLevelNameMax = 22;
constexpr size_t kLevelProfileAt = 23;

// ConfigRecord, 6858 bytes:
//   offset width        field
//   0      57           bbsName        string, at most 56 characters
//   57     2            nodeNumber     int16
//   59     2            nodeCount      int16
//   61     2            configVersion  int16
//   63     92           not interpreted
//   155    46           dataPath       string, at most 45 characters
//   201    1 + length   chatPath       string, at most 255 characters
//   ..815               not interpreted
//   816    1            delayMethod    uint8
//   817    355          not interpreted
//   1172   25 x 39      levelTable     entry i at 1172 + 39 (i - 1); entry 25 ends at 2146
//   2147   4711         not interpreted
constexpr size_t kBbsNameAt = 0;
constexpr size_t kBbsNameMax = 56;
constexpr size_t kNodeNumberAt = 57;
constexpr size_t kNodeCountAt = 59;
constexpr size_t kConfigVersionAt = 61;
constexpr size_t kDataPathAt = 155;
constexpr size_t kDataPathMax = 45;
constexpr size_t kChatPathAt = 201;
constexpr size_t kDelayMethodAt = kConfigDelayMethodAt;
// chatPath may run up to the byte before delayMethod, and a length byte caps it at 255.
constexpr size_t kChatPathMax = std::min<size_t>(255, kDelayMethodAt - kChatPathAt - 1);
constexpr size_t kLevelTableAt = 1172;

static_assert(kLevelTableAt + kLevelTableSize * kLevelEntrySize == 2147);
static_assert(kLevelProfileAt + kAccessProfileSize <= kLevelEntrySize);

size_t LevelEntryAt(size_t index) { return kLevelTableAt + index * kLevelEntrySize; }
}  // namespace

LevelEntry DecodeLevelEntry(std::span<const uint8_t> bytes) {
  bytes = FieldBytes(bytes, 0, kLevelEntrySize);
  LevelEntry entry;
  entry.levelName = ReadString(bytes, kLevelNameAt, kLevelNameMax);
  entry.profile = DecodeAccessProfile(FieldBytes(bytes, kLevelProfileAt, kAccessProfileSize));
  return entry;
}

void EncodeLevelEntry(const LevelEntry& entry, std::span<uint8_t> out) {
  out = FieldBytes(out, 0, kLevelEntrySize);
  std::fill(out.begin(), out.end(), uint8_t{0});
  WriteString(out, kLevelNameAt, entry.levelName, kLevelNameMax);
  EncodeAccessProfile(entry.profile, FieldBytes(out, kLevelProfileAt, kAccessProfileSize));
}

std::vector<uint8_t> EncodeLevelEntry(const LevelEntry& entry) {
  std::vector<uint8_t> bytes(kLevelEntrySize);
  EncodeLevelEntry(entry, bytes);
  return bytes;
}

ConfigRecord DecodeConfigRecord(std::span<const uint8_t> bytes) {
  bytes = FieldBytes(bytes, 0, kConfigRecordSize);
  ConfigRecord config;
  config.bbsName = ReadString(bytes, kBbsNameAt, kBbsNameMax);
  config.nodeNumber = ReadInt16(bytes, kNodeNumberAt);
  config.nodeCount = ReadInt16(bytes, kNodeCountAt);
  config.configVersion = ReadInt16(bytes, kConfigVersionAt);
  config.dataPath = ReadString(bytes, kDataPathAt, kDataPathMax);
  config.chatPath = ReadString(bytes, kChatPathAt, kChatPathMax);
  config.delayMethod = ReadUint8(bytes, kDelayMethodAt);
  for (size_t i = 0; i < kLevelTableSize; ++i) {
    config.levelTable[i] = DecodeLevelEntry(FieldBytes(bytes, LevelEntryAt(i), kLevelEntrySize));
  }
  return config;
}

void EncodeConfigRecord(const ConfigRecord& config, std::span<uint8_t> out) {
  out = FieldBytes(out, 0, kConfigRecordSize);
  std::fill(out.begin(), out.end(), uint8_t{0});
  WriteString(out, kBbsNameAt, config.bbsName, kBbsNameMax);
  WriteInt16(out, kNodeNumberAt, config.nodeNumber);
  WriteInt16(out, kNodeCountAt, config.nodeCount);
  WriteInt16(out, kConfigVersionAt, config.configVersion);
  WriteString(out, kDataPathAt, config.dataPath, kDataPathMax);
  WriteString(out, kChatPathAt, config.chatPath, kChatPathMax);
  WriteUint8(out, kDelayMethodAt, config.delayMethod);
  for (size_t i = 0; i < kLevelTableSize; ++i) {
    EncodeLevelEntry(config.levelTable[i], FieldBytes(out, LevelEntryAt(i), kLevelEntrySize));
  }
}

std::vector<uint8_t> EncodeConfigRecord(const ConfigRecord& config) {
  std::vector<uint8_t> bytes(kConfigRecordSize);
  EncodeConfigRecord(config, bytes);
  return bytes;
}

}  // namespace acctinfo
