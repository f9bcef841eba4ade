// The host's range locks (DOS function 5Ch's region locks, asked by the layer above) and
// the short-lived locks that make transfers honour other open files' locks, both as
// Linux open-file-description (OFD) locks, and the flock that joins a DOS emulator's
// protocol around them.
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
// partial unlock, where DOS refuses both; the DOS layer above keeps DOS's rules and asks
// for whole regions only.
//
// A DOS emulator on this machine makes each DOS transfer under flock(LOCK_EX) on its own
// description: it asks F_OFD_GETLK whether anyone else holds a lock that conflicts with
// the range, and refuses the transfer with DOS error 5 when someone does. It makes its
// lock and unlock calls under the flock too. Where the rules say so, the guard of a
// transfer is therefore taken and released only while the handle holds the flock, so
// the emulator never sees it, and the door's range locks are taken under the flock as
// the emulator's are (an unlock needs none: see LinuxUnlockRange). flock locks of one
// file conflict between any two descriptions, two of the door's own among them: the
// flock is taken and dropped inside one host call and never held across another call
// that could take it again.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/files_internal.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

// The file system keeps no locks at all (or the kernel knows no open-file-description
// locks): no other process can hold one either.
bool NoLockingHere(int error) {
  return error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

struct flock OfdLockRequest(short type, int64_t offset, int64_t length) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(offset);
  request.l_len = static_cast<off_t>(length);
  request.l_pid = 0;  // OFD locks insist on it
  return request;
}

// A range lock or unlock of the file's own, under the emulator's flock where the rules
// want it, as the emulator changes its own locks; a flock that stays refused is a range
// that another node holds (EWOULDBLOCK).
int SetOfdLockUnderFlock(LinuxFile& file, short type, int64_t offset, int64_t length) {
  const EmulatorFlock flock = TakeEmulatorFlock(file);
  if (flock.error != 0) return flock.error;
  const int error = SetOfdLock(file.descriptor, type, offset, length);
  DropEmulatorFlock(file, flock);
  return error;
}

// A refusal by another holder's lock, as the lock calls and flock answer it.
bool IsConflict(int error) { return error == EAGAIN || error == EACCES; }

// A conflict, unless the file's server has gone away meanwhile: a lock held on this
// machine (by another process, or kept here by a network file system that never sends
// its locks to the server) goes on refusing ours after the server behind it is dead,
// and waiting it out would last the transfer's whole minute. One fstat, beside a wait of
// half a second, tells: its errno (ENOTCONN, ESTALE, EIO...) takes the refusal's place.
int ConflictOrServerGone(const LinuxFile& file, int conflict) {
  struct stat status {};
  if (Syscalls().fstat(file.descriptor, &status) == 0) return conflict;
  const int error = FailedCallError();
  return error == EINTR ? conflict : error;
}

void SleepBetweenFlockTries() {
  const struct timespec pause = {0, kFlockSleepNanoseconds};
  Syscalls().nanosleep(&pause, nullptr);  // an interrupted sleep is only a shorter one
}

}  // namespace

EmulatorFlock TakeEmulatorFlock(LinuxFile& file, int tries) {
  if (!file.emulatorFlock) return {};
  if (HangupPending()) return {false, EINTR};
  // Never a blocking flock: an emulator, or a program, that keeps it would hang the
  // door. Non-blocking tries for about one tick, and then the caller's conflict path,
  // with its waits and its report, takes over. A hang-up ends the tries at once.
  int interruptions = 0;
  int tried = 1;
  for (;;) {
    if (Syscalls().flock(file.descriptor, LOCK_EX | LOCK_NB) == 0) return {true, 0};
    const int error = FailedCallError();
    if (error == EINTR) {
      if (!RetryAfterInterrupt(interruptions)) return {false, EINTR};
      continue;
    }
    if (error != EWOULDBLOCK) {
      // EOPNOTSUPP, ENOLCK, EINVAL: a file system without flock, where no emulator can
      // take one either. Whatever else flock says, the transfer or lock call that
      // follows meets the same trouble and reports it in its own words.
      file.emulatorFlock = false;
      return {};
    }
    if (tried >= tries) return {false, EWOULDBLOCK};
    if (HangupPending()) return {false, EINTR};
    SleepBetweenFlockTries();
    ++tried;
  }
}

