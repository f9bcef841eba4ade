// What a path is on this machine, and what a folder holds: the host's stat and folder
// listing, from which the DOS layer maps DOS names and answers find-first. A name that
// begins with a dot is the hidden file on Linux.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/files_internal.h"
#include "platform/linux/paths_from_here.h"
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
  std::string shorter;
  const char* walk = PathFromHere(path, shorter);
  struct stat status {};
  if (int error = CallRetryingInterrupts([&] { return Syscalls().stat(walk, &status); })) {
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
bool LinuxListFolder(const char* path, HostFolderVisit visit, void* context) {
  std::string shorter;
  const char* walk = PathFromHere(path, shorter);
  DIR* listing = nullptr;
  const int openError = CallRetryingInterrupts([&] {
    listing = Syscalls().opendir(walk);
    return listing == nullptr ? -1 : 0;
  });
  if (openError != 0) return false;
  bool complete = false;
  int interruptions = 0;
  for (;;) {
    errno = 0;
    const struct dirent* entry = Syscalls().readdir(listing);
    if (entry != nullptr) {
      visit(entry->d_name, context);
      interruptions = 0;
      continue;
    }
    if (errno == 0) {
      complete = true;
      break;
    }
    if (FailedCallError() != EINTR || !RetryAfterInterrupt(interruptions)) break;
  }
  Syscalls().closedir(listing);
  return complete;
}

}  // namespace acctinfo
