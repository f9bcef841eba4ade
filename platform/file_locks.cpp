// The bookkeeping of an open file's locks; see file_locks.h.
#include "platform/file_locks.h"

namespace acctinfo {

void NoteFileLock(FileLocks& locks, int64_t offset, int64_t length) {
  if (FileLocksFull(locks)) return;
  locks.ranges[locks.count++] = HostRange{offset, length};
}

void ForgetFileLock(FileLocks& locks, int64_t offset, int64_t length) {
  for (int i = 0; i < locks.count; ++i) {
    if (locks.ranges[i].offset != offset || locks.ranges[i].length != length) continue;
    locks.ranges[i] = locks.ranges[--locks.count];
    return;
  }
}

}  // namespace acctinfo