void DropEmulatorFlock(const LinuxFile& file, const EmulatorFlock& flock) {
  // On a hang-up the closes that end the program let it go (see SetOfdLock).
  if (!flock.held || HangupPending()) return;
  // LOCK_UN never waits: it is tried its bounded number of times. Should it fail, the
  // flock goes with the description at close.
  int interruptions = 0;
  while (Syscalls().flock(file.descriptor, LOCK_UN) != 0 && FailedCallError() == EINTR &&
         RetryAfterInterrupt(interruptions)) {
  }
}

// An interrupted call is tried its bounded number of times. Once a hang-up is pending
// no lock or unlock is asked for at all: the program is ending, and closing its
// descriptions releases every lock they hold, for every other node alike, where a lock
// call could keep it waiting on a slow server for as long as the call takes.
int SetOfdLock(int fd, short type, int64_t offset, int64_t length) {
  if (HangupPending()) return EINTR;
  struct flock request = OfdLockRequest(type, offset, length);
  int interruptions = 0;
  for (;;) {
    if (Syscalls().fcntl(fd, F_OFD_SETLK, &request) == 0) return 0;
    const int error = FailedCallError();
    if (error != EINTR || !RetryAfterInterrupt(interruptions)) return error;
  }
}

RangeParts UncoveredParts(const LinuxFile& file, int64_t offset, int64_t length) {
  // The file's locks in the order of their offsets: an insertion sort of a handful.
  HostRange sorted[kMaxFileLocks];
  for (int i = 0; i < file.locks.count; ++i) {
    int at = i;
    for (; at > 0 && sorted[at - 1].offset > file.locks.ranges[i].offset; --at) {
      sorted[at] = sorted[at - 1];
    }
    sorted[at] = file.locks.ranges[i];
  }
  RangeParts uncovered;
  int64_t cursor = offset;
  const int64_t end = offset + length;
  for (int i = 0; i < file.locks.count; ++i) {
    const HostRange& held = sorted[i];
    if (held.offset + held.length <= cursor) continue;
    if (held.offset >= end) break;
    if (held.offset > cursor) uncovered.parts[uncovered.count++] = {cursor, held.offset - cursor};
    cursor = std::max(cursor, held.offset + held.length);
  }
  if (cursor < end) uncovered.parts[uncovered.count++] = {cursor, end - cursor};
  return uncovered;
}

int TakeTransferGuard(LinuxFile& file, short type, int64_t offset, int64_t length,
                      TransferGuard& guard, int flockTries) {
  guard = TransferGuard{};
  if (!file.transferGuard) return 0;  // the rules take no guard
  const RangeParts parts = UncoveredParts(file, offset, length);
  // Bytes the file holds locked itself need no guard, and with no guard there is
  // nothing to keep out of an emulator's sight: no flock either.
  if (parts.count == 0) return 0;
  // A file that holds no range of its own takes the guard on its own description: no
  // lock of its own can merge with it, and a peer sees the same type over the same
  // range for the same time, held by a description of this program, whichever one (an
  // OFD lock names no process). flock and OFD locks never meet on Linux, so the flock on
  // the same description changes nothing either. A file that holds ranges takes it on a
  // second description, whose locks stay apart from them.
  guard.descriptor = file.descriptor;
  if (file.locks.count > 0) {
    if (file.guardDescriptor < 0) {
      if (int error = OpenGuardDescription(file); error != 0) return error;
    }
    guard.descriptor = file.guardDescriptor;
  }
  guard.flock = TakeEmulatorFlock(file, flockTries);
  if (guard.flock.error == EWOULDBLOCK) return ConflictOrServerGone(file, EWOULDBLOCK);
  if (guard.flock.error != 0) return guard.flock.error;
  for (int i = 0; i < parts.count; ++i) {
    const HostRange& part = parts.parts[i];
    int error = SetOfdLock(guard.descriptor, type, part.offset, part.length);
    if (error == 0) {
      guard.taken.parts[guard.taken.count++] = part;
      continue;
    }
    ReleaseTransferGuard(file, guard);
    // Where the file system keeps no locks, no other process can hold one either.
    if (NoLockingHere(error)) return 0;
    return IsConflict(error) ? ConflictOrServerGone(file, error) : error;
  }
  return 0;
}

