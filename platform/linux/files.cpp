// The Linux file services: opening and creating files by their DOS names, transfers at a
// position, the size and the close, and FillLinuxFileServices, which puts them (with the
// region locks and the directory search of their own files) into the host record.
#include <fcntl.h>

#include <cerrno>

#include "platform/linux/dos_paths.h"
#include "platform/linux/errno_codes.h"
#include "platform/linux/files_internal.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

constexpr DosCode kTooManyOpenFiles = 4;
constexpr DosCode kAccessDenied = 5;
constexpr DosCode kInvalidHandle = 6;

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

// Opens the file, checks it, opens its guard description on the same file, and hands
// out the handle. `flags` holds the access and creation flags of the handle's own open.
HostOpenResult OpenHandleOn(const std::string& dosName, int flags, FileAccess access) {
  HostPath mapped = MapDosName(dosName);
  if (mapped.code != 0) return {mapped.code, 0};
  int error = 0;
  int fd = OpenRetrying(mapped.path, flags | kCommonOpenFlags, error);
  if (fd < 0) return {DosCodeForErrno(error, ErrnoContext::Open), 0};
  struct stat status {};
  DosCode code = CheckRegularFile(fd, status);
  if (code != 0) {
    CloseQuietly(fd);
    return {code, 0};
  }
  int guardFlags = (access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY) | kCommonOpenFlags;
  int guardFd = OpenRetrying(mapped.path, guardFlags, error);
  if (guardFd < 0) {
    CloseQuietly(fd);
    return {DosCodeForErrno(error, ErrnoContext::Open), 0};
  }
  // Between the two opens the name could have been given to another file; the guard
  // must lock the handle's own file.
  struct stat guardStatus {};
  code = CheckRegularFile(guardFd, guardStatus);
  bool sameFile = guardStatus.st_dev == status.st_dev && guardStatus.st_ino == status.st_ino;
  if (code == 0 && !sameFile) code = kAccessDenied;
  uint16_t handle = code == 0 ? AddOpenHandle(fd, guardFd, access) : 0;
  if (code == 0 && handle == 0) code = kTooManyOpenFiles;
  if (code != 0) {
    CloseQuietly(guardFd);
    CloseQuietly(fd);
    return {code, 0};
  }
  return {0, handle};
}

HostTransferResult ReadAll(int fd, int64_t position, uint8_t* buffer, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    ssize_t n = Syscalls().pread(fd, buffer + done, length - done, position + done);
    if (n < 0) {
      int error = errno;
      if (error == EINTR) continue;
      return {DosCodeForErrno(error, ErrnoContext::Read), done};
    }
    if (n == 0) break;  // the end of the file
    done += static_cast<uint32_t>(n);
  }
  return {0, done};
}

HostTransferResult WriteAll(int fd, int64_t position, const uint8_t* buffer,
                            uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    ssize_t n = Syscalls().pwrite(fd, buffer + done, length - done, position + done);
    if (n < 0) {
      int error = errno;
      if (error == EINTR) continue;
      // A full disk is the runtime's short write, not a device fault.
      if (ErrnoMeansDiskFull(error)) break;
      return {DosCodeForErrno(error, ErrnoContext::Write), done};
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
  std::vector<LockedRegion> guard;
  DosCode code = TakeTransferGuard(*entry, F_RDLCK, position, length, guard);
  if (code != 0) return {code, 0};
  HostTransferResult result =
      ReadAll(entry->fd, position, static_cast<uint8_t*>(buffer), length);
  ReleaseTransferGuard(*entry, guard);
  return result;
}

HostTransferResult LinuxWriteAt(uint16_t handle, int64_t position, const void* buffer,
                                uint32_t length) {
  OpenHandle* entry = FindOpenHandle(handle);
  if (entry == nullptr) return {kInvalidHandle, 0};
  if (length == 0 || position < 0) return {0, 0};
  if (entry->access != FileAccess::ReadWrite) return {kAccessDenied, 0};
  std::vector<LockedRegion> guard;
  DosCode code = TakeTransferGuard(*entry, F_WRLCK, position, length, guard);
  if (code != 0) return {code, 0};
  struct stat before {};
  const bool sizeKnown = Syscalls().fstat(entry->fd, &before) == 0;
  HostTransferResult result =
      WriteAll(entry->fd, position, static_cast<const uint8_t*>(buffer), length);
  if (result.code == 0 && result.count < length && sizeKnown) {
    CutBackShortWrite(entry->fd, before.st_size, position + result.count);
  }
  ReleaseTransferGuard(*entry, guard);
  return result;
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
  services.closeFile = LinuxCloseFile;
  services.lockRegion = LinuxLockRegion;
  services.findFirst = LinuxFindFirst;
}

}  // namespace acctinfo
