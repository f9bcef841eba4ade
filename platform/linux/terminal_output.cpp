// The program's output to the caller's terminal on standard output. Every byte is
// written or the caller is known to be gone; a full line (a non-blocking socket or a
// slow modem) is waited out, but a pending hang-up ends the wait, since the program is
// then ending anyway, and so does a line whose calls keep being interrupted. The last
// bytes after a hang-up wait for nothing: a line that takes no bytes within a moment gets
// none.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"
#include "platform/linux/terminal.h"

namespace acctinfo {

namespace {

// How long the last bytes after a hang-up wait for the line to take them.
constexpr int kLastOutputMilliseconds = 500;

bool Broken(const char* why, int error) {
  NoteLineGone(why, error);
  TheLinuxConsole().outputBroken = true;
  return false;
}

// Waits until standard output takes bytes again; false when the caller is gone. A poll
// that keeps being interrupted is a line that is gone too.
bool WaitUntilWritable() {
  int interruptions = 0;
  for (;;) {
    if (HangupPending()) return false;
    struct pollfd watched[2] = {{STDOUT_FILENO, POLLOUT, 0}, {HangupWakeDescriptor(), POLLIN, 0}};
    const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
    const int ready = Syscalls().poll(watched, count, -1);
    if (ready < 0) {
      const int error = FailedCallError();
      if ((error == EINTR || error == EAGAIN) && RetryAfterInterrupt(interruptions)) continue;
      if (HangupPending()) return false;
      return Broken("a poll of the output failed", error);
    }
    const short events = watched[0].revents;
    if (events & POLLOUT) return true;
    if (events & POLLNVAL) return Broken("the output is not open", 0);
    if (events & (POLLERR | POLLHUP)) return Broken(kLineDroppedCause, 0);
  }
}

}  // namespace

// Interrupted writes in a row count against the bound of interrupted calls; a write that
// takes bytes starts the count again.
bool WriteLinuxOutput(const char* bytes, size_t length) {
  if (TheLinuxConsole().outputBroken || HangupPending()) return false;
  int interruptions = 0;
  while (length > 0) {
    const ssize_t written = Syscalls().write(STDOUT_FILENO, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<size_t>(written);
      interruptions = 0;
      continue;
    }
    const int error = written < 0 ? FailedCallError() : 0;
    if (error == EINTR) {
      if (RetryAfterInterrupt(interruptions)) continue;
      if (HangupPending()) return false;
      return Broken("a write to the output kept being interrupted", error);
    }
    if (error == EAGAIN || error == EWOULDBLOCK) {
      if (!WaitUntilWritable()) return false;
      continue;
    }
    // EIO is a terminal whose other side has closed, EPIPE and ECONNRESET a pipe or socket
    // whose reader has; any other error, or a write that took nothing and said no more, is
    // the write's.
    if (error == EIO || error == EPIPE || error == ECONNRESET) {
      return Broken(kLineDroppedCause, 0);
    }
    return Broken("a write to the output failed", error);
  }
  return true;
}

// One poll and one write, and neither made again: an interrupted call or a line that is
// full ends it. A write that blocks even so (a terminal with less room than these few
// bytes) is broken off by the bounded call's alarm, or by the watchdog of a hang-up signal.
bool WriteLinuxLastOutput(const char* bytes, size_t length) {
  if (TheLinuxConsole().outputBroken) return false;
  struct pollfd watched = {STDOUT_FILENO, POLLOUT, 0};
  if (Syscalls().poll(&watched, 1, kLastOutputMilliseconds) != 1 ||
      (watched.revents & POLLOUT) == 0) {
    return false;
  }
  StartBoundedCall();
  const ssize_t written = Syscalls().write(STDOUT_FILENO, bytes, length);
  EndBoundedCall();
  return written == static_cast<ssize_t>(length);
}

}  // namespace acctinfo
