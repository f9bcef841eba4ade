// The program's output to the caller's terminal on standard output. Every byte is
// written or the caller is known to be gone; a full line (a non-blocking socket or a
// slow modem) is waited out, but a pending hang-up ends the wait, since the program is
// then ending anyway.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"
#include "platform/linux/terminal.h"

namespace acctinfo {

namespace {

bool Broken() {
  TheLinuxConsole().outputBroken = true;
  return false;
}

// Waits until standard output takes bytes again; false when the caller is gone.
bool WaitUntilWritable() {
  for (;;) {
    if (HangupPending()) return false;
    struct pollfd watched[2] = {{STDOUT_FILENO, POLLOUT, 0}, {HangupWakeDescriptor(), POLLIN, 0}};
    const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
    const int ready = Syscalls().poll(watched, count, -1);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Broken();
    }
    const short events = watched[0].revents;
    if (events & POLLOUT) return true;
    if (events & (POLLERR | POLLHUP | POLLNVAL)) return Broken();
  }
}

}  // namespace

bool WriteLinuxOutput(const char* bytes, size_t length) {
  if (TheLinuxConsole().outputBroken || HangupPending()) return false;
  while (length > 0) {
    const ssize_t written = Syscalls().write(STDOUT_FILENO, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) {
      if (HangupPending()) return false;
      continue;
    }
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitUntilWritable()) return false;
      continue;
    }
    return Broken();  // EIO, EPIPE, or a write that took nothing and said no more
  }
  return true;
}

}  // namespace acctinfo
