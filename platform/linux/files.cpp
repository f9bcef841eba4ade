// The Linux file services: opening and creating files by their DOS names, transfers at a
// position, the fill with zero bytes that lengthens a file at once, the size and the
// close, and FillLinuxFileServices, which puts them (with the region locks and the
// directory search of their own files) into the host record.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/dos_paths.h"
#include "platform/dos/dos_codes.h"
#include "platform/linux/files_internal.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

// No descriptor survives an exec, the BBS's terminal never becomes ours, and a FIFO or a
// device put where a data file should be cannot hold up the node in the open. O_NONBLOCK
// stays set afterwards: regular files, the only ones kept open, ignore it.
constexpr int kCommonOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int OpenRetrying(const std::string& path, int flags, int& error) {
  for (;;) {
    int fd = Syscalls().open(path.c_str(), flags, 0666);
    if (fd >= 0) return fd;
    error = errno;
    if (error != EINTR) return -1;
  }
}

void CloseQuietly(int fd) {
  int saved = errno;
  Syscalls().close(fd);
  errno = saved;
}

// The descriptor is open on a regular file: anything else (FIFO, device, directory) is
// refused as DOS refuses to open what is not a file.
DosCode CheckRegularFile(int fd, struct stat& status) {
  if (Syscalls().fstat(fd, &status) != 0) return DosCodeForErrno(errno, ErrnoContext::Open);
  return S_ISREG(status.st_mode) ? 0 : kAccessDenied;
}

// The guard's description of the handle's file: the name is opened again, and must
// still lead to the same file, since between the two opens it could have been given to
// another one and the guard must lock the handle's own file. Answers 0 with guardFd
// set, or the DOS code of the failure with nothing left open.
DosCode OpenGuardDescription(const std::string& path, FileAccess access,
                             const struct stat& status, int& guardFd) {
  int flags = (access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY) | kCommonOpenFlags;
  int error = 0;
  guardFd = OpenRetrying(path, flags, error);
  if (guardFd < 0) return DosCodeForErrno(error, ErrnoContext::Open);
  struct stat guardStatus {};
  DosCode code = CheckRegularFile(guardFd, guardStatus);
  bool sameFile = guardStatus.st_dev == status.st_dev && guardStatus.st_ino == status.st_ino;
  if (code == 0 && !sameFile) code = kAccessDenied;
  if (code != 0) {
    CloseQuietly(guardFd);
    guardFd = -1;
  }
  return code;
}

// Opens the file, checks it, decides its file-system rules, opens its guard description
// where the rules take a guard, and hands out the handle. `flags` holds the access and
// creation flags of the handle's own open.
HostOpenResult OpenHandleOn(const std::string& dosName, int flags, FileAccess access) {
  HostPath mapped = MapDosName(dosName);
  if (mapped.code != 0) return {mapped.code, 0};
  int error = 0;
  int fd = OpenRetrying(mapped.path, flags | kCommonOpenFlags, error);
  if (fd < 0) return {DosCodeForErrno(error, ErrnoContext::Open), 0};
  struct stat status {};
  DosCode code = CheckRegularFile(fd, status);
  FileSystemRules rules{};
  int guardFd = -1;
  if (code == 0) {
    rules = DecideFileSystemRules(fd, status.st_dev);
    if (rules.transferGuard) code = OpenGuardDescription(mapped.path, access, status, guardFd);
  }
  uint16_t handle = code == 0 ? AddOpenHandle(fd, guardFd, access, rules) : 0;
  if (code == 0 && handle == 0) code = kTooManyOpenFiles;
  if (code != 0) {
    if (guardFd >= 0) CloseQuietly(guardFd);
    CloseQuietly(fd);
    return {code, 0};
  }
  return {0, handle};
}

// The DOS code of a transfer that failed with the errno. Where the server refuses
// transfers into other clients' locked ranges, older kernels give EIO for such a
// refusal: it is a sharing conflict when a probe of the range shows a lock that
// conflicts, and a disk fault otherwise.
DosCode TransferErrorCode(const OpenHandle& handle, int error, ErrnoContext context,
                          int64_t position, uint32_t length) {
  if (error == EIO && handle.rules.serverRefusesTransfers) {
    short type = context == ErrnoContext::Read ? F_RDLCK : F_WRLCK;
    if (RangeHasConflictingLock(handle, type, position, length)) return kAccessDenied;
  }
  return DosCodeForErrno(error, context);
}

