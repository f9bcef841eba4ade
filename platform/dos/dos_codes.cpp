// The one table from errno to DOS error code, by kind of call; see dos_codes.h.
#include "platform/dos/dos_codes.h"

#include <cerrno>

namespace acctinfo {

namespace {

// 0 in a column: the errno does not arise there, the column's default applies.
struct ErrnoRow {
  int error;
  DosCode open, read, write, lock;
};

constexpr ErrnoRow kErrnoTable[] = {
    // errno          open read write lock
    {ENOENT,           2,   0,   0,    0},  // 3 instead when a folder is missing
    {ENOTDIR,          3,   0,   0,    0},
    {ENAMETOOLONG,     3,   0,   0,    0},  // DOS has no other code for an overlong path
    {ELOOP,            3,   0,   0,    0},  // a symbolic link loop: the path leads nowhere
    {EMFILE,           4,   0,   0,    0},
    {ENFILE,           4,   0,   0,    0},
    {EACCES,           5,   5,   5,   33},  // for a lock: another holds the region
    {EPERM,            5,   5,   5,    0},
    {EROFS,            5,   5,   5,    0},
    {EISDIR,           5,   5,   5,    0},
    {ETXTBSY,          5,   5,   5,    0},
    {EAGAIN,           5,   5,   5,   33},  // for a lock: another holds the region
    {EBADF,            6,   6,   6,    6},
    {ENOMEM,           8,   8,   8,   36},  // the kernel's lock table is out of room
    {ENOLCK,           0,   0,   0,   36},
    {EINVAL,           0,   0,   0,    1},  // no locking on this file system
    {EOPNOTSUPP,       0,   0,   0,    1},
    {ENOSYS,           0,   0,   0,    1},
    {EIO,              0,  30,  29,    0},
};

// Anything else: an open is refused, a transfer is a device fault, a lock is refused
// like any other conflict (and so retried by the layer above, then reported).
constexpr DosCode kDefaultOpen = kAccessDenied;
constexpr DosCode kDefaultRead = kReadFault;
constexpr DosCode kDefaultWrite = kWriteFault;
constexpr DosCode kDefaultLock = kLockViolation;

DosCode Column(const ErrnoRow& row, ErrnoContext context) {
  switch (context) {
    case ErrnoContext::Open: return row.open;
    case ErrnoContext::Read: return row.read;
    case ErrnoContext::Write: return row.write;
    case ErrnoContext::Lock: return row.lock;
  }
  return 0;
}

DosCode DefaultCode(ErrnoContext context) {
  switch (context) {
    case ErrnoContext::Open: return kDefaultOpen;
    case ErrnoContext::Read: return kDefaultRead;
    case ErrnoContext::Write: return kDefaultWrite;
    case ErrnoContext::Lock: return kDefaultLock;
  }
  return kDefaultOpen;
}

struct CodeMeaning {
  DosCode code;
  const char* meaning;
};

constexpr CodeMeaning kCodeMeanings[] = {
    {kInvalidFunction, "invalid function (no locking)"},
    {kFileNotFound, "file not found"},
    {kPathNotFound, "path not found"},
    {kTooManyOpenFiles, "too many open files"},
    {kAccessDenied, "access denied"},
    {kInvalidHandle, "invalid handle"},
    {kInsufficientMemory, "insufficient memory"},
    {kWriteFault, "write fault"},
    {kReadFault, "read fault"},
    {kSharingViolation, "sharing violation"},
    {kLockViolation, "lock violation"},
    {kSharingBufferOverflow, "sharing buffer overflow"},
    {kShortRead, "short read (the file ends before these bytes)"},
    {kShortWrite, "short write (the disk is full)"},
    {kFileNotOpen, "file not open"},
    {kHeapOverflow, "heap overflow"},
};

}  // namespace

const char* DosCodeMeaning(DosCode code) {
  for (const CodeMeaning& row : kCodeMeanings) {
    if (row.code == code) return row.meaning;
  }
  return "error";
}

DosCode DosCodeForErrno(int error, ErrnoContext context) {
  for (const ErrnoRow& row : kErrnoTable) {
    // EAGAIN and EWOULDBLOCK, EOPNOTSUPP and ENOTSUP are the same number on Linux.
    if (row.error == error) {
      DosCode code = Column(row, context);
      return code != 0 ? code : DefaultCode(context);
    }
  }
  return DefaultCode(context);
}

}  // namespace acctinfo
