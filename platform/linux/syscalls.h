// Every system call that the Linux host makes goes through this one table, so that tests
// can make any of them fail with a chosen errno at the Nth call (fault injection) and
// check that the program still gives its own error lines and runs its exit handlers.
// The table holds the plain POSIX signatures; the real entries call libc directly. Two
// entries are not a single call: readMountInfo reads /proc/self/mountinfo whole, so that
// tests can answer with canned lines without touching /proc, and systemLog sends one
// line through syslog(3), so that tests see the line without a log daemon.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstddef>
#include <string>

namespace acctinfo {

struct LinuxSyscalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*pread)(int fd, void* buffer, size_t length, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, size_t length, off_t offset);
  int (*fcntl)(int fd, int command, void* argument);  // the lock commands take a flock*
  int (*fstat)(int fd, struct stat* status);
  // A look at a file by descriptor (AT_EMPTY_PATH) or by name, with AT_STATX_DONT_SYNC
  // where what is asked (the kind, the identity) cannot have gone stale: the open or the
  // walk of the name has just brought it from the file's server.
  int (*statx)(int dirfd, const char* path, int flags, unsigned int mask,
               struct statx* status);
  int (*ftruncate)(int fd, off_t length);
  // The kind of file system that holds an opened file, and the mount options behind it
  // (false when mountinfo cannot be read); flock for a DOS emulator's protocol.
  int (*fstatfs)(int fd, struct statfs* status);
  bool (*readMountInfo)(std::string& text);
  int (*flock)(int fd, int operation);
  int (*stat)(const char* path, struct stat* status);
  // What a name is without following it, where a symbolic link leads, and the current
  // folder: the sysop's check of a node folder tells a dangling link from a missing
  // file, and runs in the node's folder as the door does.
  int (*lstat)(const char* path, struct stat* status);
  ssize_t (*readlink)(const char* path, char* buffer, size_t length);
  int (*chdir)(const char* path);
  DIR* (*opendir)(const char* path);
  struct dirent* (*readdir)(DIR* folder);
  int (*closedir)(DIR* folder);
  // The door's own folder listings read the names of a folder opened with O_DIRECTORY
  // in batches of records (struct dirent64), 0 at the end: no look at the folder's
  // attributes, which opendir makes and which a file server answers with a request.
  ssize_t (*getdents64)(int fd, void* buffer, size_t length);
  ssize_t (*read)(int fd, void* buffer, size_t length);
  ssize_t (*write)(int fd, const void* buffer, size_t length);
  int (*poll)(struct pollfd* fds, nfds_t count, int timeoutMilliseconds);
  int (*tcgetattr)(int fd, struct termios* settings);
  int (*tcsetattr)(int fd, int when, const struct termios* settings);
  int (*isatty)(int fd);
  // The PC clock; the time-slice release sleeps in poll, watching for a hang-up.
  int (*clock_gettime)(clockid_t clock, struct timespec* time);
  // The short pause between the tries of a flock that another program holds.
  int (*nanosleep)(const struct timespec* duration, struct timespec* remaining);
  // The hang-up signals, the pipe that wakes a waiting poll, and the watchdog.
  int (*sigaction)(int signalNumber, const struct sigaction* action, struct sigaction* old);
  int (*pipe2)(int ends[2], int flags);
  unsigned (*alarm)(unsigned seconds);
  // The check's lock probe: two child processes, each waited for within a bound, and
  // killed past it.
  pid_t (*fork)();
  pid_t (*waitpid)(pid_t pid, int* status, int options);
  int (*kill)(pid_t pid, int signalNumber);
  pid_t (*getpid)();  // a signal delivered again to the process itself
  void (*exitNow)(int code);  // _exit: async-signal-safe, runs no handlers
  // The check's question to Samba: testparm in a child, its output on a pipe.
  int (*dup2)(int fd, int newFd);
  int (*execve)(const char* path, char* const arguments[], char* const environment[]);
  // The sysop's trace of a stop: the node's folder, and the line itself, sent with
  // openlog(ident, LOG_PID, facility), syslog(priority, "%s", line) and closelog().
  char* (*getcwd)(char* buffer, size_t size);
  void (*systemLog)(const char* ident, int facility, int priority, const char* line);
};

// The table in force; tests replace entries and put the real ones back afterwards.
LinuxSyscalls& Syscalls();
const LinuxSyscalls& RealSyscalls();

}  // namespace acctinfo
