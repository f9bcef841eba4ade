// The ranges one open file holds locked, kept the same way wherever they are kept: by
// each host for its own open files and by the DOS layer for its handles' regions. A lock
// is noted once it is held (the list has room: a host answers ENOLCK before it locks when
// it has none), an unlock forgets the range that equals its own.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace acctinfo {

// A range of bytes: [offset, offset + length). The length is never 0, which to Linux
// would mean a lock to the end of the file and beyond.
struct HostRange {
  int64_t offset;
  int64_t length;
};

struct FileLocks {
  HostRange ranges[kMaxFileLocks] = {};
  int count = 0;
};

inline bool FileLocksFull(const FileLocks& locks) { return locks.count >= kMaxFileLocks; }
void NoteFileLock(FileLocks& locks, int64_t offset, int64_t length);
void ForgetFileLock(FileLocks& locks, int64_t offset, int64_t length);

}  // namespace acctinfo
