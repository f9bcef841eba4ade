// knob_fs: the tests' FUSE file system, a passthrough over a real folder whose faults
// are chosen by knobs, so that the door meets a server that lies, stalls or dies on the
// kernel's real FUSE path. POSIX byte-range locks and flock pass through to the real
// files (as open-file-description locks on the descriptor of each FUSE open, so every
// open on the mount is an owner of its own, as OFD locks want), and so conflict with
// locks taken on the real folder. Every file is opened with direct I/O: reads reach the
// real file, whatever size the mount reports.
//
//   knob_fs [KNOBS] REAL-FOLDER MOUNTPOINT [FUSE OPTIONS, e.g. -o subtype=smbnetfs]
//
// Knobs, at mount time (as options) and, where a control file is named, as its lines
// "NAME VALUE", read again whenever the file changes (write it anew and rename it over,
// so that a change is never half seen); the file's lines replace the options' values:
//   --short NAME:N         getattr reports the file NAME (any folder, any case) N bytes
//                          shorter than it is ("short NAME:N")
//   --request-delay-us U   every request waits U microseconds first ("request-delay-us U")
//   --lock-delay-ms S      every lock or flock request waits S ms more ("lock-delay-ms S")
//   --lock-eintr K         the next K lock or flock requests answer EINTR, which the
//                          kernel hands back as 512 (ERESTARTSYS) for a lock call that no
//                          signal interrupted; -1 answers every one so ("lock-eintr K")
//   --control FILE         the control file
//   --log FILE             one line per request: "KIND PID PATH [DETAILS]", KIND the
//                          file system call (getattr, open, read, write, lock, flock,
//                          flush, release, ...), PID the caller's; a lock or flock
//                          request that the lock delay holds ends "held Sms"
//   --local-locks          no lock or flock calls reach the file system: the kernel keeps
//                          the locks on this machine, as a FUSE network mount does whose
//                          locks never reach the server
// SIGUSR1 makes the server die at once (_exit): the mount stays and answers ENOTCONN
// until it is unmounted (fusermount3 -u -z MOUNTPOINT). The server runs in the
// foreground; SIGTERM unmounts and ends it.
#define FUSE_USE_VERSION 35
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Knobs {
  std::string shortName;
  long long shortBytes = 0;
  long long requestDelayUs = 0;
  long long lockDelayMs = 0;
  long long lockEintr = 0;
};

struct Server {
  std::string realFolder;
  std::string controlPath;
  int logFd = -1;
  Knobs fromOptions;
  // The knobs in force, and the control file they were last read from.
  std::mutex mutex;
  Knobs knobs;
  struct stat controlSeen {};
  bool controlRead = false;
};

Server gServer;

// One knob "NAME VALUE" into the knobs; false for a name it does not know.
bool SetKnob(Knobs& knobs, const std::string& name, const std::string& value) {
  if (name == "short") {
    const size_t colon = value.rfind(':');
    if (colon == std::string::npos) return false;
    knobs.shortName = value.substr(0, colon);
    knobs.shortBytes = std::atoll(value.c_str() + colon + 1);
    return true;
  }
  long long number = std::atoll(value.c_str());
  if (name == "request-delay-us") knobs.requestDelayUs = number;
  else if (name == "lock-delay-ms") knobs.lockDelayMs = number;
  else if (name == "lock-eintr") knobs.lockEintr = number;
  else return false;
  return true;
}

// The control file as it is now, when it changed since it was last read (another inode,
// size or time): its lines over the options' knobs. A file that is missing leaves the
// knobs as they are.
void ReadControlFileIfChanged() {
  if (gServer.controlPath.empty()) return;
  struct stat now {};
  if (stat(gServer.controlPath.c_str(), &now) != 0) return;
  const struct stat& seen = gServer.controlSeen;
  if (gServer.controlRead && now.st_ino == seen.st_ino && now.st_size == seen.st_size &&
      now.st_mtim.tv_sec == seen.st_mtim.tv_sec && now.st_mtim.tv_nsec == seen.st_mtim.tv_nsec) {
    return;
  }
  FILE* file = std::fopen(gServer.controlPath.c_str(), "r");
  if (file == nullptr) return;
  Knobs knobs = gServer.fromOptions;
  char name[64];
  char value[4096];
  while (std::fscanf(file, "%63s %4095s", name, value) == 2) SetKnob(knobs, name, value);
  std::fclose(file);
  gServer.knobs = knobs;
  gServer.controlSeen = now;
  gServer.controlRead = true;
}

Knobs CurrentKnobs() {
  std::lock_guard<std::mutex> hold(gServer.mutex);
  ReadControlFileIfChanged();
  return gServer.knobs;
}

