// The real system calls behind the Linux host's table. Each entry is a thin wrapper over
// libc, so that a test can put a failing stand-in in any slot of Syscalls() and put the
// real one back from RealSyscalls() afterwards.
#include "platform/linux/syscalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/signals.h"

namespace acctinfo {

namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int RealClose(int fd) { return ::close(fd); }
ssize_t RealPread(int fd, void* buffer, size_t length, off_t offset) {
  return ::pread(fd, buffer, length, offset);
}
ssize_t RealPwrite(int fd, const void* buffer, size_t length, off_t offset) {
  return ::pwrite(fd, buffer, length, offset);
}
int RealFcntl(int fd, int command, void* argument) { return ::fcntl(fd, command, argument); }
int RealFstat(int fd, struct stat* status) { return ::fstat(fd, status); }
int RealStatx(int dirfd, const char* path, int flags, unsigned int mask,
              struct statx* status) {
  return ::statx(dirfd, path, flags, mask, status);
}
int RealFtruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int RealFstatfs(int fd, struct statfs* status) { return ::fstatfs(fd, status); }
int RealFlock(int fd, int operation) { return ::flock(fd, operation); }

// The whole text or nothing: a line cut short by a failed read could decide a mount's
// row from half its options. An interrupted read is made again as the host's other
// calls are (RetryAfterInterrupt); one that is not counts as a failed read.
bool RealReadMountInfo(std::string& text) {
  text.clear();
  int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[4096];
  bool complete = false;
  int interruptions = 0;
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && FailedCallError() == EINTR && RetryAfterInterrupt(interruptions)) continue;
    if (n <= 0) {
      complete = n == 0;
      break;
    }
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return complete;
}

int RealStat(const char* path, struct stat* status) { return ::stat(path, status); }
int RealLstat(const char* path, struct stat* status) { return ::lstat(path, status); }
ssize_t RealReadlink(const char* path, char* buffer, size_t length) {
  return ::readlink(path, buffer, length);
}
int RealChdir(const char* path) { return ::chdir(path); }
DIR* RealOpendir(const char* path) { return ::opendir(path); }
struct dirent* RealReaddir(DIR* folder) { return ::readdir(folder); }
int RealClosedir(DIR* folder) { return ::closedir(folder); }
ssize_t RealGetdents64(int fd, void* buffer, size_t length) {
  return ::getdents64(fd, buffer, length);
}
ssize_t RealRead(int fd, void* buffer, size_t length) { return ::read(fd, buffer, length); }
ssize_t RealWrite(int fd, const void* buffer, size_t length) {
  return ::write(fd, buffer, length);
}
int RealPoll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds) {
  return ::poll(fds, count, timeoutMilliseconds);
}
int RealTcgetattr(int fd, struct termios* settings) { return ::tcgetattr(fd, settings); }
int RealTcsetattr(int fd, int when, const struct termios* settings) {
  return ::tcsetattr(fd, when, settings);
}
int RealIsatty(int fd) { return ::isatty(fd); }
int RealClockGettime(clockid_t clock, struct timespec* time) {
  return ::clock_gettime(clock, time);
}
int RealNanosleep(const struct timespec* duration, struct timespec* remaining) {
  return ::nanosleep(duration, remaining);
}
int RealSigaction(int signalNumber, const struct sigaction* action, struct sigaction* old) {
  return ::sigaction(signalNumber, action, old);
}
int RealPipe2(int ends[2], int flags) { return ::pipe2(ends, flags); }
unsigned RealAlarm(unsigned seconds) { return ::alarm(seconds); }
pid_t RealFork() { return ::fork(); }
pid_t RealWaitpid(pid_t pid, int* status, int options) { return ::waitpid(pid, status, options); }
int RealKill(pid_t pid, int signalNumber) { return ::kill(pid, signalNumber); }
pid_t RealGetpid() { return ::getpid(); }
void RealExitNow(int code) { ::_exit(code); }
int RealDup2(int fd, int newFd) { return ::dup2(fd, newFd); }
int RealExecve(const char* path, char* const arguments[], char* const environment[]) {
  return ::execve(path, arguments, environment);
}
char* RealGetcwd(char* buffer, size_t size) { return ::getcwd(buffer, size); }

// No LOG_CONS and no LOG_PERROR: where no log daemon listens the line is lost, and
// nothing of it reaches the caller's terminal or the BBS's log of the door's output.
void RealSystemLog(const char* ident, int facility, int priority, const char* line) {
  ::openlog(ident, LOG_PID, facility);
  ::syslog(priority, "%s", line);
  ::closelog();
}

constexpr LinuxSyscalls kRealSyscalls = {
    .open = RealOpen,
    .close = RealClose,
    .pread = RealPread,
    .pwrite = RealPwrite,
    .fcntl = RealFcntl,
    .fstat = RealFstat,
    .statx = RealStatx,
    .ftruncate = RealFtruncate,
    .fstatfs = RealFstatfs,
    .readMountInfo = RealReadMountInfo,
    .flock = RealFlock,
    .stat = RealStat,
    .lstat = RealLstat,
    .readlink = RealReadlink,
    .chdir = RealChdir,
    .opendir = RealOpendir,
    .readdir = RealReaddir,
    .closedir = RealClosedir,
    .getdents64 = RealGetdents64,
    .read = RealRead,
    .write = RealWrite,
    .poll = RealPoll,
    .tcgetattr = RealTcgetattr,
    .tcsetattr = RealTcsetattr,
    .isatty = RealIsatty,
    .clock_gettime = RealClockGettime,
    .nanosleep = RealNanosleep,
    .sigaction = RealSigaction,
    .pipe2 = RealPipe2,
    .alarm = RealAlarm,
    .fork = RealFork,
    .waitpid = RealWaitpid,
    .kill = RealKill,
    .getpid = RealGetpid,
    .exitNow = RealExitNow,
    .dup2 = RealDup2,
    .execve = RealExecve,
    .getcwd = RealGetcwd,
    .systemLog = RealSystemLog,
};

}  // namespace

LinuxSyscalls& Syscalls() {
  static LinuxSyscalls table = kRealSyscalls;
  return table;
}

const LinuxSyscalls& RealSyscalls() { return kRealSyscalls; }

}  // namespace acctinfo