HostTransferResult ReadAll(const OpenHandle& handle, int64_t position, uint8_t* buffer,
                           uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    ssize_t n = Syscalls().pread(handle.fd, buffer + done, length - done, position + done);
    if (n < 0) {
      int error = errno;
      if (error == EINTR) continue;
      return {TransferErrorCode(handle, error, ErrnoContext::Read, position, length), done};
    }
    if (n == 0) break;  // the end of the file
    done += static_cast<uint32_t>(n);
  }
  return {0, done};
}

HostTransferResult WriteAll(const OpenHandle& handle, int64_t position, const uint8_t* buffer,
                            uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    ssize_t n = Syscalls().pwrite(handle.fd, buffer + done, length - done, position + done);
    if (n < 0) {
      int error = errno;
      if (error == EINTR) continue;
      // A full disk is the runtime's short write, not a device fault.
      if (ErrnoMeansDiskFull(error)) break;
      return {TransferErrorCode(handle, error, ErrnoContext::Write, position, length), done};
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return {0, done};
}

// A write that the disk cut short (full, or over quota) must not leave part of a record
// past the old end of the file, where every other node would read it as a record: the
// file goes back to the size it had. Bytes overwritten inside the old size cannot be
// given back, but the door only ever writes whole records at the end. A file that
// another node has meanwhile lengthened past this write is left as it is.
void CutBackShortWrite(int fd, off_t oldSize, int64_t reachedEnd) {
  if (reachedEnd <= oldSize) return;
  struct stat now {};
  if (Syscalls().fstat(fd, &now) != 0 || now.st_size != reachedEnd) return;
  int saved = errno;
  while (Syscalls().ftruncate(fd, oldSize) != 0 && errno == EINTR) {
  }
  errno = saved;
}

// The zeros of a fill are written from this buffer, 64 KiB a write: 64 writes fill the
// node file of the largest node count. It is never written to, so it stays in .bss,
// whose untouched pages the kernel maps to its one shared zero page: reading it adds
// nothing to the resident set (a const array would lie in .rodata, file pages that count
// once they are read).
constexpr uint32_t kZeroPieceBytes = 65536;
uint8_t gZeroPiece[kZeroPieceBytes];

}  // namespace

HostOpenResult LinuxOpenFile(const std::string& dosName, FileAccess access) {
  // DOS mode 0x42 is read/write, deny none; Linux has no share modes, so deny-none is
  // simply how every open already behaves.
  int flags = access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY;
  return OpenHandleOn(dosName, flags, access);
}

HostOpenResult LinuxCreateFile(const std::string& dosName) {
  return OpenHandleOn(dosName, O_RDWR | O_CREAT | O_TRUNC, FileAccess::ReadWrite);
}

HostTransferResult LinuxReadAt(uint16_t handle, int64_t position, void* buffer,
                               uint32_t length) {
  OpenHandle* entry = FindOpenHandle(handle);
  if (entry == nullptr) return {kInvalidHandle, 0};
  if (length == 0 || position < 0) return {0, 0};
  // Where the rules take both: flock, guard, transfer, guard off, flock off.
  TransferGuard guard;
  DosCode code = TakeTransferGuard(*entry, F_RDLCK, position, length, guard);
  if (code != 0) return {code, 0};
  HostTransferResult result = ReadAll(*entry, position, static_cast<uint8_t*>(buffer), length);
  ReleaseTransferGuard(*entry, guard);
  return result;
}