void SleepMicroseconds(long long us) {
  if (us <= 0) return;
  struct timespec pause = {static_cast<time_t>(us / 1000000),
                           static_cast<long>(us % 1000000) * 1000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// The start of every request: its line in the log, then its delay.
Knobs Request(const char* kind, const char* path, const std::string& details = "") {
  const Knobs knobs = CurrentKnobs();
  if (gServer.logFd >= 0) {
    std::string line = std::string(kind) + " " + std::to_string(fuse_get_context()->pid) + " " +
                       (path != nullptr ? path : "-");
    if (!details.empty()) line += " " + details;
    const bool lockCall = std::strcmp(kind, "lock") == 0 || std::strcmp(kind, "flock") == 0;
    if (lockCall && knobs.lockDelayMs > 0) {
      line += " held " + std::to_string(knobs.lockDelayMs) + "ms";
    }
    line += "\n";
    // One write of an O_APPEND file: lines of requests served side by side never mix.
    ssize_t ignored = write(gServer.logFd, line.data(), line.size());
    (void)ignored;
  }
  SleepMicroseconds(knobs.requestDelayUs);
  return knobs;
}

// A lock or flock request's own delay, and its EINTR while the knob has any left.
int LockRequestFault(const Knobs& knobs) {
  SleepMicroseconds(knobs.lockDelayMs * 1000);
  std::lock_guard<std::mutex> hold(gServer.mutex);
  if (gServer.knobs.lockEintr == 0) return 0;
  if (gServer.knobs.lockEintr > 0) --gServer.knobs.lockEintr;
  return -EINTR;
}

std::string Real(const char* path) { return gServer.realFolder + path; }

bool IsShortFile(const Knobs& knobs, const char* path) {
  if (knobs.shortName.empty() || knobs.shortBytes == 0) return false;
  const char* slash = std::strrchr(path, '/');
  return strcasecmp(slash != nullptr ? slash + 1 : path, knobs.shortName.c_str()) == 0;
}

int Errno(int result) { return result < 0 ? -errno : result; }

int GetAttr(const char* path, struct stat* status, fuse_file_info* fi) {
  const Knobs knobs = Request("getattr", path);
  const int result = fi != nullptr ? fstat(static_cast<int>(fi->fh), status)
                                   : lstat(Real(path).c_str(), status);
  if (result != 0) return -errno;
  if (IsShortFile(knobs, path)) {
    status->st_size = std::max<off_t>(0, status->st_size - knobs.shortBytes);
  }
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  Request("readdir", path);
  DIR* folder = opendir(Real(path).c_str());
  if (folder == nullptr) return -errno;
  while (struct dirent* entry = readdir(folder)) {
    struct stat status {};
    status.st_ino = entry->d_ino;
    status.st_mode = static_cast<mode_t>(entry->d_type) << 12;
    if (fill(buffer, entry->d_name, &status, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  closedir(folder);
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  Request("open", path);
  const int fd = open(Real(path).c_str(), fi->flags & ~O_NONBLOCK);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  fi->direct_io = 1;
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  Request("create", path);
  const int fd = open(Real(path).c_str(), fi->flags & ~O_NONBLOCK, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  fi->direct_io = 1;
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  Request("read", path, std::to_string(offset) + "+" + std::to_string(size));
  return Errno(static_cast<int>(pread(static_cast<int>(fi->fh), buffer, size, offset)));
}

int Write(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  Request("write", path, std::to_string(offset) + "+" + std::to_string(size));
  return Errno(static_cast<int>(pwrite(static_cast<int>(fi->fh), buffer, size, offset)));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  Request("truncate", path, std::to_string(size));
  return Errno(fi != nullptr ? ftruncate(static_cast<int>(fi->fh), size)
                             : truncate(Real(path).c_str(), size));
}

int Flush(const char* path, fuse_file_info*) {
  Request("flush", path);
  return 0;
}

int Release(const char* path, fuse_file_info* fi) {
  Request("release", path);
  close(static_cast<int>(fi->fh));
  return 0;
}

int Fsync(const char* path, int dataOnly, fuse_file_info* fi) {
  Request("fsync", path);
  const int fd = static_cast<int>(fi->fh);
  return Errno(dataOnly != 0 ? fdatasync(fd) : fsync(fd));
}

const char* LockTypeName(short type) {
  return type == F_RDLCK ? "rdlck" : type == F_WRLCK ? "wrlck" : "unlck";
}

int Lock(const char* path, fuse_file_info* fi, int command, struct flock* lock) {
  const char* commandName = command == F_GETLK ? "getlk" : command == F_SETLK ? "setlk" : "setlkw";
  const std::string range = std::to_string(lock->l_start) + "+" + std::to_string(lock->l_len);
  const Knobs knobs = Request(
      "lock", path, std::string(commandName) + " " + LockTypeName(lock->l_type) + " " + range);
  if (int fault = LockRequestFault(knobs); fault != 0) return fault;
  struct flock request = *lock;
  request.l_pid = 0;  // OFD locks insist on it
  const int ofdCommand =
      command == F_GETLK ? F_OFD_GETLK : command == F_SETLK ? F_OFD_SETLK : F_OFD_SETLKW;
  if (fcntl(static_cast<int>(fi->fh), ofdCommand, &request) != 0) return -errno;
  if (command == F_GETLK) {
    *lock = request;
    if (lock->l_pid < 0) lock->l_pid = 0;  // an OFD lock's holder has no process
  }
  return 0;
}

int Flock(const char* path, fuse_file_info* fi, int operation) {
  const char* name = (operation & LOCK_UN) != 0 ? "un" : (operation & LOCK_EX) != 0 ? "ex" : "sh";
  const Knobs knobs = Request("flock", path, name);
  if (int fault = LockRequestFault(knobs); fault != 0) return fault;
  return Errno(flock(static_cast<int>(fi->fh), operation));
}

int Unlink(const char* path) {
  Request("unlink", path);
  return Errno(unlink(Real(path).c_str()));
}

int MakeFolder(const char* path, mode_t mode) {
  Request("mkdir", path);
  return Errno(mkdir(Real(path).c_str(), mode));
}

int RemoveFolder(const char* path) {
  Request("rmdir", path);
  return Errno(rmdir(Real(path).c_str()));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  Request("rename", from, to);
  if (flags != 0) return -EINVAL;
  return Errno(rename(Real(from).c_str(), Real(to).c_str()));
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info*) {
  Request("chmod", path);
  return Errno(chmod(Real(path).c_str(), mode));
}

int ChangeOwner(const char* path, uid_t owner, gid_t group, fuse_file_info*) {
  Request("chown", path);
  return Errno(lchown(Real(path).c_str(), owner, group));
}

int SetTimes(const char* path, const struct timespec times[2], fuse_file_info*) {
  Request("utimens", path);
  return Errno(utimensat(AT_FDCWD, Real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mode) {
  Request("access", path);
  return Errno(access(Real(path).c_str(), mode));
}

void* Init(fuse_conn_info*, fuse_config* config) {
  // Every getattr reaches the server, so a size that lies is told each time.
  config->use_ino = 1;
  config->attr_timeout = 0;
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  config->direct_io = 1;
  return nullptr;
}

fuse_operations Operations(bool localLocks) {
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.truncate = Truncate;
  ops.flush = Flush;
  ops.release = Release;
  ops.fsync = Fsync;
  ops.unlink = Unlink;
  ops.mkdir = MakeFolder;
  ops.rmdir = RemoveFolder;
  ops.rename = Rename;
  ops.chmod = ChangeMode;
  ops.chown = ChangeOwner;
  ops.utimens = SetTimes;
  ops.access = Access;
  if (!localLocks) {
    ops.lock = Lock;
    ops.flock = Flock;
  }
  return ops;
}

void DieAtOnce(int) { _exit(3); }

int Usage() {
  std::fprintf(stderr,
               "usage: knob_fs [--short NAME:N] [--request-delay-us U] [--lock-delay-ms S]\n"
               "               [--lock-eintr K] [--control FILE] [--log FILE] [--local-locks]\n"
               "               REAL-FOLDER MOUNTPOINT [FUSE OPTIONS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool localLocks = false;
  int at = 1;
  for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
    const std::string option = argv[at] + 2;
    if (option == "local-locks") {
      localLocks = true;
      continue;
    }
    if (at + 1 >= argc) return Usage();
    const std::string value = argv[++at];
    if (option == "control") {
      gServer.controlPath = value;
    } else if (option == "log") {
      gServer.logFd = open(value.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (gServer.logFd < 0) {
        std::perror(value.c_str());
        return 2;
      }
    } else if (!SetKnob(gServer.fromOptions, option, value)) {
      return Usage();
    }
  }
  if (argc - at < 2) return Usage();
  char real[PATH_MAX];
  if (realpath(argv[at], real) == nullptr) {
    std::perror(argv[at]);
    return 2;
  }
  gServer.realFolder = real;
  gServer.knobs = gServer.fromOptions;
  signal(SIGUSR1, DieAtOnce);

  // FUSE's own arguments: the mount point, the foreground, and whatever follows it.
  std::vector<char*> fuseArgs = {argv[0], argv[at + 1], const_cast<char*>("-f")};
  for (int i = at + 2; i < argc; ++i) fuseArgs.push_back(argv[i]);
  const fuse_operations ops = Operations(localLocks);
  return fuse_main(static_cast<int>(fuseArgs.size()), fuseArgs.data(), &ops, nullptr);
}
