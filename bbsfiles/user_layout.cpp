// USER.SL2: one account. The header before the accounts is the shared record file's
// (sharedio/record_header.h).
#include "bbsfiles/layouts.h"
#include "sharedio/little_endian.h"

namespace acctinfo {

namespace {
// UserRecord, recordSize bytes, as far as the door reads it:
//   offset width       field
//   0      17          not interpreted
//   17     at most 185 userName     string, at most 184 characters (bytes 18 to 201)
//   202    13          the AccessProfile (attributes, levels, levelByte, limits)
//   215    1           expiryYear   uint8, less 1900
//   216    1           expiryMonth  uint8, 0 for no expiry date
//   217    1           expiryDay    uint8
//   218    ..          not interpreted, to the end of the record
constexpr size_t kUserNameAt = 17;
constexpr size_t kUserProfileAt = 202;
constexpr size_t kUserNameMax = kUserProfileAt - kUserNameAt - 1;
constexpr size_t kExpiryYearAt = 215;
constexpr size_t kExpiryMonthAt = 216;
constexpr size_t kExpiryDayAt = 217;

static_assert(kUserNameMax == 184);
static_assert(kUserProfileAt + kAccessProfileSize == kExpiryYearAt);
static_assert(kExpiryDayAt + 1 == kUserRecordUsedSize);
}  // namespace

UserRecord DecodeUserRecord(std::span<const uint8_t> bytes) {
  UserRecord user;
  user.userName = ReadString(bytes, kUserNameAt, kUserNameMax);
  user.profile = DecodeAccessProfile(FieldBytes(bytes, kUserProfileAt, kAccessProfileSize));
  user.expiryYear = ReadUint8(bytes, kExpiryYearAt);
  user.expiryMonth = ReadUint8(bytes, kExpiryMonthAt);
  user.expiryDay = ReadUint8(bytes, kExpiryDayAt);
  return user;
}

void EncodeUserRecord(const UserRecord& user, std::span<uint8_t> out) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  WriteString(out, kUserNameAt, user.userName, kUserNameMax);
  EncodeAccessProfile(user.profile, FieldBytes(out, kUserProfileAt, kAccessProfileSize));
  WriteUint8(out, kExpiryYearAt, user.expiryYear);
  WriteUint8(out, kExpiryMonthAt, user.expiryMonth);
  WriteUint8(out, kExpiryDayAt, user.expiryDay);
}

std::vector<uint8_t> EncodeUserRecord(const UserRecord& user, uint16_t recordSize) {
  std::vector<uint8_t> bytes(recordSize);
  EncodeUserRecord(user, bytes);
  return bytes;
}

}  // namespace acctinfo
