// What the Linux file services share among their files: the table of open files, each
// with its descriptor, the file-system rules decided at its open, the second descriptor
// that takes the short-lived locks of its transfers (where the rules want them), and the
// ranges it holds locked; and the lock calls themselves.
//
// Error rule: lookups answer nullptr for a file that is not open; lock calls answer the
// errno of the failed call (0 on success); the guard and the flock answer the errno of a
// refusal, EWOULDBLOCK for a flock that stayed held by another, EINTR for tries that a
// hang-up ended.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host.h"
#include "platform/linux/description_locks.h"
#include "platform/linux/file_system_rules.h"

namespace acctinfo {

struct LockedRange {
  int64_t offset;
  int64_t length;  // never 0: a length of 0 would mean "to the end and beyond" to Linux
};

// An open file; the host's number for it is its descriptor.
struct LinuxFile {
  bool inUse = false;
  int fd = -1;
  // The same file, a description of its own, for transfer locks; -1 where the rules
  // take no guard.
  int guardFd = -1;
  HostAccess access = HostAccess::ReadOnly;
  FileSystemRules rules{};
  // False once flock has said that this file system has none: no emulator can use it
  // there either, and it is not asked again.
  bool flockWorks = true;
  // Locked through fd. A guard on the file's own locked bytes would conflict with them,
  // since it is taken through the other description: the guard leaves them out.
  std::vector<LockedRange> ranges;
};

LinuxFile* FindLinuxFile(int file);

// The parts of [offset, offset + length) that none of the ranges covers, in order.
std::vector<LockedRange> UncoveredParts(const std::vector<LockedRange>& ranges,
                                        int64_t offset, int64_t length);

// How many non-blocking flock tries make about one PC tick (55 ms), a short sleep
// between two tries.
inline constexpr int kFlockTries = 55;
inline constexpr long kFlockSleepNanoseconds = 1000000;

// A DOS emulator's protocol on this machine: flock(LOCK_EX) on the file's own
// description, tried without blocking `tries` times (about one PC tick unless a caller
// that must not wait asks for one try). Held is false when the rules or the file system
// want none; error is EWOULDBLOCK when another holder kept it all that time, EINTR when
// a hang-up or calls that kept being interrupted ended the tries.
struct EmulatorFlock {
  bool held = false;
  int error = 0;
};
EmulatorFlock TakeEmulatorFlock(LinuxFile& file, int tries = kFlockTries);
void DropEmulatorFlock(const LinuxFile& file, const EmulatorFlock& flock);

// The guard of one transfer: the parts of its range that it locked, and the emulator's
// flock, held for the whole life of those locks.
struct TransferGuard {
  std::vector<LockedRange> taken;
  EmulatorFlock flock;
};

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
int LinuxOpenFile(const char* path, HostAccess access, bool create, int& file);
int LinuxCloseFile(int file);
HostTransfer LinuxReadAt(int file, int64_t position, void* buffer, uint32_t length);
HostTransfer LinuxWriteAt(int file, int64_t position, const void* buffer, uint32_t length);
int LinuxFileSize(int file, int64_t& size);
int LinuxSameFile(int file, const char* path, bool& same);
bool LinuxFillZeros(int file, int64_t from, int64_t to, int64_t size);
int LinuxLockRange(int file, int64_t offset, int64_t length);
int LinuxUnlockRange(int file, int64_t offset, int64_t length);
int LinuxStat(const char* path, HostEntry& entry);
bool LinuxListFolder(const char* path, HostFolderVisit visit, void* context);

}  // namespace acctinfo
