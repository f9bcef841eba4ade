// A record file that the nodes of the BBS share, headed by 12 bytes that give the length
// of a record and where record 1 begins (USER.SL2 is the one the program reads). The
// header is read under a region lock that nests, so that only the outermost lock and
// unlock reach DOS; records are read without a lock, their conflicts waited out by the
// retrying reads.
//
// Error rule: SharedOpen answers false, writing nothing, when the file cannot be opened.
// A refused header lock or a failed unlock is reported (LOCK or UNLOCK) and the program
// goes on; SharedLock then answers false, and the header is read without the lock. A
// failed read ends the program with a READ report and exit code 2. A failed close is
// ignored.
#pragma once

#include <array>
#include <cstdint>

#include "platform/record_file.h"
#include "sharedio/record_header.h"

namespace acctinfo {

// The header region, the only one locked: the header's bytes 0 to 11.
inline constexpr uint32_t kSharedHeaderOffset = 0;
inline constexpr uint16_t kSharedHeaderLength = kUserFileHeaderSize;

struct SharedFile {
  RecordFile file;
  bool isOpen = false;
  int16_t lockDepth = 0;  // SharedLock calls not yet matched; 0: the header is free
  uint16_t recordSize = 0;
  int32_t dataOffset = 0;  // byte position of record 1
  // As read at open, in the layout of record_header.h.
  std::array<uint8_t, kSharedHeaderLength> header{};
};

// Prepares SharedFileTemplate (shared_access.h), the empty shared file record that every
// shared file is made from: closed, nothing locked, a zeroed header.
void PrepareSharedFileTemplate();

// The file variable has been given its name and the shared file is closed. Opens it with
// record size 1 in the current open mode and reads its header; true when it was opened.
bool SharedOpen(SharedFile& shared);
// Releases a header lock still held (once, whatever its depth), then closes the file.
void SharedClose(SharedFile& shared);

bool SharedLock(SharedFile& shared);
void SharedUnlock(SharedFile& shared);

// The 12 header bytes, read under the lock; when the lock is refused (and reported) they
// are read all the same, without it.
void SharedReadHeader(SharedFile& shared, uint8_t* buffer);
// Record n, counted from 1, into a buffer of bufferLength bytes: a record longer than
// the buffer is read only as far as the buffer holds, so no header can make a read
// overrun its caller's buffer.
void SharedReadRecord(SharedFile& shared, int32_t n, void* buffer, uint16_t bufferLength);

// Where record n begins: (n - 1) * recordSize + dataOffset, in 32 bits.
int32_t RecordPosition(const SharedFile& shared, int32_t n);
int32_t RecordPosition(uint16_t recordSize, int32_t dataOffset, int32_t n);
// How many bytes of a record SharedReadRecord reads into a buffer of bufferLength bytes.
uint16_t SharedReadLength(uint16_t recordSize, uint16_t bufferLength);

}  // namespace acctinfo
