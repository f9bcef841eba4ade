// The Linux file services: opening and creating files by their paths, transfers at a
// position, the fill with zero bytes that lengthens a file at once, the size, whether a
// path leads to an open file or two open files are one, and the close, and
// FillLinuxFileServices, which puts them (with the range locks, the looks at paths and
// the folder listings of their own files) into the host record.
#include <fcntl.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/file_system_rules.h"
#include "platform/linux/files_internal.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/kept_folders.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

void CloseQuietly(int fd) {
  const int saved = errno;
  Syscalls().close(fd);
  errno = saved;
}

bool StatxMissing(int error) { return error == ENOSYS || error == EINVAL; }

void TakeStatx(const struct statx& seen, struct stat& status) {
  status = {};
  status.st_mode = seen.stx_mode;
  status.st_dev = makedev(seen.stx_dev_major, seen.stx_dev_minor);
  status.st_ino = seen.stx_ino;
  status.st_size = static_cast<off_t>(seen.stx_size);
}

namespace {

// A write that meets one of these has run out of room: the disk took what it could.
bool DiskIsFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

int FstatRetrying(int fd, struct stat& status) {
  return CallRetryingInterrupts([&] { return Syscalls().fstat(fd, &status); });
}

// What the open of fd has just learnt of its file: its kind, its identity and its size.
// The open has brought them from the file's server moments ago (FUSE's lookup of the
// name, NFS's revalidation at open, SMB's create reply), so they are taken as the kernel
// holds them (AT_STATX_DONT_SYNC), where an fstat would ask the server once more for the
// same answer. A file's kind and identity never change while it is open; its size is
// only what the open saw (sizeToldAtOpen), which only a size asked at the very next call
// takes, and every later size query asks the server (LinuxFileSize). The id of the
// file's mount comes with them, where the kernel gives it (0 otherwise), for the
// file-system rules.
int StatJustOpened(int fd, struct stat& status, uint64_t& mountId) {
  struct statx seen {};
  mountId = 0;
  const int error = CallRetryingInterrupts([&] {
    return Syscalls().statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC,
                            STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MNT_ID,
                            &seen);
  });
  if (StatxMissing(error)) return FstatRetrying(fd, status);
  if (error == 0) {
    TakeStatx(seen, status);
    if ((seen.stx_mask & STATX_MNT_ID) != 0) mountId = seen.stx_mnt_id;
  }
  return error;
}

// The descriptor is open on a regular file: anything else (FIFO, device, folder) is
// not a file to keep data in, and is refused.
int CheckRegularFile(int fd, struct stat& status, uint64_t& mountId) {
  if (int error = StatJustOpened(fd, status, mountId)) return error;
  if (S_ISREG(status.st_mode)) return 0;
  return S_ISDIR(status.st_mode) ? EISDIR : EACCES;
}

// A transfer that failed with the errno. Where the server refuses transfers into other
// clients' locked ranges, older kernels give EIO for such a refusal: it is the server's
// refusal (EACCES, as newer kernels give it) when a probe of the range shows a lock that
// conflicts, and a disk fault otherwise.
HostTransfer TransferError(const LinuxFile& file, int error, short type, int64_t position,
                           uint32_t length, uint32_t done) {
  if (error == EIO && file.serverRefusesTransfers &&
      RangeHasConflictingLock(file, type, position, length)) {
    error = EACCES;
  }
  return {error, done, false};
}

// A short transfer goes on from where it stopped: each one moves at least a byte, so the
// loop ends within `length` calls, or at the end of the file.
HostTransfer ReadAll(const LinuxFile& file, int64_t position, uint8_t* buffer,
                     uint32_t length) {
  uint32_t done = 0;
  int interruptions = 0;
  while (done < length) {
    const uint32_t asked = length - done;
    ssize_t n = Syscalls().pread(file.descriptor, buffer + done, asked, position + done);
    if (n < 0) {
      int error = FailedCallError();
      if (error == EINTR && RetryAfterInterrupt(interruptions)) continue;
      return TransferError(file, error, F_RDLCK, position, length, done);
    }
    if (n == 0) break;  // the end of the file
    done += static_cast<uint32_t>(n);
    // A file the door only reads (a message file) whose short read ends just where the
    // open saw its end is read whole: the read that would only find the end is not
    // asked of the server. Any other short read goes on, so that a shared file that a
    // node has lengthened since, read in pieces by its server, is read to its new end.
    if (file.access == FileAccess::ReadOnly && static_cast<uint32_t>(n) < asked &&
        position + done == file.sizeToldAtOpen) {
      break;
    }
  }
  return {0, done, false};
}

