// What the Linux file services share among their files: the parts of a range that a
// file's own locks leave uncovered, the flock of a DOS emulator's protocol, the guard of
// a transfer, and the lock probe. Each open file is the host's record of it
// (file_records.h): its descriptor, the guard descriptor and sharing rules decided at
// its open, and the ranges it holds locked.
//
// Error rule: lock calls answer the errno of the failed call (0 on success); the guard
// and the flock answer the errno of a refusal, EWOULDBLOCK for a flock that stayed held
// by another, EINTR for tries that a hang-up ended.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/file_locks.h"
#include "platform/host.h"
#include "platform/linux/description_locks.h"
#include "platform/linux/file_records.h"

namespace acctinfo {

// A close that leaves errno as the failure before it set it, for the clean-up of a
// descriptor on a path that is already failing.
void CloseQuietly(int fd);

// A kernel without statx, or a file system that refuses one of its flags: the plain
// call that asks the server answers instead.
bool StatxMissing(int error);
// The kind, identity and size that a statx brought, as a stat gives them.
void TakeStatx(const struct statx& seen, struct stat& status);

// The parts of a range that a file's own locks leave uncovered, in order: one more at
// most than the locks. A guard takes these parts only: on the other description the
// file's own locked bytes would refuse it.
struct RangeParts {
  HostRange parts[kMaxFileLocks + 1];
  int count = 0;
};
RangeParts UncoveredParts(const LinuxFile& file, int64_t offset, int64_t length);

// How many non-blocking flock tries make about one PC tick (55 ms), a short sleep
// between two tries.
inline constexpr int kFlockTries = 55;
inline constexpr long kFlockSleepNanoseconds = 1000000;

// A DOS emulator's protocol on this machine: flock(LOCK_EX) on the file's own
// description, tried without blocking `tries` times (about one PC tick unless a caller
// that must not wait asks for one try). Held is false when the rules or the file system
// want none (a file system found to have no flock clears the file's emulatorFlock);
// error is EWOULDBLOCK when another holder kept it all that time, EINTR when a hang-up
// or calls that kept being interrupted ended the tries.
struct EmulatorFlock {
  bool held = false;
  int error = 0;
};
EmulatorFlock TakeEmulatorFlock(LinuxFile& file, int tries = kFlockTries);
void DropEmulatorFlock(const LinuxFile& file, const EmulatorFlock& flock);

// The guard of one transfer: the parts of its range that it locked, the description
// that holds them, and the emulator's flock, held for the whole life of those locks.
struct TransferGuard {
  RangeParts taken;
  int descriptor = -1;
  EmulatorFlock flock;
};

// Opens the file's guard description: its path again, which must still lead to the
// file (ESTALE where it now leads to another). 0 with guardDescriptor set, or the errno
// of the failure with nothing left open.
int OpenGuardDescription(LinuxFile& file);

// Guards a transfer against other open files' locks: takes a lock of the type on the
// parts of the range that the file does not hold itself, under the emulator's flock where
// the rules want it. 0 when the transfer may go ahead, otherwise the errno of the refusal
// with nothing held (EWOULDBLOCK for a flock that stayed taken). Where the rules take no
// guard, where the file system keeps no locks, or where the file holds the whole range
// itself, nothing is taken and the answer is 0. flockTries is handed to
// TakeEmulatorFlock.
int TakeTransferGuard(LinuxFile& file, short type, int64_t offset, int64_t length,
                      TransferGuard& guard, int flockTries = kFlockTries);
void ReleaseTransferGuard(const LinuxFile& file, TransferGuard& guard);

// True when another open file holds a lock over the range that conflicts with one of
// the type (F_OFD_GETLK on the file's own description); false also when the probe
// itself fails.
bool RangeHasConflictingLock(const LinuxFile& file, short type, int64_t offset,
                             int64_t length);

// The services, as FillLinuxFileServices installs them.
int LinuxOpenFile(const char* path, FileAccess access, bool create, HostFile& file);
int LinuxCloseFile(HostFile& file);
HostTransfer LinuxReadAt(HostFile& file, int64_t position, void* buffer, uint32_t length);
HostTransfer LinuxWriteAt(HostFile& file, int64_t position, const void* buffer,
                          uint32_t length);
int LinuxFileSize(HostFile& file, int64_t& size);
int LinuxSameFile(const HostFile& file, const char* path, bool& same);
int LinuxSameOpenFile(const HostFile& file, const HostFile& other, bool& same);
bool LinuxFillZeros(HostFile& file, int64_t from, int64_t to, int64_t size);
int LinuxLockRange(HostFile& file, int64_t offset, int64_t length);
int LinuxUnlockRange(HostFile& file, int64_t offset, int64_t length);
int LinuxStat(const char* path, HostEntry& entry);
bool LinuxListFolder(const char* path, HostFolderVisit visit, void* context);

}  // namespace acctinfo
