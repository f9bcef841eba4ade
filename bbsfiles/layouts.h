// The records of the BBS's own files as this door reads them: the configuration with its
// table of access levels (CONFIG.SL2), a node's status (NODES.SL2), one user account
// (USER.SL2, whose header is the shared record file's, decoded in sharedio and included
// here), and the 13-byte access profile that a level and an account lay out alike.
// Decoders turn the stored little-endian bytes into plain records; encoders write them
// back, for the tests and the sample-BBS tool. Bytes the door gives no meaning are
// passed over on decode and written as zero on encode.
//
// Error rule: nothing here fails. The files belong to the BBS and may be damaged or
// short, so a decoder never reads outside the bytes it is given and never outside a
// field's extent: a length byte larger than its field allows is cut to the field, and a
// field that the bytes do not wholly hold reads as zero or empty. An encoder cuts a
// string longer than its field, and leaves out a field that the record has no room for.
//
// Each encoder comes twice: into a new vector of the record's size, and into a buffer of
// the caller's (for the door, which keeps its records off the heap), where it writes the
// record's first bytes as far as the buffer reaches and zeroes them first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sharedio/record_header.h"

namespace acctinfo {

// ---- Sizes ----------------------------------------------------------------------------

inline constexpr size_t kConfigRecordSize = 6858;   // CONFIG.SL2 is exactly one record
inline constexpr size_t kNodeRecordSize = 128;
inline constexpr size_t kChatRecordSize = 512;      // no byte of it is interpreted
inline constexpr size_t kLevelTableSize = 25;
inline constexpr size_t kLevelEntrySize = 39;
inline constexpr size_t kAccessProfileSize = 13;
inline constexpr size_t kUserRecordBufferSize = 256;  // what the door holds of a record
inline constexpr size_t kUserRecordUsedSize = 218;    // every field it reads lies below
// Where CONFIG.SL2 keeps delayMethod (config_layout.cpp has the whole layout): the fuzz
// inputs set that byte in place.
inline constexpr size_t kConfigDelayMethodAt = 816;

// ---- Access profile -------------------------------------------------------------------

// Members 0 to 31, member e being bit e % 8 of byte e / 8. Members 1 to 24 are the
// security attributes "A" to "X"; the others are never shown but still compared.
using AttributeSet = std::array<uint8_t, 4>;

bool HasAttribute(const AttributeSet& attribs, int member);  // false outside 0..31

// What defines an access level: a user has the level whose profile equals his own in all
// 13 bytes, every attribute bit included.
struct AccessProfile {
  AttributeSet securityAttribs{};
  int16_t mainLevel = 0;
  int16_t fileLevel = 0;
  uint8_t levelByte = 0;  // compared, never shown
  int16_t dailyLimit = 0;    // minutes
  int16_t sessionLimit = 0;  // minutes
  bool operator==(const AccessProfile&) const = default;
};

AccessProfile DecodeAccessProfile(std::span<const uint8_t> bytes);  // its 13 bytes
// Writes the 13 bytes at the start of `out`, as far as `out` has room for each field.
void EncodeAccessProfile(const AccessProfile& profile, std::span<uint8_t> out);

// ---- CONFIG.SL2 -----------------------------------------------------------------------

// One access level of the BBS: its name and the profile that defines it.
struct LevelEntry {
  std::string levelName;  // at most 22 characters
  AccessProfile profile;
  bool operator==(const LevelEntry&) const = default;
};

struct ConfigRecord {
  std::string bbsName;     // at most 56 characters
  int16_t nodeNumber = 0;  // meaningful in the node's own copy of the file
  int16_t nodeCount = 0;
  int16_t configVersion = 0;  // below 200 the door refuses the configuration
  std::string dataPath;    // a folder prefix, at most 45 characters
  std::string chatPath;    // a folder prefix, at most 255 characters
  uint8_t delayMethod = 0;  // the timing source for waits
  std::array<LevelEntry, kLevelTableSize> levelTable{};  // levels 1 to 25
  bool operator==(const ConfigRecord&) const = default;
};

LevelEntry DecodeLevelEntry(std::span<const uint8_t> bytes);  // its 39 bytes
std::vector<uint8_t> EncodeLevelEntry(const LevelEntry& entry);  // 39 bytes
void EncodeLevelEntry(const LevelEntry& entry, std::span<uint8_t> out);
ConfigRecord DecodeConfigRecord(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeConfigRecord(const ConfigRecord& config);  // 6858 bytes
void EncodeConfigRecord(const ConfigRecord& config, std::span<uint8_t> out);

// ---- NODES.SL2 ------------------------------------------------------------------------

struct NodeRecord {
  int32_t userRecordNumber = 0;  // the caller on this node, in USER.SL2, counted from 1
  bool operator==(const NodeRecord&) const = default;
};

NodeRecord DecodeNodeRecord(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeNodeRecord(const NodeRecord& node);  // 128 bytes
void EncodeNodeRecord(const NodeRecord& node, std::span<uint8_t> out);

// ---- USER.SL2 -------------------------------------------------------------------------

// The header, UserFileHeader, is the shared record file's: sharedio/record_header.h.

// One account: the name, the profile (whose mainLevel also names the level message
// file) and the expiry date.
struct UserRecord {
  std::string userName;  // at most 184 characters
  AccessProfile profile;
  uint8_t expiryYear = 0;   // less 1900
  uint8_t expiryMonth = 0;  // 1 to 12; 0 means no expiry date is set
  uint8_t expiryDay = 0;
  bool operator==(const UserRecord&) const = default;
};

UserRecord DecodeUserRecord(std::span<const uint8_t> bytes);
// A record of `recordSize` bytes, as the user file's header gives it; a record shorter
// than kUserRecordUsedSize leaves out the fields it has no room for.
std::vector<uint8_t> EncodeUserRecord(const UserRecord& user,
                                      uint16_t recordSize = kUserRecordBufferSize);
void EncodeUserRecord(const UserRecord& user, std::span<uint8_t> out);  // the whole of `out`

}  // namespace acctinfo