HostTransfer WriteAll(const LinuxFile& file, int64_t position, const uint8_t* buffer,
                      uint32_t length) {
  uint32_t done = 0;
  int interruptions = 0;
  while (done < length) {
    ssize_t n = Syscalls().pwrite(file.descriptor, buffer + done, length - done, position + done);
    if (n < 0) {
      int error = FailedCallError();
      if (error == EINTR && RetryAfterInterrupt(interruptions)) continue;
      // A full disk is a short write, not a device fault.
      if (DiskIsFull(error)) break;
      return TransferError(file, error, F_WRLCK, position, length, done);
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return {0, done, false};
}

// A write that the disk cut short (full, or over quota) must not leave part of a record
// past the old end of the file, where every other node would read it as a record: the
// file goes back to the size it had. Bytes overwritten inside the old size cannot be
// given back, but the door only ever writes whole records at the end. A file that
// another node has meanwhile lengthened past this write is left as it is. The cut is
// owed to the other nodes even on a hang-up, and never waits: it is tried its bounded
// number of times whatever is pending.
void CutBackShortWrite(int fd, off_t oldSize, int64_t reachedEnd) {
  if (reachedEnd <= oldSize) return;
  struct stat now {};
  if (CallRetryingInterrupts([&] { return Syscalls().fstat(fd, &now); },
                             OnHangup::KeepTrying) != 0 ||
      now.st_size != reachedEnd) {
    return;
  }
  int saved = errno;
  CallRetryingInterrupts([&] { return Syscalls().ftruncate(fd, oldSize); },
                         OnHangup::KeepTrying);
  errno = saved;
}

// Whether the file ends at `size`, by its size as fstat gives it and by its reads: no
// byte at `size`, and, where fstat tells less (a file system whose attributes
// under-report the file, while its reads reach the truth), a byte just before it. A read
// that fails shows nothing, and the answer is no.
bool EndsAt(const LinuxFile& file, off_t told, int64_t size) {
  if (told > size) return false;
  uint8_t byte = 0;
  if (told < size) {
    const HostTransfer before = ReadAll(file, size - 1, &byte, 1);
    if (before.error != 0 || before.count != 1) return false;
  }
  const HostTransfer at = ReadAll(file, size, &byte, 1);
  return at.error == 0 && at.count == 0;
}

// The zeros of a fill are written from this buffer, 64 KiB a write: 64 writes fill the
// node file of the largest node count. It is never written to, so it stays in .bss,
// whose untouched pages the kernel maps to its one shared zero page: reading it adds
// nothing to the resident set (a const array would lie in .rodata, file pages that count
// once they are read).
constexpr uint32_t kZeroPieceBytes = 65536;
uint8_t gZeroPiece[kZeroPieceBytes];

}  // namespace

// The path is opened again, and must still lead to the same file, since it could have
// been given to another one since the file's open and the guard must lock this file.
int OpenGuardDescription(LinuxFile& file) {
  const int flags = file.access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY;
  int error = 0;
  const int fd = OpenDescription(file.path.c_str(), flags, error);
  if (fd < 0) return error;
  struct stat status {};
  uint64_t mountId = 0;
  error = CheckRegularFile(fd, status, mountId);
  const bool sameFile = status.st_dev == file.device && status.st_ino == file.inode;
  if (error == 0 && !sameFile) error = ESTALE;
  if (error != 0) {
    CloseQuietly(fd);
    return error;
  }
  file.guardDescriptor = fd;
  return 0;
}

// No descriptor survives an exec, the BBS's terminal never becomes ours, and a FIFO or a
// device put where a data file should be cannot hold up the node in the open. O_NONBLOCK
// stays set afterwards: regular files, the only ones kept open, ignore it.
int OpenDescription(const char* path, int flags, int& error) {
  int fd = -1;
  error = CallThroughKeptFolder(path, [&](const char* walk) {
    return CallRetryingInterrupts([&] {
      fd = Syscalls().open(walk, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
      return fd < 0 ? -1 : 0;
    });
  });
  return error == 0 ? fd : -1;
}

// Opens the file, checks it, and takes the file-system rules of its device. The guard
// description waits until a guard needs it (TakeTransferGuard).
//
// With a hang-up pending the opens, transfers and fills answer EINTR at once, without a
// call: the program is ending, and a run of transfers (a node file lengthened record by
// record, say) must not hold it up. Closes still close.
int LinuxOpenFile(const char* path, FileAccess access, bool create, HostFile& opened) {
  const uint64_t call = NoteFileCall();
  if (HangupPending()) return EINTR;
  const int flags = create ? O_RDWR | O_CREAT | O_TRUNC
                           : (access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY);
  if (create) access = FileAccess::ReadWrite;
  int error = 0;
  const int fd = OpenDescription(path, flags, error);
  if (fd < 0) return error;
  struct stat status {};
  uint64_t mountId = 0;
  error = CheckRegularFile(fd, status, mountId);
  FileSystemRules rules{};
  // A file whose file system cannot be told is not opened: shared by the wrong rules it
  // could keep no node out, or shut every other one out.
  if (error == 0) error = RulesOfDevice(fd, status.st_dev, mountId, rules);
  // With every record taken the host has as many files open as it can keep, as a full
  // table of descriptors refuses one more.
  LinuxFile* record = error == 0 ? NewLinuxFile(fd) : nullptr;
  if (error == 0 && record == nullptr) error = EMFILE;
  if (error != 0) {
    CloseQuietly(fd);
    return error;
  }
  LinuxFile& file = *record;
  file.access = access;
  file.transferGuard = rules.transferGuard;
  file.path = path;
  file.emulatorFlock = rules.emulatorFlock;
  file.serverRefusesTransfers = rules.serverRefusesTransfers;
  file.device = status.st_dev;
  file.inode = status.st_ino;
  file.sizeToldAtOpen = status.st_size;
  file.openBringsSize = rules.openBringsSize;
  file.openedAtCall = call;
  opened = HostFile{};
  opened.descriptor = fd;
  opened.access = access;
  return 0;
}

HostTransfer LinuxReadAt(HostFile& opened, int64_t position, void* buffer, uint32_t length) {
  NoteFileCall();
  LinuxFile* record = FindLinuxFile(opened.descriptor);
  if (record == nullptr) return {EBADF, 0, false};
  LinuxFile& file = *record;
  if (length == 0 || position < 0) return {0, 0, false};
  if (HangupPending()) return {EINTR, 0, false};
  // Where the rules take both: flock, guard, transfer, guard off, flock off.
  TransferGuard guard;
  if (int error = TakeTransferGuard(file, F_RDLCK, position, length, guard); error != 0) {
    return {error, 0, true};
  }
  HostTransfer result = ReadAll(file, position, static_cast<uint8_t*>(buffer), length);
  ReleaseTransferGuard(file, guard);
  return result;
}

HostTransfer LinuxWriteAt(HostFile& opened, int64_t position, const void* buffer,
                          uint32_t length) {
  NoteFileCall();
  LinuxFile* record = FindLinuxFile(opened.descriptor);
  if (record == nullptr || record->access != FileAccess::ReadWrite) return {EBADF, 0, false};
  LinuxFile& file = *record;
  if (length == 0 || position < 0) return {0, 0, false};
  if (HangupPending()) return {EINTR, 0, false};
  TransferGuard guard;
  if (int error = TakeTransferGuard(file, F_WRLCK, position, length, guard); error != 0) {
    return {error, 0, true};
  }
  struct stat before {};
  const bool sizeKnown = FstatRetrying(file.descriptor, before) == 0;
  HostTransfer result = WriteAll(file, position, static_cast<const uint8_t*>(buffer), length);
  if (result.error == 0 && result.count < length && sizeKnown) {
    CutBackShortWrite(file.descriptor, before.st_size, position + result.count);
  }
  ReleaseTransferGuard(file, guard);
  return result;
}

bool LinuxFillZeros(HostFile& opened, int64_t from, int64_t to, int64_t size) {
  NoteFileCall();
  LinuxFile* record = FindLinuxFile(opened.descriptor);
  if (record == nullptr || record->access != FileAccess::ReadWrite) return false;
  LinuxFile& file = *record;
  if (from < 0 || to <= from) return from >= 0 && to == from;
  if (HangupPending()) return false;
  // One guard over the whole range, under one flock where the rules want it, and a
  // single try at that flock: a fill never waits. When an emulator holds the flock, the
  // ordinary writes that follow try for it as long as they always do.
  TransferGuard guard;
  if (TakeTransferGuard(file, F_WRLCK, from, to - from, guard, 1) != 0) return false;
  // The size is taken again under the guard, and held to the reads (EndsAt). No node
  // that locks can write inside the range now; one that wrote there before the guard
  // has made the file longer than the caller saw it, and its bytes must stay. On NFS
  // taking the lock has made the client revalidate its cached attributes, so this is
  // the server's size, not an old one.
  struct stat now {};
  bool filled = FstatRetrying(file.descriptor, now) == 0 && EndsAt(file, now.st_size, size);
  // Real writes of zeros, not ftruncate or fallocate: ftruncate leaves a hole, whose
  // blocks a later write of a record may find no room for on a full disk, and fallocate
  // keeps the bytes of a partial last record, which must become zeros, and is missing
  // on NFS and SMB mounts.
  int64_t reached = from;
  while (filled && reached < to) {
    const uint32_t piece = static_cast<uint32_t>(std::min<int64_t>(to - reached, kZeroPieceBytes));
    const HostTransfer written = WriteAll(file, reached, gZeroPiece, piece);
    reached += written.count;
    filled = written.error == 0 && written.count == piece;
  }
  // Whatever failed, what was written past the old size goes, so that the ordinary
  // writes start again from the file as it was and no part of a record stays behind.
  if (!filled) CutBackShortWrite(file.descriptor, static_cast<off_t>(size), reached);
  ReleaseTransferGuard(file, guard);
  return filled;
}

// The size asked at the very call after the file's open, nothing else asked or done on
// any file in between (NODES.SL2's size for its lengthening), is the size the open has
// just brought, where the rules say the open brings it: the door has shown no program
// anything since, so no peer can tell a change it made meanwhile from one made just
// after this answer. Every other size query asks the server: a node may have lengthened
// the file since.
int LinuxFileSize(HostFile& opened, int64_t& size) {
  const uint64_t call = NoteFileCall();
  const LinuxFile* record = FindLinuxFile(opened.descriptor);
  if (record == nullptr) return EBADF;
  if (record->openBringsSize && record->openedAtCall + 1 == call) {
    size = record->sizeToldAtOpen;
    return 0;
  }
  struct stat status {};
  if (int error = FstatRetrying(record->descriptor, status)) return error;
  size = static_cast<int64_t>(status.st_size);
  return 0;
}

int LinuxSameFile(const HostFile& opened, const char* path, bool& same) {
  NoteFileCall();
  const LinuxFile* record = FindLinuxFile(opened.descriptor);
  if (record == nullptr) return EBADF;
  const LinuxFile& file = *record;
  // The look follows the path as an open would, and must ask the server which file the
  // name leads to now: another program may have put a new file under it since. The walk
  // of the name asks that (a lookup of every part that is not cached), and the identity
  // of the file it finds is then the kernel's own: no attributes need be fetched
  // (AT_STATX_DONT_SYNC). The open file's identity is the one its open saw, which no
  // program can change while the descriptor is open.
  struct stat named {};
  const int error = CallThroughKeptFolder(path, [&](const char* walk) {
    struct statx seen {};
    const int looked = CallRetryingInterrupts([&] {
      return Syscalls().statx(AT_FDCWD, walk, AT_STATX_DONT_SYNC, STATX_INO, &seen);
    });
    if (StatxMissing(looked)) {
      return CallRetryingInterrupts([&] { return Syscalls().stat(walk, &named); });
    }
    if (looked == 0) TakeStatx(seen, named);
    return looked;
  });
  if (error != 0) return error;
  same = named.st_dev == file.device && named.st_ino == file.inode;
  return 0;
}

// An open descriptor keeps its file's identity for its whole life: what each open saw is
// what the file is now. Nothing is asked, so it counts as no file call.
int LinuxSameOpenFile(const HostFile& opened, const HostFile& other, bool& same) {
  const LinuxFile* file = FindLinuxFile(opened.descriptor);
  const LinuxFile* otherFile = FindLinuxFile(other.descriptor);
  if (file == nullptr || otherFile == nullptr) return EBADF;
  same = file->device == otherFile->device && file->inode == otherFile->inode;
  return 0;
}

int LinuxCloseFile(HostFile& opened) {
  NoteFileCall();
  LinuxFile* record = FindLinuxFile(opened.descriptor);
  if (record == nullptr) return EBADF;
  LinuxFile& file = *record;
  // Closing the descriptions releases every lock they hold, the file's ranges too.
  // Linux closes a descriptor even when close reports EINTR, so that is no failure.
  int result = 0;
  for (int fd : {file.descriptor, file.guardDescriptor}) {
    if (fd < 0) continue;  // no guard description until a guard needed one
    if (Syscalls().close(fd) != 0) {
      int error = FailedCallError();
      if (error != EINTR && result == 0) result = error;
    }
  }
  FreeLinuxFile(file);
  opened = HostFile{};
  // The folders kept for the files' calls go with the last of the files.
  if (!AnyLinuxFileOpen()) CloseKeptFolders();
  return result;
}

void FillLinuxFileServices(HostServices& services) {
  services.openFile = LinuxOpenFile;
  services.closeFile = LinuxCloseFile;
  services.readAt = LinuxReadAt;
  services.writeAt = LinuxWriteAt;
  services.fileSize = LinuxFileSize;
  services.fillZeros = LinuxFillZeros;
  services.lockRange = LinuxLockRange;
  services.unlockRange = LinuxUnlockRange;
  services.sameFile = LinuxSameFile;
  services.sameOpenFile = LinuxSameOpenFile;
  services.stat = LinuxStat;
  services.listFolder = LinuxListFolder;
}

}  // namespace acctinfo
