// The shared record file: its nested header lock, its header and records, and its close.
#include "sharedio/shared_file.h"

#include <algorithm>

#include "sharedio/file_errors.h"
#include "sharedio/region_lock.h"
#include "sharedio/retry.h"
#include "sharedio/shared_access.h"

namespace acctinfo {

void PrepareSharedFileTemplate() { SharedAccess.SharedFileTemplate = SharedFile{}; }

bool SharedOpen(SharedFile& shared) {
  shared.isOpen = false;
  if (OpenExistingFile(shared.file, 1) != 0) {
    ReadAndClearIoResult();
    return false;
  }
  shared.isOpen = true;
  shared.lockDepth = 0;
  SharedReadHeader(shared, shared.header.data());
  const UserFileHeader header = DecodeUserFileHeader(shared.header);
  shared.recordSize = header.recordSize;
  shared.dataOffset = header.dataOffset;
  return true;
}

void SharedClose(SharedFile& shared) {
  if (!shared.isOpen) return;
  if (shared.lockDepth > 0) {
    shared.lockDepth = 1;
    SharedUnlock(shared);
  }
  // Marked closed first: a close that fails while the caller hangs up ends the program
  // inside it, and the exit handlers must not take the file for open and close it again.
  shared.isOpen = false;
  CloseFile(shared.file);
  ReadAndClearIoResult();
}

bool SharedLock(SharedFile& shared) {
  if (shared.lockDepth > 0) {
    ++shared.lockDepth;
    return true;
  }
  DosCode code =
      LockRegion(kLockOperation, shared.file, kSharedHeaderOffset, kSharedHeaderLength);
  if (code != 0) {
    ReportFileError(shared.file, FileErrorKind::Lock, code);
    return false;
  }
  shared.lockDepth = 1;
  return true;
}

void SharedUnlock(SharedFile& shared) {
  if (shared.lockDepth <= 0) return;
  --shared.lockDepth;
  if (shared.lockDepth > 0) return;
  DosCode code =
      LockRegion(kUnlockOperation, shared.file, kSharedHeaderOffset, kSharedHeaderLength);
  if (code != 0) ReportFileError(shared.file, FileErrorKind::Unlock, code);
}

void SharedReadHeader(SharedFile& shared, uint8_t* buffer) {
  const bool locked = SharedLock(shared);
  // A header that could not be locked is still read, never guessed: the retrying read
  // waits out a node that still holds it, and ends in the READ report when it keeps it.
  ReadBlockRetry(shared.file, buffer, static_cast<int32_t>(kSharedHeaderOffset),
                 kSharedHeaderLength);
  if (locked) SharedUnlock(shared);
}

void SharedReadRecord(SharedFile& shared, int32_t n, void* buffer, uint16_t bufferLength) {
  ReadBlockRetry(shared.file, buffer, RecordPosition(shared, n),
                 SharedReadLength(shared.recordSize, bufferLength));
}

int32_t RecordPosition(const SharedFile& shared, int32_t n) {
  return RecordPosition(shared.recordSize, shared.dataOffset, n);
}

int32_t RecordPosition(uint16_t recordSize, int32_t dataOffset, int32_t n) {
  // The low 32 bits of the product, as the 32-bit arithmetic of DOS gives them.
  const uint32_t offset =
      (static_cast<uint32_t>(n) - 1u) * recordSize + static_cast<uint32_t>(dataOffset);
  return static_cast<int32_t>(offset);
}

uint16_t SharedReadLength(uint16_t recordSize, uint16_t bufferLength) {
  return std::min(recordSize, bufferLength);
}

}  // namespace acctinfo
