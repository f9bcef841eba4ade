// What a path is on this machine, and what a folder holds: the host's stat and folder
// listing, from which the DOS layer maps DOS names and answers find-first. A name that
// begins with a dot is the hidden file on Linux.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/files_internal.h"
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
  if (Syscalls().stat(path, &status) != 0) return errno;
  entry.kind = S_ISDIR(status.st_mode)   ? HostEntryKind::Folder
               : S_ISREG(status.st_mode) ? HostEntryKind::File
                                         : HostEntryKind::Other;
  entry.size = static_cast<int64_t>(status.st_size);
  entry.hidden = IsHiddenName(path);
  return 0;
}

bool LinuxListFolder(const char* path, HostFolderVisit visit, void* context) {
  DIR* listing = Syscalls().opendir(path);
  if (listing == nullptr) return false;
  while (const struct dirent* entry = Syscalls().readdir(listing)) visit(entry->d_name, context);
  Syscalls().closedir(listing);
  return true;
}

}  // namespace acctinfo
