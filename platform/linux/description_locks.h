// Open-file-description (OFD) locks on one descriptor: taking and dropping one, and
// asking whether another open file holds a lock that conflicts with one. An OFD lock
// belongs to the open file description, not to the process, and classic POSIX locks of
// other programs conflict with it all the same. The Linux file services lock through
// these, and the sysop's check of a node folder proves with them that locks keep two
// processes apart.
//
// Error rule: each call answers the errno of the failed fcntl (0 on success); EINTR is
// retried.
#pragma once

#include <cstdint>

namespace acctinfo {

// F_OFD_SETLK of the type F_RDLCK, F_WRLCK or F_UNLCK on [offset, offset + length). It
// never waits: a conflicting lock makes it fail with EAGAIN (or EACCES).
int SetDescriptionLock(int fd, short type, int64_t offset, int64_t length);

// F_OFD_GETLK: whether a lock of that type over the range would conflict with a lock of
// another open file description; conflict is set on success only.
int ProbeDescriptionLock(int fd, short type, int64_t offset, int64_t length, bool& conflict);

}  // namespace acctinfo
