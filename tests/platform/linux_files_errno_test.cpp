// The errno to DOS code table, by kind of call: the codes that the layers above act on
// (5 and 33 are waited out, 1, 6 and 36 end the program, 4 and 2 are reported).
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/dos/dos_codes.h"

namespace acctinfo {
namespace {

struct ErrnoCase {
  int error;
  ErrnoContext context;
  DosCode expected;
};

constexpr ErrnoCase kErrnoCases[] = {
    {ENOENT, ErrnoContext::Open, 2},
    {ENOTDIR, ErrnoContext::Open, 3},
    {ENAMETOOLONG, ErrnoContext::Open, 3},
    {ELOOP, ErrnoContext::Open, 3},
    {EMFILE, ErrnoContext::Open, 4},
    {ENFILE, ErrnoContext::Open, 4},
    {EACCES, ErrnoContext::Open, 5},
    {EPERM, ErrnoContext::Open, 5},
    {EROFS, ErrnoContext::Open, 5},
    {EISDIR, ErrnoContext::Open, 5},
    {EBADF, ErrnoContext::Read, 6},
    {EBADF, ErrnoContext::Write, 6},
    {EIO, ErrnoContext::Read, 30},
    {EIO, ErrnoContext::Write, 29},
    {EACCES, ErrnoContext::Write, 5},
    // Locks: another holder, the kernel's table, the handle, no locking at all.
    {EAGAIN, ErrnoContext::Lock, 33},
    {EACCES, ErrnoContext::Lock, 33},
    {ENOLCK, ErrnoContext::Lock, 36},
    {EBADF, ErrnoContext::Lock, 6},
    {EINVAL, ErrnoContext::Lock, 1},
    {EOPNOTSUPP, ErrnoContext::Lock, 1},
    {ENOSYS, ErrnoContext::Lock, 1},
    // Not in the table: the default of the kind of call.
    {EXDEV, ErrnoContext::Open, 5},
    {EXDEV, ErrnoContext::Read, 30},
    {EXDEV, ErrnoContext::Write, 29},
    {EXDEV, ErrnoContext::Lock, 33},
    // In the table, but not for this kind of call.
    {ENOLCK, ErrnoContext::Read, 30},
    {ENOENT, ErrnoContext::Lock, 33},
};

TEST(LinuxErrnoCodes, MapsEachErrnoByKindOfCall) {
  for (const ErrnoCase& c : kErrnoCases) {
    EXPECT_EQ(DosCodeForErrno(c.error, c.context), c.expected)
        << "errno " << c.error << " context " << static_cast<int>(c.context);
  }
}

}  // namespace
}  // namespace acctinfo
