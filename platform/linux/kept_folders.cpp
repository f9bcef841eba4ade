// The folders kept open for the file calls; see kept_folders.h.
#include "platform/linux/kept_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/file_system_rules.h"
#include "platform/linux/files_internal.h"
#include "platform/linux/paths_from_here.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

// The BBS's folder, its data folder and its message folder, with one to spare.
constexpr int kKeptFolders = 4;

struct KeptFolder {
  std::string path;  // absolute, its parts joined by single slashes
  int fd = -1;       // -1: the slot is free, or holds a folder that is walked
  // A folder on a file system of this machine, where a walk asks no server: it is
  // walked, and not looked at again for keeping.
  bool walked = false;
};

KeptFolder gKept[kKeptFolders];
int gNextToReuse = 0;
// /proc/self/fd does not lead to the folders (no /proc in this namespace): none is kept.
bool gNoProcFd = false;

// The path with its parts joined by single slashes and no slash at the end.
std::string Joined(const char* path) {
  std::string joined;
  for (const char* at = path; *at != '\0';) {
    while (*at == '/') ++at;
    const char* end = at;
    while (*end != '\0' && *end != '/') ++end;
    if (end > at) joined.append("/").append(at, static_cast<size_t>(end - at));
    at = end;
  }
  return joined.empty() ? std::string("/") : joined;
}

// The walk to the folder that holds what `walk` leads to: the walk without its last
// part, or one more ".." where it ends in one.
std::string FolderOfWalk(std::string walk) {
  while (walk.size() > 1 && walk.back() == '/') walk.pop_back();
  const size_t slash = walk.rfind('/');
  const std::string last = slash == std::string::npos ? walk : walk.substr(slash + 1);
  if (last == ".." || last == ".") return walk + "/..";
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : walk.substr(0, slash);
}

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

KeptFolder* FindKept(const std::string& folder) {
  for (KeptFolder& kept : gKept) {
    if (kept.fd >= 0 && kept.path == folder) return &kept;
  }
  return nullptr;
}

bool KnownWalked(const std::string& folder) {
  for (const KeptFolder& kept : gKept) {
    if (kept.walked && kept.path == folder) return true;
  }
  return false;
}

void Close(KeptFolder& kept) {
  if (kept.fd >= 0) CloseQuietly(kept.fd);
  kept.fd = -1;
  kept.walked = false;
  kept.path.clear();
}

// The device of the folder open on fd, as the kernel holds it (no request); 0 when it
// cannot be had.
dev_t DeviceOf(int fd) {
  struct statx seen {};
  if (Syscalls().statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &seen) != 0) {
    return 0;
  }
  return makedev(seen.stx_dev_major, seen.stx_dev_minor);
}

KeptFolder& NextSlot() {
  KeptFolder& slot = gKept[gNextToReuse];
  gNextToReuse = (gNextToReuse + 1) % kKeptFolders;
  Close(slot);
  return slot;
}

// Keeps the folder where it shares a folder with the current folder: an O_PATH open
// of its walk from there, which asks the server what that walk always asked. nullptr
// where it is not kept (its open failed: the call's own walk then meets the same).
KeptFolder* Keep(const std::string& folder, const std::string& walk) {
  if (gNoProcFd || KnownWalked(folder)) return nullptr;
  int fd = -1;
  CallRetryingInterrupts([&] {
    fd = Syscalls().open(walk.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    return fd < 0 ? -1 : 0;
  });
  if (fd < 0) return nullptr;
  const dev_t device = DeviceOf(fd);
  // Until the open of a file there has decided the rules of the folder's file system,
  // nothing tells whether its walks ask a server: the folder is walked this time and
  // looked at again for keeping at a later call. The door's first open, CONFIG.SL2 in
  // the node folder, decides them for the BBS's own file system, so that its data and
  // message folders are kept from their first file on.
  const FileSystemRules* rules = device != 0 ? DecidedRulesOfDevice(device) : nullptr;
  if (device != 0 && rules == nullptr) {
    CloseQuietly(fd);
    return nullptr;
  }
  // On a disk of this machine a walk costs nothing, and a name through /proc/self/fd
  // costs more than the walk: the folder is walked.
  if (rules != nullptr && !rules->walksAskAServer) {
    CloseQuietly(fd);
    KeptFolder& slot = NextSlot();
    slot.path = folder;
    slot.walked = true;
    return nullptr;
  }
  // The magic link itself, a look of this machine's procfs alone.
  struct stat link {};
  if (Syscalls().lstat(ProcFdPath(fd).c_str(), &link) != 0) {
    // An interrupted look says nothing of /proc: the folder is walked this time only.
    if (errno != EINTR) gNoProcFd = true;
    CloseQuietly(fd);
    return nullptr;
  }
  KeptFolder& slot = NextSlot();
  slot.path = folder;
  slot.fd = fd;
  return &slot;
}

}  // namespace

bool IsMissingNameError(int error) {
  return error == ENOENT || error == ENOTDIR || error == ESTALE;
}

KeptWalk WalkOfPath(const char* path, std::string& scratch) {
  if (path[0] != '/') return {path};
  // Where no file opened so far lies on a file system whose walks ask a server (the
  // door's first open, CONFIG.SL2 in the node folder, tells for the BBS's own), a walk
  // costs nothing worth saving: the path is walked as it stands, wherever the current
  // folder lies.
  if (!SomeDecidedDeviceAsksAServer()) return {path};
  const std::string whole = Joined(path);
  if (const KeptFolder* kept = FindKept(whole)) {
    scratch = ProcFdPath(kept->fd);
    return {scratch.c_str(), true, false};
  }
  const size_t slash = whole.rfind('/');
  const std::string folder = slash == 0 ? std::string("/") : whole.substr(0, slash);
  const std::string name = whole.substr(slash + 1);
  bool keptNow = false;
  const KeptFolder* kept = FindKept(folder);
  if (kept == nullptr) {
    std::string shorter;
    const char* fromHere = PathFromHere(path, shorter);
    if (fromHere == path) return {path};  // nothing shared with the current folder
    kept = name.empty() ? nullptr : Keep(folder, FolderOfWalk(fromHere));
    keptNow = true;
    if (kept == nullptr) {
      scratch = fromHere;
      return {scratch.c_str()};
    }
  }
  scratch = ProcFdPath(kept->fd) + "/" + name;
  // A trailing slash asks for a folder, and still does.
  const size_t length = std::strlen(path);
  if (path[length - 1] == '/') scratch.push_back('/');
  return {scratch.c_str(), true, keptNow};
}

void DropKeptFolderOf(const char* path) {
  const std::string whole = Joined(path);
  if (KeptFolder* kept = FindKept(whole)) Close(*kept);
  const size_t slash = whole.rfind('/');
  if (KeptFolder* kept = FindKept(slash == 0 ? std::string("/") : whole.substr(0, slash))) {
    Close(*kept);
  }
}

void CloseKeptFolders() {
  for (KeptFolder& kept : gKept) Close(kept);
  gNoProcFd = false;
}

int KeptFolderCount() {
  int count = 0;
  for (const KeptFolder& kept : gKept) count += kept.fd >= 0 ? 1 : 0;
  return count;
}

}  // namespace acctinfo
