// The caller's keys from standard input, with a time limit, and the pauses of the PC
// clock's waits. Both watch the hang-up self-pipe, so that a dropped caller ends a wait
// at once; and once the input is found gone it stays gone, so that a loop that polls the
// keyboard cannot spin on a dead line.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/linux/linux_host.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"
#include "platform/linux/terminal.h"

namespace acctinfo {

namespace {

constexpr const char* kInputNotOpen = "the input is not open";

void SleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  const struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  Syscalls().nanosleep(&pause, nullptr);  // a signal cuts it short, as it does a poll
}

int64_t NowMilliseconds() {
  struct timespec now {};
  if (Syscalls().clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

InputResult Closed(const char* why = nullptr, int error = 0) {
  if (why != nullptr) NoteLineGone(why, error);
  TheLinuxConsole().inputClosed = true;
  return InputResult{InputStatus::Closed, 0};
}

// What is left of the time asked for; -1 stays "as long as it takes".
int RemainingMilliseconds(int timeoutMilliseconds, int64_t deadline) {
  if (timeoutMilliseconds < 0) return -1;
  const int64_t left = deadline - NowMilliseconds();
  if (left <= 0) return 0;
  return left < timeoutMilliseconds ? static_cast<int>(left) : timeoutMilliseconds;
}

enum class ReadOutcome { Got, Again, Gone };

ReadOutcome ReadOneByte(uint8_t& byte) {
  const ssize_t count = Syscalls().read(STDIN_FILENO, &byte, 1);
  if (count == 1) return ReadOutcome::Got;
  const int error = count < 0 ? FailedCallError() : 0;
  if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) return ReadOutcome::Again;
  // 0 is the end of input, EIO a terminal whose other side has closed, ECONNRESET a socket
  // whose caller has: the one event that the hang-up checks name the same way when they
  // see it first.
  if (count == 0 || error == EIO || error == ECONNRESET) {
    NoteLineGone(kLineDroppedCause, 0);
  } else {
    NoteLineGone("a read of the input failed", error);
  }
  return ReadOutcome::Gone;
}

}  // namespace

// A line that has gone shows on standard input without a read: a pseudo-terminal whose
// other side closed reports an error, an empty pipe whose writer closed a hang-up with
// nothing left to read. The waits between retries ask this, so that a caller who drops
// the line while the door waits out another node's lock does not hold the node for the
// rest of the wait (a minute, for a transfer). Typed bytes still waiting are not a
// hang-up: the reads take them first.
bool LinuxHangupRequested() {
  if (HangupPending()) return true;
  LinuxConsole& console = TheLinuxConsole();
  if (console.inputClosed) return false;  // the reads have said so already
  // The last pause watched the line and heard nothing from it: the checks until the next
  // pause need not look again. A line that drops after it wakes that next pause, within
  // a tick.
  if (console.quietAtLastPause) return false;
  struct pollfd watched = {STDIN_FILENO, POLLIN, 0};
  if (Syscalls().poll(&watched, 1, 0) != 1) return false;
  const short events = watched.revents;
  const bool gone = (events & (POLLERR | POLLNVAL)) != 0 ||
                    ((events & POLLHUP) != 0 && (events & POLLIN) == 0);
  if (gone) {
    NoteLineGone((events & POLLNVAL) != 0 ? kInputNotOpen : kLineDroppedCause, 0);
    TheLinuxConsole().inputClosed = true;
  }
  return gone;
}

// Asked once, at the hang-up's stop: small rather than fast.
[[gnu::cold]] std::string LinuxHangupCause() {
  if (const int signalNumber = HangupSignal(); signalNumber != 0) {
    const char* name = sigabbrev_np(signalNumber);
    return std::string("SIG") + (name != nullptr ? name : "?");
  }
  const LinuxConsole& console = TheLinuxConsole();
  if (console.goneBecause == nullptr) return std::string();
  std::string cause = console.goneBecause;
  if (console.goneError != 0) cause += std::string(": ") + std::strerror(console.goneError);
  return cause;
}

// The first reason is kept: what follows it is its consequence.
void NoteLineGone(const char* why, int error) {
  LinuxConsole& console = TheLinuxConsole();
  if (console.goneBecause != nullptr) return;
  console.goneBecause = why;
  console.goneError = error;
}

// One poll: the wake pipe, and standard input asked for no events at all, so that poll
// still reports a hang-up, an error or a closed descriptor on it but typed bytes do not
// end the pause. A pipe whose writer has gone reports its hang-up at once, bytes still
// unread or not, and goes on reporting it; so once standard input has ended a pause,
// later pauses leave it to the hang-up checks between them (LinuxHangupRequested, which
// also tells typed bytes from a hang-up), and a wait never turns into a busy loop. A
// hang-up signal already seen is no reason to wake either. Nor does a poll that keeps
// failing (EINTR with no hang-up, from a line that fails it so) make one: past the bound
// of interrupted calls the pause is slept, and a hang-up signal still cuts the sleep
// short.
void PauseWatchingForHangup(int timeoutMilliseconds) {
  LinuxConsole& console = TheLinuxConsole();
  struct pollfd watched[2] = {};
  nfds_t count = 0;
  const bool watchInput = !console.inputClosed && !console.pauseWatchSpent;
  if (watchInput) watched[count++] = {STDIN_FILENO, 0, 0};
  const int wake = HangupWakeDescriptor();
  if (wake >= 0 && !HangupPending()) watched[count++] = {wake, POLLIN, 0};
  if (console.failedPauses >= kInterruptedCallTries) {
    SleepMilliseconds(timeoutMilliseconds);
    return;
  }
  // EINTR ends the pause early like any wake-up: the clock is read again either way.
  const int ready = Syscalls().poll(watched, count, timeoutMilliseconds);
  console.failedPauses = ready < 0 && !HangupPending() ? console.failedPauses + 1 : 0;
  const bool inputStirred = ready > 0 && watchInput && watched[0].revents != 0;
  if (inputStirred) console.pauseWatchSpent = true;
  console.quietAtLastPause = watchInput && ready >= 0 && !inputStirred;
}

// A poll or read that is interrupted, or a read that finds nothing after all, is made
// again within the bound of interrupted calls; past it the line counts as gone.
InputResult ReadLinuxInput(int timeoutMilliseconds) {
  const int64_t deadline = NowMilliseconds() + (timeoutMilliseconds > 0 ? timeoutMilliseconds : 0);
  int interruptions = 0;
  for (;;) {
    if (TheLinuxConsole().inputClosed || HangupPending()) return Closed();
    struct pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {HangupWakeDescriptor(), POLLIN, 0}};
    const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
    const int ready =
        Syscalls().poll(watched, count, RemainingMilliseconds(timeoutMilliseconds, deadline));
    if (ready < 0) {
      const int error = FailedCallError();
      if ((error == EINTR || error == EAGAIN) && RetryAfterInterrupt(interruptions)) continue;
      return Closed("a poll of the input failed", error);
    }
    if (ready == 0) return InputResult{InputStatus::Timeout, 0};
    if (HangupPending()) return Closed();
    const short events = watched[0].revents;
    if (events & POLLNVAL) return Closed(kInputNotOpen, 0);
    if (events & (POLLIN | POLLHUP | POLLERR)) {
      // A hang-up may still leave typed bytes behind; the read tells them from the end.
      uint8_t byte = 0;
      switch (ReadOneByte(byte)) {
        case ReadOutcome::Got: return InputResult{InputStatus::Byte, byte};
        case ReadOutcome::Again:
          if (RetryAfterInterrupt(interruptions)) continue;
          return Closed("a read of the input kept being interrupted", EINTR);
        case ReadOutcome::Gone: return Closed();
      }
    }
    // Only the wake pipe stirred without a pending hang-up: wait again for what is left.
    if (timeoutMilliseconds == 0) return InputResult{InputStatus::Timeout, 0};
  }
}

}  // namespace acctinfo
