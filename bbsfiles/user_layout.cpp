// USER.SL2: the header that says where the accounts lie, and one account.
#include "bbsfiles/layouts.h"
#include "bbsfiles/little_endian.h"

namespace acctinfo {

namespace {
// UserFileHeader, 12 bytes:
//   offset width field
//   0      2     not interpreted
//   2      2     recordSize  uint16
//   4      4     dataOffset  int32
//   8      4     not interpreted
constexpr size_t kRecordSizeAt = 2;
constexpr size_t kDataOffsetAt = 4;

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

UserFileHeader DecodeUserFileHeader(std::span<const uint8_t> bytes) {
  bytes = FieldBytes(bytes, 0, kUserFileHeaderSize);
  UserFileHeader header;
  header.recordSize = ReadUint16(bytes, kRecordSizeAt);
  header.dataOffset = ReadInt32(bytes, kDataOffsetAt);
  return header;
}

void EncodeUserFileHeader(const UserFileHeader& header, std::span<uint8_t> out) {
  out = FieldBytes(out, 0, kUserFileHeaderSize);
  std::fill(out.begin(), out.end(), uint8_t{0});
  WriteUint16(out, kRecordSizeAt, header.recordSize);
  WriteInt32(out, kDataOffsetAt, header.dataOffset);
}

std::vector<uint8_t> EncodeUserFileHeader(const UserFileHeader& header) {
  std::vector<uint8_t> bytes(kUserFileHeaderSize);
  EncodeUserFileHeader(header, bytes);
  return bytes;
}

UserRecord DecodeUserRecord(std::span<const uint8_t> bytes) {
  UserRecord user;
  user.userName = ReadString(bytes, kUserNameAt, kUserNameMax);
  SetProfile(user, DecodeAccessProfile(FieldBytes(bytes, kUserProfileAt, kAccessProfileSize)));
  user.expiryYear = ReadUint8(bytes, kExpiryYearAt);
  user.expiryMonth = ReadUint8(bytes, kExpiryMonthAt);
  user.expiryDay = ReadUint8(bytes, kExpiryDayAt);
  return user;
}

void EncodeUserRecord(const UserRecord& user, std::span<uint8_t> out) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  WriteString(out, kUserNameAt, user.userName, kUserNameMax);
  EncodeAccessProfile(ProfileOf(user), FieldBytes(out, kUserProfileAt, kAccessProfileSize));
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
