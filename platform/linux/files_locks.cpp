// DOS region locks (function 5Ch) and the short-lived locks that make transfers honour
// other processes' locks, both as Linux open-file-description (OFD) locks.
//
// Why OFD locks and not classic F_SETLK ones: a classic POSIX lock belongs to the
// process, and closing any descriptor of the file drops all the process's locks on it.
// The program opens and closes a second handle of the user file to learn its true size
// while the header may be locked; with classic locks that close would silently free the
// header. An OFD lock belongs to the open file description of one handle and lives until
// that description is closed. Classic locks of other programs still conflict with ours,
// so either kind of peer is waited out. No classic lock is ever taken here: mixing the
// two kinds on one file within a process would make them conflict with each other.
//
// OFD locks merge overlapping requests of one description and split a region on a
// partial unlock, where DOS refuses both; the handle's table of locked regions restores
// the DOS rules.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/errno_codes.h"
#include "platform/linux/files_internal.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

constexpr DosCode kInvalidFunction = 1;
constexpr DosCode kAccessDenied = 5;
constexpr DosCode kInvalidHandle = 6;
constexpr DosCode kLockViolation = 33;

bool Overlaps(const LockedRegion& a, int64_t offset, int64_t length) {
  return a.offset < offset + length && offset < a.offset + a.length;
}

DosCode LockNewRegion(OpenHandle& handle, int64_t offset, int64_t length) {
  for (const LockedRegion& held : handle.regions) {
    if (Overlaps(held, offset, length)) return kLockViolation;
  }
  // Linux grants an exclusive lock only to a descriptor open for writing; a read-only
  // handle takes a shared one, which still keeps every writer out.
  short type = handle.access == FileAccess::ReadWrite ? F_WRLCK : F_RDLCK;
  int error = SetDescriptionLock(handle.fd, type, offset, length);
  if (error != 0) return DosCodeForErrno(error, ErrnoContext::Lock);
  handle.regions.push_back({offset, length});
  return 0;
}

DosCode UnlockRegion(OpenHandle& handle, int64_t offset, int64_t length) {
  auto held = std::find_if(handle.regions.begin(), handle.regions.end(),
                           [&](const LockedRegion& r) {
                             return r.offset == offset && r.length == length;
                           });
  if (held == handle.regions.end()) return kLockViolation;
  int error = SetDescriptionLock(handle.fd, F_UNLCK, offset, length);
  if (error != 0) return DosCodeForErrno(error, ErrnoContext::Lock);
  handle.regions.erase(held);
  return 0;
}

}  // namespace

int SetDescriptionLock(int fd, short type, int64_t offset, int64_t length) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(offset);
  request.l_len = static_cast<off_t>(length);
  request.l_pid = 0;  // OFD locks insist on it
  for (;;) {
    if (Syscalls().fcntl(fd, F_OFD_SETLK, &request) == 0) return 0;
    int error = errno;
    if (error != EINTR) return error;
  }
}

std::vector<LockedRegion> UncoveredParts(const std::vector<LockedRegion>& regions,
                                         int64_t offset, int64_t length) {
  std::vector<LockedRegion> sorted = regions;
  std::sort(sorted.begin(), sorted.end(),
            [](const LockedRegion& a, const LockedRegion& b) { return a.offset < b.offset; });
  std::vector<LockedRegion> parts;
  int64_t cursor = offset;
  int64_t end = offset + length;
  for (const LockedRegion& held : sorted) {
    if (held.offset + held.length <= cursor) continue;
    if (held.offset >= end) break;
    if (held.offset > cursor) parts.push_back({cursor, held.offset - cursor});
    cursor = std::max(cursor, held.offset + held.length);
  }
  if (cursor < end) parts.push_back({cursor, end - cursor});
  return parts;
}

DosCode TakeTransferGuard(const OpenHandle& handle, short type, int64_t offset,
                          int64_t length, std::vector<LockedRegion>& taken) {
  taken.clear();
  for (const LockedRegion& part : UncoveredParts(handle.regions, offset, length)) {
    int error = SetDescriptionLock(handle.guardFd, type, part.offset, part.length);
    if (error == 0) {
      taken.push_back(part);
      continue;
    }
    ReleaseTransferGuard(handle, taken);
    taken.clear();
    // Where the file system keeps no locks, no other process can hold one either.
    if (ErrnoMeansNoLocking(error)) return 0;
    DosCode code = DosCodeForErrno(error, ErrnoContext::Lock);
    return code == kLockViolation ? kAccessDenied : code;
  }
  return 0;
}

void ReleaseTransferGuard(const OpenHandle& handle, const std::vector<LockedRegion>& taken) {
  // A failed release leaves a lock only on the guard description, which the handle's
  // close frees; nothing better can be done about it here.
  for (const LockedRegion& part : taken) {
    SetDescriptionLock(handle.guardFd, F_UNLCK, part.offset, part.length);
  }
}

DosCode LinuxLockRegion(uint8_t operation, uint16_t handle, uint32_t offset,
                        uint32_t length) {
  OpenHandle* entry = FindOpenHandle(handle);
  if (entry == nullptr) return kInvalidHandle;
  if (operation > 1) return kInvalidFunction;
  // A DOS region of no bytes locks nothing, and to Linux a length of 0 would mean the
  // whole rest of the file: it is granted without a call.
  if (length == 0) return 0;
  if (operation == 0) return LockNewRegion(*entry, offset, length);
  return UnlockRegion(*entry, offset, length);
}

}  // namespace acctinfo
