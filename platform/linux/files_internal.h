// What the Linux file services share among their files: the table of DOS handles, each
// with its descriptor, the file-system rules decided at its open, the second descriptor
// that takes the short-lived locks of its transfers (where the rules want them), and the
// regions it holds locked; and the lock calls themselves.
//
// Error rule: lookups answer nullptr for a handle that is not open; lock calls answer the
// errno of the failed call (0 on success), for the caller to turn into its DOS code; the
// guard and the flock answer the DOS code of a refusal.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host.h"
#include "platform/linux/description_locks.h"
#include "platform/linux/file_system_rules.h"

namespace acctinfo {

struct LockedRegion {
  int64_t offset;
  int64_t length;  // never 0: a length of 0 would mean "to the end and beyond" to Linux
};

struct OpenHandle {
  bool inUse = false;
  int fd = -1;
  // The same file, a description of its own, for transfer locks; -1 where the rules
  // take no guard.
  int guardFd = -1;
  FileAccess access = FileAccess::ReadOnly;
  FileSystemRules rules{};
  // False once flock has said that this file system has none: no emulator can use it
  // there either, and it is not asked again.
  bool flockWorks = true;
  std::vector<LockedRegion> regions;  // locked through fd, as DOS function 5Ch asked
};

// DOS keeps handles 0 to 4 for its standard devices; a zeroed handle is thus never valid.
inline constexpr uint16_t kFirstFileHandle = 5;

OpenHandle* FindOpenHandle(uint16_t handle);
// The new handle, or 0 when the table is full.
uint16_t AddOpenHandle(int fd, int guardFd, FileAccess access, const FileSystemRules& rules);
void RemoveOpenHandle(uint16_t handle);

// The parts of [offset, offset + length) that none of the regions covers, in order.
std::vector<LockedRegion> UncoveredParts(const std::vector<LockedRegion>& regions,
                                         int64_t offset, int64_t length);

// How many non-blocking flock tries make about one PC tick (55 ms), a short sleep
// between two tries.
inline constexpr int kFlockTries = 55;
inline constexpr long kFlockSleepNanoseconds = 1000000;

// A DOS emulator's protocol on this machine: flock(LOCK_EX) on the handle's own
// description, tried without blocking `tries` times (about one PC tick unless a caller
// that must not wait asks for one try). Held is false when the rules or the file system
// want none; refused says that another holder kept it all that time.
struct EmulatorFlock {
  bool held = false;
  bool refused = false;
};
EmulatorFlock TakeEmulatorFlock(OpenHandle& handle, int tries = kFlockTries);
void DropEmulatorFlock(const OpenHandle& handle, const EmulatorFlock& flock);

// The guard of one transfer: the parts of its range that it locked, and the emulator's
// flock, held for the whole life of those locks.
struct TransferGuard {
  std::vector<LockedRegion> taken;
  EmulatorFlock flock;
};

// Guards a transfer against other processes' locks: takes a lock of the type on the parts
// of the range that the handle does not hold itself, under the emulator's flock where
// the rules want it. 0 when the transfer may go ahead, otherwise the DOS code of the
// refusal with nothing held. Where the rules take no guard, or the handle holds the
// whole range itself, nothing is taken and the answer is 0. flockTries is handed to
// TakeEmulatorFlock.
DosCode TakeTransferGuard(OpenHandle& handle, short type, int64_t offset, int64_t length,
                          TransferGuard& guard, int flockTries = kFlockTries);
void ReleaseTransferGuard(const OpenHandle& handle, TransferGuard& guard);

// True when another open file holds a lock over the range that conflicts with one of
// the type (F_OFD_GETLK on the handle's own description); false also when the probe
// itself fails.
bool RangeHasConflictingLock(const OpenHandle& handle, short type, int64_t offset,
                             int64_t length);

// The services, as FillLinuxFileServices installs them.
HostOpenResult LinuxOpenFile(const std::string& dosName, FileAccess access);
HostOpenResult LinuxCreateFile(const std::string& dosName);
HostTransferResult LinuxReadAt(uint16_t handle, int64_t position, void* buffer,
                               uint32_t length);
HostTransferResult LinuxWriteAt(uint16_t handle, int64_t position, const void* buffer,
                                uint32_t length);
HostSizeResult LinuxFileSize(uint16_t handle);
bool LinuxFillZeros(uint16_t handle, int64_t from, int64_t to, int64_t size);
DosCode LinuxCloseFile(uint16_t handle);
DosCode LinuxLockRegion(uint8_t operation, uint16_t handle, uint32_t offset,
                        uint32_t length);
HostFoundFile LinuxFindFirst(const std::string& dosName, uint8_t attributeMask);

}  // namespace acctinfo
