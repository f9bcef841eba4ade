// The shared record file's header, decoded and encoded; see record_header.h.
#include "sharedio/record_header.h"

#include <algorithm>

#include "sharedio/little_endian.h"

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

}  // namespace acctinfo
