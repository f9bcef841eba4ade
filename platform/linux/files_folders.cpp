// What a path is on this machine, and what a folder holds: the host's stat and folder
// listing, from which the DOS layer maps DOS names and answers find-first. A name that
// begins with a dot is the hidden file on Linux.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/linux/file_system_rules.h"
#include "platform/linux/files_internal.h"
#include "platform/linux/kept_folders.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

// A batch of 32 KiB, as glibc's own folder streams read, and at most 65536 of them.
constexpr size_t kListingBatchBytes = 32768;
constexpr int kMaxListingBatches = 65536;

// Each name of a batch of getdents64 records, in their order. 0, or EIO where a record
// does not fit in the batch or its name does not end inside it.
int VisitBatch(const char* batch, size_t size, HostFolderVisit visit, void* context,
               int& visited) {
  constexpr size_t kNameAt = offsetof(struct dirent64, d_name);
  for (size_t at = 0; at < size;) {
    if (size - at <= kNameAt) return EIO;
    unsigned short length = 0;
    std::memcpy(&length, batch + at + offsetof(struct dirent64, d_reclen), sizeof length);
    if (length <= kNameAt || length > size - at) return EIO;
    const char* name = batch + at + kNameAt;
    if (std::memchr(name, '\0', length - kNameAt) == nullptr) return EIO;
    visit(name, context);
    ++visited;
    at += length;
  }
  return 0;
}

bool IsHiddenName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* base = slash == nullptr ? path : slash + 1;
  return base[0] == '.' && std::strcmp(base, ".") != 0 && std::strcmp(base, "..") != 0;
}

// Whether the current folder lies on a file system whose walk of a name brings the
// name's attributes with it (WalkBringsAttributes): a look at the folder itself, by
// no name, which asks no server. False where it cannot be had.
bool WalksFromHereBringAttributes() {
  struct statx here {};
  if (Syscalls().statx(AT_FDCWD, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID,
                       &here) != 0 ||
      (here.stx_mask & STATX_MNT_ID) == 0) {
    return false;
  }
  return WalkBringsAttributes(makedev(here.stx_dev_major, here.stx_dev_minor), here.stx_mnt_id);
}

// What the name is: on a file system whose walk brings the name's attributes, as the
// walk has just brought them (AT_STATX_DONT_SYNC), where a stat would ask the server once
// more for the same answer; elsewhere, and wherever the name led to another file system
// whose walk does not, as a stat asks (the walk is made again then, which only a link
// from one file system to another costs).
int StatName(const char* walk, bool walkBringsAttributes, struct stat& status) {
  if (walkBringsAttributes) {
    struct statx seen {};
    const int error = CallRetryingInterrupts([&] {
      return Syscalls().statx(AT_FDCWD, walk, AT_STATX_DONT_SYNC,
                              STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MNT_ID,
                              &seen);
    });
    if (error != 0 && !StatxMissing(error)) return error;
    if (error == 0 && (seen.stx_mask & STATX_MNT_ID) != 0 &&
        WalkBringsAttributes(makedev(seen.stx_dev_major, seen.stx_dev_minor),
                             seen.stx_mnt_id)) {
      TakeStatx(seen, status);
      return 0;
    }
  }
  return CallRetryingInterrupts([&] { return Syscalls().stat(walk, &status); });
}

}  // namespace

int LinuxStat(const char* path, HostEntry& entry) {
  NoteFileCall();
  // stat, never open: looking at a FIFO must not wait for its writer.
  struct stat status {};
  const bool walkBringsAttributes = WalksFromHereBringAttributes();
  if (int error = CallThroughKeptFolder(path, [&](const char* walk) {
        return StatName(walk, walkBringsAttributes, status);
      })) {
    return error;
  }
  entry.kind = S_ISDIR(status.st_mode)   ? HostEntryKind::Folder
               : S_ISREG(status.st_mode) ? HostEntryKind::File
                                         : HostEntryKind::Other;
  entry.size = static_cast<int64_t>(status.st_size);
  entry.hidden = IsHiddenName(path);
  return 0;
}

// A folder's names, read straight from the folder opened O_DIRECTORY: opendir would
// first look at the folder's attributes, one more request to a file server for nothing
// the listing needs. getdents64 answers 0 only at the end and -1 only when it fails: a
// listing cut short by a failure is no listing, since a name that it never reached
// could be the one looked for. An interrupted call is made again, the count of
// interruptions in a row bounded as everywhere, and the batches are bounded too (far
// above any BBS folder), so that a folder that keeps growing under the listing cannot
// hold it for ever. A batch whose records do not fit in it is a failure as well.
//
// A listing through a kept folder that fails before it has named anything, as a removed
// folder's listing does, is made again by the walk (kept_folders.h); one that failed
// after names were given is not, since they would be given twice.
bool LinuxListFolder(const char* path, HostFolderVisit visit, void* context) {
  NoteFileCall();
  int visited = 0;
  const int error = CallThroughKeptFolder(path, [&](const char* walk) {
    int fd = -1;
    const int openError = CallRetryingInterrupts([&] {
      fd = Syscalls().open(walk, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
      return fd < 0 ? -1 : 0;
    });
    if (openError != 0) return openError;
    alignas(struct dirent64) char batch[kListingBatchBytes];
    int failure = 0;
    int interruptions = 0;
    for (int batches = 0;; ++batches) {
      if (batches == kMaxListingBatches) {
        failure = EIO;
        break;
      }
      const ssize_t got = Syscalls().getdents64(fd, batch, sizeof batch);
      if (got == 0) break;
      if (got < 0) {
        failure = FailedCallError();
        if (failure != EINTR || !RetryAfterInterrupt(interruptions)) break;
        failure = 0;
        continue;
      }
      interruptions = 0;
      failure = static_cast<size_t>(got) > sizeof batch
                    ? EIO
                    : VisitBatch(batch, static_cast<size_t>(got), visit, context, visited);
      if (failure != 0) break;
    }
    CloseQuietly(fd);
    // EIO for a failure that must not be made again: names were given already.
    return failure != 0 && visited > 0 ? EIO : failure;
  });
  return error == 0;
}

}  // namespace acctinfo
