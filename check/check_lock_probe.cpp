// The two-process lock probe; see check_lock_probe.h. Each child reports over a pipe of
// its own in one small write, and the parent waits for that report with poll, never with
// a blocking read or a blocking waitpid.
#include "check/check_lock_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/description_locks.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

// What a child says: one of the kinds below and the errno that goes with it. Smaller
// than PIPE_BUF, so it arrives whole or not at all; two words, so no padding byte goes
// down the pipe unset.
struct ChildReport {
  int32_t kind;
  int32_t error;
};

constexpr int32_t kOpenFailed = 'o';
constexpr int32_t kLocked = 'l';
constexpr int32_t kLockRefused = 'r';
constexpr int32_t kConflictSeen = 'c';
constexpr int32_t kNoConflict = 'n';
constexpr int32_t kProbeFailed = 'p';
constexpr int32_t kNoReport = '-';  // the bound passed without a word
constexpr int32_t kChildGone = 'x';  // the child ended without a word

constexpr int kReapMilliseconds = 1000;
constexpr long kReapPauseNanoseconds = 1000000;

int64_t NowMilliseconds() {
  struct timespec now {};
  Syscalls().clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// _exit: a child of the check runs none of its parent's exit handlers or buffers.
[[noreturn]] void EndThisChild() {
  Syscalls().exitNow(0);
  std::abort();  // not reached: the table's exit does not return
}

void Report(int fd, int32_t kind, int error) {
  const ChildReport report{kind, error};
  // A parent that has stopped listening makes this fail, or ends the child by SIGPIPE:
  // either way the child has nothing more to do.
  (void)!Syscalls().write(fd, &report, sizeof report);
}

[[noreturn]] void ReportAndExit(int fd, int32_t kind, int error) {
  Report(fd, kind, error);
  EndThisChild();
}

// The first child: takes the lock, says so, and keeps it until the parent closes the
// release pipe (or ends). The file is opened as the door opens it: among other things, a
// FIFO put in the file's place cannot hold the child in its open. A write lock where the
// file opens for writing, else a read lock, which a write lock asked for by the second
// child conflicts with all the same.
[[noreturn]] void HoldLock(const std::string& path, int reportFd, int releaseFd) {
  // Opened for writing only because Linux grants a write lock to nothing else; not a
  // byte is written through it.
  short type = F_WRLCK;
  int error = 0;
  int fd = OpenDescription(path.c_str(), O_RDWR, error);
  if (fd < 0) {
    type = F_RDLCK;
    fd = OpenDescription(path.c_str(), O_RDONLY, error);
  }
  if (fd < 0) ReportAndExit(reportFd, kOpenFailed, error);
  // F_OFD_SETLK, never F_OFD_SETLKW: a lock that someone holds there is refused, not
  // waited for. What can still hold the call is a lock service that does not answer
  // (an NFS server's lockd), and that the parent's bound covers.
  error = SetOfdLock(fd, type, kProbeLockOffset, kProbeLockLength);
  if (error != 0) ReportAndExit(reportFd, kLockRefused, error);
  Report(reportFd, kLocked, 0);
  char byte = 0;
  while (Syscalls().read(releaseFd, &byte, 1) < 0 && FailedCallError() == EINTR) {
  }
  EndThisChild();
}

// The second child: asks, on a description of its own, whether a write lock over the
// byte would conflict. F_OFD_GETLK goes to the server on NFS and SMB as a lock would, so
// the answer is the one another node would get; and it takes nothing, so that the probe
// holds no lock of its own to release.
[[noreturn]] void AskForLock(const std::string& path, int reportFd) {
  int error = 0;
  int fd = OpenDescription(path.c_str(), O_RDONLY, error);
  if (fd < 0) ReportAndExit(reportFd, kOpenFailed, error);
  bool conflict = false;
  error = ProbeOfdLock(fd, F_WRLCK, kProbeLockOffset, kProbeLockLength, conflict);
  if (error != 0) ReportAndExit(reportFd, kProbeFailed, error);
  ReportAndExit(reportFd, conflict ? kConflictSeen : kNoConflict, 0);
}

// The child's report, or kNoReport when none comes within the time left.
ChildReport AwaitReport(int fd, int64_t deadline) {
  for (;;) {
    const int64_t left = deadline - NowMilliseconds();
    if (left <= 0) return {kNoReport, 0};
    struct pollfd ready = {fd, POLLIN, 0};
    const int polled = Syscalls().poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && FailedCallError() == EINTR) continue;
    if (polled <= 0) return {kNoReport, 0};
    ChildReport report{};
    const ssize_t n = Syscalls().read(fd, &report, sizeof report);
    if (n < 0 && FailedCallError() == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof report)) return {kChildGone, 0};
    return report;
  }
}

bool Reaped(pid_t child, int64_t deadline) {
  for (;;) {
    int status = 0;
    const pid_t done = Syscalls().waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno == ECHILD)) return true;
    if (NowMilliseconds() >= deadline) return false;
    const struct timespec pause = {0, kReapPauseNanoseconds};
    Syscalls().nanosleep(&pause, nullptr);
  }
}

