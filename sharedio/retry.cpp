// The retrying transfer loop, shared by reads and writes, and the re-synchronisation of a
// handle whose size lags behind the file.
#include "sharedio/retry.h"

#include <algorithm>

#include "multitask/waits.h"
#include "platform/runtime.h"
#include "sharedio/file_errors.h"
#include "sharedio/region_lock.h"

namespace acctinfo {

namespace {

bool IsSharingConflict(DosCode code) { return code == kAccessDenied || code == kLockViolation; }

// One loop for both directions: `move` makes the transfer itself once the file has been
// positioned, and answers its code.
template <typename Move>
void TransferWithRetry(RecordFile& file, int32_t position, FileErrorKind kind, Move move) {
  int conflicts = 0;
  bool firstAttempt = true;
  for (;;) {
    DosCode code = SeekRecord(file, position);
    if (code == 0) code = move();
    bool again = false;
    // A first short read may only mean that another node appended after this handle
    // was opened; a later one is a real end of the file.
    if (code == kShortRead && firstAttempt) {
      ResyncFileSize(file);
      again = true;
    }
    if (IsSharingConflict(code)) {
      WaitTicks(kConflictWaitTicks);
      ++conflicts;
      if (conflicts <= kTransferConflictLimit) again = true;
    }
    firstAttempt = false;
    if (again) continue;
    if (code != 0) ReportFileError(file, kind, code);
    return;
  }
}

// Copies bytes [from, to) of the fresh handle onto the same bytes through the lagging
// one, in pieces that a 16-bit transfer can carry, so that no tail is cut short.
void CopyTail(RecordFile& fresh, RecordFile& lagging, int32_t from, int32_t to) {
  const int64_t tail = int64_t{to} - from;
  const uint16_t blockSize = static_cast<uint16_t>(std::min<int64_t>(tail, kMaxTransferLength));
  void* block = HeapGet(blockSize);
  for (int64_t done = 0; done < tail;) {
    const uint16_t piece = static_cast<uint16_t>(std::min<int64_t>(tail - done, blockSize));
    const int32_t position = static_cast<int32_t>(from + done);
    ReadBlockRetry(fresh, block, position, piece);
    WriteBlockRetry(lagging, block, position, piece);
    done += piece;
  }
  HeapFree(block);
}

}  // namespace

void ReadBlockRetry(RecordFile& file, void* buffer, int32_t position, uint16_t length) {
  TransferWithRetry(file, position, FileErrorKind::Read,
                    [&] { return ReadRecords(file, buffer, length); });
}

void WriteBlockRetry(RecordFile& file, const void* buffer, int32_t position, uint16_t length) {
  TransferWithRetry(file, position, FileErrorKind::Write,
                    [&] { return WriteRecords(file, buffer, length); });
}

uint16_t ReadBlockUpToEnd(RecordFile& file, void* buffer, int32_t position, uint16_t length,
                          FileErrorKind kind) {
  uint16_t got = 0;
  TransferWithRetry(file, position, kind, [&] {
    const int64_t from = file.position;
    DosCode code = ReadRecords(file, buffer, length);
    got = static_cast<uint16_t>(file.position - from);
    return code == kShortRead ? 0 : code;
  });
  return got;
}

void ResyncFileSize(RecordFile& file) {
  // Asked first so that a handle whose size query fails stops the program before a
  // second handle is opened; the size that counts is asked again below.
  int32_t ownSize = 0;
  StopOnIoError(FileSizeInRecords(file, ownSize), "size", FileNameOf(file));

  // A second handle opened now sees the file as it is; the first may still see the size
  // it had when it was opened.
  RecordFile fresh;
  AssignFile(fresh, FileNameOf(file));
  if (OpenExistingFile(fresh, 1) != 0) {
    ReadAndClearIoResult();
    return;
  }
  int32_t freshSize = 0;
  StopOnIoError(FileSizeInRecords(fresh, freshSize), "size", FileNameOf(fresh));
  // Where a handle always sees the file's true size, a node that appends between the
  // two queries would make its new bytes look like a lagging tail, and writing them back
  // could undo a change it makes meanwhile. Asked again now, the own size is at least
  // the fresh one there, and only a handle that really lags gets its tail copied.
  StopOnIoError(FileSizeInRecords(file, ownSize), "size", FileNameOf(file));
  if (freshSize > ownSize) CopyTail(fresh, file, ownSize, freshSize);
  StopOnIoError(CloseFile(fresh), "close", FileNameOf(fresh));
}

}  // namespace acctinfo
