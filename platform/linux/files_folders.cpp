// What a path is on this machine, and what a folder holds: the host's stat and folder
// listing, from which the DOS layer maps DOS names and answers find-first. A name that
// begins with a dot is the hidden file on Linux.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/files_internal.h"
#include "platform/linux/kept_folders.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

bool IsHiddenName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* base = slash == nullptr ? path : slash + 1;
  return base[0] == '.' && std::strcmp(base, ".") != 0 && std::strcmp(base, "..") != 0;
}

}  // namespace

int LinuxStat(const char* path, HostEntry& entry) {
  // stat, never open: looking at a FIFO must not wait for its writer.
  struct stat status {};
  if (int error = CallThroughKeptFolder(path, [&](const char* walk) {
        return CallRetryingInterrupts([&] { return Syscalls().stat(walk, &status); });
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

// readdir answers null both at the end of the listing and when it fails, and only its
// failure sets errno: a listing cut short by a failure is no listing, since a name that
// it never reached could be the one looked for. An interrupted call is made again, the
// count of interruptions in a row bounded as everywhere.
//
// A listing through a kept folder that fails before it has named anything, as a removed
// folder's listing does, is made again by the walk (kept_folders.h); one that failed
// after names were given is not, since they would be given twice.
bool LinuxListFolder(const char* path, HostFolderVisit visit, void* context) {
  int visited = 0;
  const int error = CallThroughKeptFolder(path, [&](const char* walk) {
    DIR* listing = nullptr;
    const int openError = CallRetryingInterrupts([&] {
      listing = Syscalls().opendir(walk);
      return listing == nullptr ? -1 : 0;
    });
    if (openError != 0) return openError;
    int failure = 0;
    int interruptions = 0;
    for (;;) {
      errno = 0;
      const struct dirent* entry = Syscalls().readdir(listing);
      if (entry != nullptr) {
        visit(entry->d_name, context);
        ++visited;
        interruptions = 0;
        continue;
      }
      if (errno == 0) break;
      failure = FailedCallError();
      if (failure != EINTR || !RetryAfterInterrupt(interruptions)) break;
      failure = 0;
    }
    Syscalls().closedir(listing);
    // EIO for a failure that must not be made again: names were given already.
    return failure != 0 && visited > 0 ? EIO : failure;
  });
  return error == 0;
}

}  // namespace acctinfo