// A child is given a moment to end by itself, then killed. One held in the kernel by a
// lock call that does not come back cannot die before the call does: it is left behind
// rather than waited for, and init takes it when the check ends.
void EndChild(pid_t child, bool kill) {
  if (!kill && Reaped(child, NowMilliseconds() + kReapMilliseconds)) return;
  Syscalls().kill(child, SIGKILL);
  Reaped(child, NowMilliseconds() + kReapMilliseconds);
}

struct Pipe {
  int read = -1;
  int write = -1;
};

bool OpenPipe(Pipe& pipe) {
  int ends[2];
  if (Syscalls().pipe2(ends, O_CLOEXEC) != 0) return false;
  pipe = {ends[0], ends[1]};
  return true;
}

void ClosePipeEnd(int& fd) {
  if (fd >= 0) Syscalls().close(fd);
  fd = -1;
}

void ClosePipe(Pipe& pipe) {
  ClosePipeEnd(pipe.read);
  ClosePipeEnd(pipe.write);
}

struct Started {
  pid_t child;
  int error;  // of a failed fork
};

// Starts a child that reports on report.write; the parent keeps only report.read (and
// whatever else the caller keeps open). The child never returns.
template <typename ChildBody>
Started StartChild(Pipe& report, ChildBody body) {
  const pid_t child = Syscalls().fork();
  const int error = errno;
  if (child == 0) {
    ClosePipeEnd(report.read);
    body();
  }
  ClosePipeEnd(report.write);
  return {child, error};
}

LockProbeFacts Outcome(LockProbe outcome, int error, int bound) {
  return LockProbeFacts{outcome, error, bound};
}

}  // namespace

LockProbeFacts ProbeRegionLocks(const std::string& path, int boundMilliseconds) {
  Pipe holderReport;
  Pipe release;
  if (!OpenPipe(holderReport)) return Outcome(LockProbe::NotRun, errno, boundMilliseconds);
  if (!OpenPipe(release)) {
    const int error = errno;
    ClosePipe(holderReport);
    return Outcome(LockProbe::NotRun, error, boundMilliseconds);
  }
  const Started holder = StartChild(holderReport, [&] {
    ClosePipeEnd(release.write);
    HoldLock(path, holderReport.write, release.read);
  });
  ClosePipeEnd(release.read);
  if (holder.child < 0) {
    ClosePipe(holderReport);
    ClosePipe(release);
    return Outcome(LockProbe::NotRun, holder.error, boundMilliseconds);
  }

  LockProbeFacts facts = Outcome(LockProbe::NotRun, 0, boundMilliseconds);
  const ChildReport held = AwaitReport(holderReport.read, NowMilliseconds() + boundMilliseconds);
  bool killHolder = false;
  switch (held.kind) {
    case kLocked: {
      Pipe askerReport;
      if (!OpenPipe(askerReport)) {
        facts = Outcome(LockProbe::NotRun, errno, boundMilliseconds);
        break;
      }
      const Started asker = StartChild(askerReport, [&] {
        ClosePipeEnd(release.write);
        ClosePipeEnd(holderReport.read);
        AskForLock(path, askerReport.write);
      });
      if (asker.child < 0) {
        facts = Outcome(LockProbe::NotRun, asker.error, boundMilliseconds);
        ClosePipe(askerReport);
        break;
      }
      const ChildReport asked =
          AwaitReport(askerReport.read, NowMilliseconds() + boundMilliseconds);
      ClosePipe(askerReport);
      switch (asked.kind) {
        case kConflictSeen: facts = Outcome(LockProbe::KeptApart, 0, boundMilliseconds); break;
        case kNoConflict: facts = Outcome(LockProbe::NotKeptApart, 0, boundMilliseconds); break;
        case kProbeFailed:
          facts = Outcome(LockProbe::ProbeFailed, asked.error, boundMilliseconds);
          break;
        case kOpenFailed: facts = Outcome(LockProbe::NotRun, asked.error, boundMilliseconds); break;
        case kNoReport: facts = Outcome(LockProbe::NoAnswer, 0, boundMilliseconds); break;
        default: facts = Outcome(LockProbe::ProbeFailed, 0, boundMilliseconds); break;
      }
      EndChild(asker.child, asked.kind == kNoReport);
      break;
    }
    case kLockRefused:
      facts = Outcome(LockProbe::LockRefused, held.error, boundMilliseconds);
      break;
    case kOpenFailed: facts = Outcome(LockProbe::NotRun, held.error, boundMilliseconds); break;
    case kNoReport:
      facts = Outcome(LockProbe::NoAnswer, 0, boundMilliseconds);
      killHolder = true;
      break;
    default: facts = Outcome(LockProbe::ProbeFailed, 0, boundMilliseconds); break;
  }
  // Closing the release pipe lets the holder drop its lock and end.
  ClosePipe(release);
  ClosePipe(holderReport);
  EndChild(holder.child, killHolder);
  return facts;
}

}  // namespace acctinfo