HostTransferResult LinuxWriteAt(uint16_t handle, int64_t position, const void* buffer,
                                uint32_t length) {
  OpenHandle* entry = FindOpenHandle(handle);
  if (entry == nullptr) return {kInvalidHandle, 0};
  if (length == 0 || position < 0) return {0, 0};
  if (entry->access != FileAccess::ReadWrite) return {kAccessDenied, 0};
  TransferGuard guard;
  DosCode code = TakeTransferGuard(*entry, F_WRLCK, position, length, guard);
  if (code != 0) return {code, 0};
  struct stat before {};
  const bool sizeKnown = Syscalls().fstat(entry->fd, &before) == 0;
  HostTransferResult result =
      WriteAll(*entry, position, static_cast<const uint8_t*>(buffer), length);
  if (result.code == 0 && result.count < length && sizeKnown) {
    CutBackShortWrite(entry->fd, before.st_size, position + result.count);
  }
  ReleaseTransferGuard(*entry, guard);
  return result;
}

bool LinuxFillZeros(uint16_t handle, int64_t from, int64_t to, int64_t size) {
  OpenHandle* entry = FindOpenHandle(handle);
  if (entry == nullptr || entry->access != FileAccess::ReadWrite) return false;
  if (from < 0 || to <= from) return from >= 0 && to == from;
  // One guard over the whole range, under one flock where the rules want it, and a
  // single try at that flock: a fill never waits. When an emulator holds the flock, the
  // ordinary writes that follow try for it as long as they always do.
  TransferGuard guard;
  if (TakeTransferGuard(*entry, F_WRLCK, from, to - from, guard, 1) != 0) return false;
  // The size is taken again under the guard. No node that locks can write inside the
  // range now; one that wrote there before the guard has made the file longer than the
  // caller saw it, and its bytes must stay. On NFS taking the lock has made the client
  // revalidate its cached attributes, so this is the server's size, not an old one.
  struct stat now {};
  bool filled = Syscalls().fstat(entry->fd, &now) == 0 && now.st_size == size;
  // Real writes of zeros, not ftruncate or fallocate: ftruncate leaves a hole, whose
  // blocks a later write of a record may find no room for on a full disk, and fallocate
  // keeps the bytes of a partial last record, which must become zeros, and is missing
  // on NFS and SMB mounts.
  int64_t reached = from;
  while (filled && reached < to) {
    const uint32_t piece = static_cast<uint32_t>(std::min<int64_t>(to - reached, kZeroPieceBytes));
    const HostTransferResult written = WriteAll(*entry, reached, gZeroPiece, piece);
    reached += written.count;
    filled = written.code == 0 && written.count == piece;
  }
  // Whatever failed, what was written past the old size goes, so that the ordinary
  // writes start again from the file as it was and no part of a record stays behind.
  if (!filled) CutBackShortWrite(entry->fd, static_cast<off_t>(size), reached);
  ReleaseTransferGuard(*entry, guard);
  return filled;
}

HostSizeResult LinuxFileSize(uint16_t handle) {
  OpenHandle* entry = FindOpenHandle(handle);
  if (entry == nullptr) return {kInvalidHandle, 0};
  struct stat status {};
  if (Syscalls().fstat(entry->fd, &status) != 0) {
    return {DosCodeForErrno(errno, ErrnoContext::Read), 0};
  }
  return {0, static_cast<int64_t>(status.st_size)};
}

DosCode LinuxCloseFile(uint16_t handle) {
  OpenHandle* entry = FindOpenHandle(handle);
  if (entry == nullptr) return kInvalidHandle;
  // Closing the descriptions releases every lock they hold, the handle's regions too.
  // Linux closes a descriptor even when close reports EINTR, so that is no failure.
  DosCode code = 0;
  for (int fd : {entry->fd, entry->guardFd}) {
    if (fd < 0) continue;  // no guard description where the rules take no guard
    if (Syscalls().close(fd) != 0) {
      int error = errno;
      if (error != EINTR && code == 0) code = DosCodeForErrno(error, ErrnoContext::Write);
    }
  }
  RemoveOpenHandle(handle);
  return code;
}

void FillLinuxFileServices(HostServices& services) {
  services.openFile = LinuxOpenFile;
  services.createFile = LinuxCreateFile;
  services.readAt = LinuxReadAt;
  services.writeAt = LinuxWriteAt;
  services.fileSize = LinuxFileSize;
  services.fillZeros = LinuxFillZeros;
  services.closeFile = LinuxCloseFile;
  services.lockRegion = LinuxLockRegion;
  services.findFirst = LinuxFindFirst;
}

}  // namespace acctinfo
