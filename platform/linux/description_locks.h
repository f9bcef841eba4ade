// Open file descriptions of the BBS's files and their (OFD) locks: opening a description
// of its own, taking and dropping a lock on one, and asking whether another open file
// holds a lock that conflicts with one. An OFD lock belongs to the open file
// description, not to the process, and classic POSIX locks of other programs conflict
// with it all the same. The Linux file services open and lock through these, and the
// sysop's check of a node folder proves with them that locks keep two processes apart.
//
// Error rule: each lock call answers the errno of the failed fcntl (0 on success); the
// open answers -1 and sets `error` to its errno. EINTR is retried as RetryAfterInterrupt
// (signals.h) allows, an unlock's up to its bound whatever is pending.
#pragma once

#include <fcntl.h>

#include <cstdint>

namespace acctinfo {

// Opens path with the access flags given (O_RDWR, O_CREAT, ...), in the one way the
// BBS's files are opened: O_CLOEXEC, O_NOCTTY and O_NONBLOCK added. The descriptor, or -1.
int OpenDescription(const char* path, int flags, int& error);

// F_OFD_SETLK of the type F_RDLCK, F_WRLCK or F_UNLCK on [offset, offset + length). It
// never waits: a conflicting lock makes it fail with EAGAIN (or EACCES).
int SetOfdLock(int fd, short type, int64_t offset, int64_t length);

// F_OFD_GETLK: the first lock of another open file description that a lock of that type
// over the range would conflict with, in `found` on success: its type, range and holder
// (the process of a classic lock, -1 for an OFD lock), or l_type F_UNLCK for none.
int FindConflictingOfdLock(int fd, short type, int64_t offset, int64_t length,
                           struct flock& found);

// The same, answering only whether there is such a lock; conflict is set on success only.
int ProbeOfdLock(int fd, short type, int64_t offset, int64_t length, bool& conflict);

}  // namespace acctinfo
