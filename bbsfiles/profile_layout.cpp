// The access profile and attribute set that a level entry and a user record share.
#include "bbsfiles/layouts.h"
#include "sharedio/little_endian.h"

namespace acctinfo {

namespace {
// AccessProfile, 13 bytes, the same in a LevelEntry (at 23) and a UserRecord (at 202):
//   offset width field
//   0      4     securityAttribs  attribute set, members 0..31
//   4      2     mainLevel        int16
//   6      2     fileLevel        int16
//   8      1     levelByte        uint8
//   9      2     dailyLimit       int16
//   11     2     sessionLimit     int16
constexpr size_t kAttribsAt = 0;
constexpr size_t kMainLevelAt = 4;
constexpr size_t kFileLevelAt = 6;
constexpr size_t kLevelByteAt = 8;
constexpr size_t kDailyLimitAt = 9;
constexpr size_t kSessionLimitAt = 11;
}  // namespace

bool HasAttribute(const AttributeSet& attribs, int member) {
  if (member < 0 || member >= 32) return false;
  return ((attribs[static_cast<size_t>(member / 8)] >> (member % 8)) & 1) != 0;
}

AccessProfile DecodeAccessProfile(std::span<const uint8_t> bytes) {
  AccessProfile profile;
  // The set is one 4-byte value: a record cut inside it has no attributes at all.
  if (Holds(bytes.size(), kAttribsAt, profile.securityAttribs.size())) {
    std::copy_n(bytes.begin() + kAttribsAt, profile.securityAttribs.size(),
                profile.securityAttribs.begin());
  }
  profile.mainLevel = ReadInt16(bytes, kMainLevelAt);
  profile.fileLevel = ReadInt16(bytes, kFileLevelAt);
  profile.levelByte = ReadUint8(bytes, kLevelByteAt);
  profile.dailyLimit = ReadInt16(bytes, kDailyLimitAt);
  profile.sessionLimit = ReadInt16(bytes, kSessionLimitAt);
  return profile;
}

void EncodeAccessProfile(const AccessProfile& profile, std::span<uint8_t> out) {
  if (Holds(out.size(), kAttribsAt, profile.securityAttribs.size())) {
    std::copy(profile.securityAttribs.begin(), profile.securityAttribs.end(),
              out.begin() + kAttribsAt);
  }
  WriteInt16(out, kMainLevelAt, profile.mainLevel);
  WriteInt16(out, kFileLevelAt, profile.fileLevel);
  WriteUint8(out, kLevelByteAt, profile.levelByte);
  WriteInt16(out, kDailyLimitAt, profile.dailyLimit);
  WriteInt16(out, kSessionLimitAt, profile.sessionLimit);
}

}  // namespace acctinfo
