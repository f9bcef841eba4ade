// The 12 bytes that head a shared record file: the length of one record and the byte
// position of record 1. USER.SL2's header (UserFileHeader) is this layout. It is decoded
// here, once, for the shared file's open, the BBS files' user file and the sysop's check
// alike; the encoder serves the tests and the sample-BBS tool.
//
// Error rule: nothing here fails. The decoder never reads outside the bytes it is given:
// a field that they do not wholly hold reads as zero. The encoder leaves out a field
// that the buffer has no room for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace acctinfo {

inline constexpr size_t kUserFileHeaderSize = 12;

struct UserFileHeader {
  uint16_t recordSize = 0;  // bytes of one user record
  int32_t dataOffset = 0;   // byte position of user record 1
  bool operator==(const UserFileHeader&) const = default;
};

UserFileHeader DecodeUserFileHeader(std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeUserFileHeader(const UserFileHeader& header);  // 12 bytes
// The header's bytes at the start of `out`, as far as `out` reaches, zeroed first.
void EncodeUserFileHeader(const UserFileHeader& header, std::span<uint8_t> out);

}  // namespace acctinfo