void ReleaseTransferGuard(const LinuxFile& file, TransferGuard& guard) {
  // A failed release, or one that a hang-up leaves to the close (SetOfdLock), leaves a
  // lock that the file's close frees.
  for (int i = 0; i < guard.taken.count; ++i) {
    const HostRange& part = guard.taken.parts[i];
    SetOfdLock(guard.descriptor, F_UNLCK, part.offset, part.length);
  }
  guard.taken.count = 0;
  DropEmulatorFlock(file, guard.flock);
  guard.flock = EmulatorFlock{};
}

int FindConflictingOfdLock(int fd, short type, int64_t offset, int64_t length,
                           struct flock& found) {
  found = OfdLockRequest(type, offset, length);
  if (HangupPending()) return EINTR;
  int interruptions = 0;
  for (;;) {
    if (Syscalls().fcntl(fd, F_OFD_GETLK, &found) == 0) return 0;
    const int error = FailedCallError();
    if (error != EINTR || !RetryAfterInterrupt(interruptions)) return error;
  }
}

int ProbeOfdLock(int fd, short type, int64_t offset, int64_t length, bool& conflict) {
  struct flock found {};
  const int error = FindConflictingOfdLock(fd, type, offset, length, found);
  if (error == 0) conflict = found.l_type != F_UNLCK;
  return error;
}

bool RangeHasConflictingLock(const LinuxFile& file, short type, int64_t offset,
                             int64_t length) {
  // The file's own locks never conflict with its own description; a probe that cannot
  // be made shows nothing.
  bool conflict = false;
  return ProbeOfdLock(file.descriptor, type, offset, length, conflict) == 0 &&
         conflict;
}

int LinuxLockRange(HostFile& opened, int64_t offset, int64_t length) {
  NoteFileCall();
  LinuxFile* record = FindLinuxFile(opened.descriptor);
  if (record == nullptr) return EBADF;
  LinuxFile& file = *record;
  if (HangupPending()) return EINTR;  // the program is ending: nothing new is locked
  if (FileLocksFull(file.locks)) return ENOLCK;
  // Linux grants an exclusive lock only to a descriptor open for writing; a read-only
  // file takes a shared one, which still keeps every writer out.
  const short type = file.access == FileAccess::ReadWrite ? F_WRLCK : F_RDLCK;
  if (int error = SetOfdLockUnderFlock(file, type, offset, length); error != 0) return error;
  NoteFileLock(file.locks, offset, length);
  return 0;
}

int LinuxUnlockRange(HostFile& opened, int64_t offset, int64_t length) {
  NoteFileCall();
  LinuxFile* record = FindLinuxFile(opened.descriptor);
  if (record == nullptr) return EBADF;
  LinuxFile& file = *record;
  // The program is ending: the close that follows releases the range (see SetOfdLock).
  if (HangupPending()) {
    ForgetFileLock(file.locks, offset, length);
    return 0;
  }
  // The unlock alone needs no flock. An emulated node or another copy of the door looks
  // at the locks under its own flock and transfers while it still holds it: a lock that
  // goes meanwhile is either seen still held (a refusal, as if the unlock came a moment
  // later) or seen gone, and then this program is done with the range, its transfers
  // over. Nothing it does depends on seeing it go at a moment of its own choice. A lock
  // that comes is another matter: taken inside such a look, it could cover a transfer
  // that the look had let through, so lockRange takes the flock.
  if (int error = SetOfdLock(file.descriptor, F_UNLCK, offset, length); error != 0) {
    return error;
  }
  ForgetFileLock(file.locks, offset, length);
  return 0;
}

}  // namespace acctinfo
