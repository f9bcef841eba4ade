// The terminal services against a scripted line: the system calls answer as a failing,
// slow or vanishing line would (partial writes, EINTR, EAGAIN, EPIPE, EIO, hang-ups,
// invalid descriptors), and the services must neither lose bytes, spin, nor keep using
// a line that is gone; raw mode must be entered without a flush and left with a drain.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"
#include "platform/linux/terminal.h"
#include "tests/hangup_scope.h"
#include "tests/syscall_faults.h"

namespace acctinfo {
namespace {

struct PollStep {
  int result;     // as poll returns it; -1 sets errno from error
  short revents;  // for the watched line
  int error;
};

struct ReadStep {
  ssize_t result;  // 1 gives byte; -1 sets errno from error
  uint8_t byte;
  int error;
};

struct TerminalSet {
  int when;
  struct termios settings;
};

// The scripted line. A script that runs out answers as a dead line would, so that a
// service that loops too long ends its test instead of hanging it.
struct ScriptedLine {
  std::deque<ssize_t> writeSteps;  // per call: >0 takes at most that many, <=0 is -errno
  std::string written;
  int writeCalls = 0;
  std::deque<PollStep> pollSteps;
  std::vector<int> pollTimeouts;
  std::vector<short> pollEvents;  // what was asked of the line's descriptor
  std::deque<ReadStep> readSteps;
  int readCalls = 0;
  int isTerminal = 0;
  struct termios current {};
  std::deque<int> setErrors;  // per tcsetattr call: 0 or an errno
  std::vector<TerminalSet> sets;
  int calls = 0;        // writes, polls and reads, in all
  int hangupAtCall = 0;  // the BBS's SIGTERM comes during this call; 0 never
  int sleeps = 0;
};

ScriptedLine gLine;

void CountCall() {
  if (++gLine.calls == gLine.hangupAtCall) HangupScope::Raise();
}

ssize_t ScriptedWrite(int fd, const void* bytes, size_t length) {
  // The hang-up handler's wake-up of a waiting poll is no write to the line.
  if (fd != STDOUT_FILENO) return RealSyscalls().write(fd, bytes, length);
  ++gLine.writeCalls;
  CountCall();
  if (gLine.writeSteps.empty()) {
    errno = EIO;
    return -1;
  }
  const ssize_t step = gLine.writeSteps.front();
  gLine.writeSteps.pop_front();
  if (step <= 0) {
    errno = static_cast<int>(-step);
    return step == 0 ? 0 : -1;
  }
  const size_t taken = std::min(length, static_cast<size_t>(step));
  gLine.written.append(static_cast<const char*>(bytes), taken);
  return static_cast<ssize_t>(taken);
}

int ScriptedPoll(struct pollfd* fds, nfds_t, int timeoutMilliseconds) {
  gLine.pollTimeouts.push_back(timeoutMilliseconds);
  gLine.pollEvents.push_back(fds[0].events);
  CountCall();
  if (gLine.pollSteps.empty()) {
    errno = EBADF;
    return -1;
  }
  const PollStep step = gLine.pollSteps.front();
  gLine.pollSteps.pop_front();
  fds[0].revents = step.revents;
  errno = step.error;
  return step.result;
}

ssize_t ScriptedRead(int, void* buffer, size_t) {
  ++gLine.readCalls;
  CountCall();
  if (gLine.readSteps.empty()) return 0;
  const ReadStep step = gLine.readSteps.front();
  gLine.readSteps.pop_front();
  if (step.result == 1) *static_cast<uint8_t*>(buffer) = step.byte;
  errno = step.error;
  return step.result;
}

int ScriptedIsatty(int) { return gLine.isTerminal; }

int CountedNanosleep(const struct timespec*, struct timespec*) {
  ++gLine.sleeps;
  return 0;
}

// A line that is no terminal has no settings.
int ScriptedTcgetattr(int, struct termios* settings) {
  if (gLine.isTerminal != 1) {
    errno = ENOTTY;
    return -1;
  }
  *settings = gLine.current;
  return 0;
}

int ScriptedTcsetattr(int, int when, const struct termios* settings) {
  gLine.sets.push_back({when, *settings});
  const int error = gLine.setErrors.empty() ? 0 : gLine.setErrors.front();
  if (!gLine.setErrors.empty()) gLine.setErrors.pop_front();
  if (error != 0) {
    errno = error;
    return -1;
  }
  gLine.current = *settings;
  return 0;
}

class ScriptedLineTest : public ::testing::Test {
 protected:
  HostServices services{};
  SyscallScope syscalls;

  void SetUp() override {
    gLine = ScriptedLine{};
    syscalls.Replace(&LinuxSyscalls::write, ScriptedWrite);
    syscalls.Replace(&LinuxSyscalls::poll, ScriptedPoll);
    syscalls.Replace(&LinuxSyscalls::read, ScriptedRead);
    syscalls.Replace(&LinuxSyscalls::isatty, ScriptedIsatty);
    syscalls.Replace(&LinuxSyscalls::tcgetattr, ScriptedTcgetattr);
    syscalls.Replace(&LinuxSyscalls::tcsetattr, ScriptedTcsetattr);
    syscalls.Replace(&LinuxSyscalls::nanosleep, CountedNanosleep);
    ResetLinuxConsoleForTests();
    FillLinuxTerminalServices(services);
  }

  void TearDown() override {
    services.restoreTerminal();
    syscalls.Restore();
    ResetLinuxConsoleForTests();
  }
};

// ---- Output ---------------------------------------------------------------------------

struct WriteCase {
  const char* name;
  std::deque<ssize_t> steps;
  bool delivered;
  bool waitsForRoom;  // the line was full: a poll for POLLOUT came between the writes
  const char* cause = "";  // what the sysop's trace gives for a line found gone
};
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class WriteOutputTest : public ScriptedLineTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteOutputTest, AllBytesOrTheCallerIsGone) {
  gLine.writeSteps = GetParam().steps;
  gLine.pollSteps = {{1, POLLOUT, 0}};
  const std::string text = "Account status\r\n";
  EXPECT_EQ(services.writeOutput(text.data(), text.size()), GetParam().delivered);
  if (GetParam().delivered) {
    EXPECT_EQ(gLine.written, text);
  }
  EXPECT_EQ(!gLine.pollEvents.empty() && gLine.pollEvents[0] == POLLOUT,
            GetParam().waitsForRoom);
  EXPECT_EQ(services.hangupCause(), GetParam().cause);

  const int callsBefore = gLine.writeCalls;
  gLine.writeSteps = {100};
  EXPECT_EQ(services.writeOutput("x", 1), GetParam().delivered);
  EXPECT_EQ(gLine.writeCalls - callsBefore, GetParam().delivered ? 1 : 0)
      << "a line found gone is not written to again";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WriteOutputTest,
    ::testing::Values(WriteCase{"Whole", {100}, true, false},
                      WriteCase{"PartialWrites", {3, 5, 1, 100}, true, false},
                      WriteCase{"InterruptedThenWhole", {-EINTR, 4, -EINTR, 100}, true, false},
                      WriteCase{"FullLineWaitedOut", {6, -EAGAIN, 100}, true, true},
                      WriteCase{"BrokenPipe", {4, -EPIPE}, false, false, kLineDroppedCause},
                      WriteCase{"HungUpTerminal", {-EIO}, false, false, kLineDroppedCause},
                      WriteCase{"ResetSocket", {-ECONNRESET}, false, false, kLineDroppedCause},
                      WriteCase{"WriteTakesNothing", {0}, false, false,
                                "a write to the output failed"},
                      WriteCase{"WriteFailsForItself", {2, -ENOSPC}, false, false,
                                "a write to the output failed: No space left on device"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(ScriptedLineTest, FullLineThatHangsUpIsGone) {
  gLine.writeSteps = {-EAGAIN};
  gLine.pollSteps = {{-1, 0, EINTR}, {1, POLLHUP, 0}};
  EXPECT_FALSE(services.writeOutput("abc", 3));
  EXPECT_EQ(gLine.writeCalls, 1);
  EXPECT_EQ(services.hangupCause(), kLineDroppedCause);
}

// ---- The hang-up check ----------------------------------------------------------------

// What the check between reads makes of standard input's state: a hang-up with no bytes
// left, or an error, is the line's end, with the cause a read gives the same end; bytes
// still waiting are no hang-up, and a closed descriptor is named for itself.
TEST_F(ScriptedLineTest, TheHangupCheckNamesTheLinesEndAsTheReadsDo) {
  struct {
    const char* what;
    short revents;
    bool gone;
    const char* cause;
  } const cases[] = {
      {"hang-up, nothing to read", POLLHUP, true, kLineDroppedCause},
      {"an error on the line", POLLERR | POLLHUP, true, kLineDroppedCause},
      {"typed bytes before the hang-up", POLLIN | POLLHUP, false, ""},
      {"a closed descriptor", POLLNVAL, true, "the input is not open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLinuxConsoleForTests();
    gLine.pollSteps = {{1, c.revents, 0}};
    EXPECT_EQ(services.hangupRequested(), c.gone);
    EXPECT_EQ(services.hangupCause(), c.cause);
    gLine.readSteps = {{0, 0, 0}};
    gLine.pollSteps = {{1, POLLIN, 0}};
    services.readInput(0);
    EXPECT_EQ(services.hangupCause(), c.gone ? c.cause : kLineDroppedCause)
        << "the first cause stays; the end of input after typed bytes is the line's end";
  }
}

// The last bytes after a hang-up: one poll with a bound and at most one write, whatever
// the line answers, and nothing on a line already found broken.
TEST_F(ScriptedLineTest, LastOutputIsOneBoundedTryAtMost) {
  struct Case {
    const char* name;
    bool brokenBefore;
    std::deque<PollStep> polls;
    std::deque<ssize_t> writes;
    bool delivered;
    int pollCalls;
    int writeCalls;
  };
  const Case cases[] = {
      {"writable", false, {{1, POLLOUT, 0}}, {100}, true, 1, 1},
      {"full for the whole bound", false, {{0, 0, 0}}, {100}, false, 1, 0},
      {"poll interrupted", false, {{-1, 0, EINTR}, {1, POLLOUT, 0}}, {100}, false, 1, 0},
      {"hung up", false, {{1, POLLHUP, 0}}, {100}, false, 1, 0},
      {"write interrupted", false, {{1, POLLOUT, 0}, {1, POLLOUT, 0}}, {-EINTR, 100}, false, 1, 1},
      {"write cut short", false, {{1, POLLOUT, 0}, {1, POLLOUT, 0}}, {2, 100}, false, 1, 1},
      {"broken before", true, {{1, POLLOUT, 0}}, {100}, false, 0, 0},
  };
  for (const Case& c : cases) {
    gLine = ScriptedLine{};
    ResetLinuxConsoleForTests();
    if (c.brokenBefore) {
      gLine.writeSteps = {-EIO};
      EXPECT_FALSE(services.writeOutput("x", 1)) << c.name;
    }
    gLine.pollSteps = c.polls;
    gLine.writeSteps = c.writes;
    const int writesBefore = gLine.writeCalls;
    const size_t pollsBefore = gLine.pollTimeouts.size();
    EXPECT_EQ(services.writeLastOutput("\x1b[0m\r\n", 6), c.delivered) << c.name;
    EXPECT_EQ(static_cast<int>(gLine.pollTimeouts.size() - pollsBefore), c.pollCalls) << c.name;
    EXPECT_EQ(gLine.writeCalls - writesBefore, c.writeCalls) << c.name;
    for (size_t i = pollsBefore; i < gLine.pollTimeouts.size(); ++i) {
      EXPECT_GE(gLine.pollTimeouts[i], 0) << c.name << ": a poll without a bound";
    }
    if (c.delivered) EXPECT_EQ(gLine.written, "\x1b[0m\r\n") << c.name;
  }
}

// ---- Input ----------------------------------------------------------------------------

struct ReadCase {
  const char* name;
  std::deque<PollStep> polls;
  std::deque<ReadStep> reads;
  InputStatus status;
  uint8_t byte;
  const char* cause = "";  // what the sysop's trace gives for a line found gone
};
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadInputTest : public ScriptedLineTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadInputTest, OneByteATimeoutOrTheEndThatStays) {
  gLine.pollSteps = GetParam().polls;
  gLine.readSteps = GetParam().reads;
  const InputResult result = services.readInput(-1);
  EXPECT_EQ(result.status, GetParam().status);
  if (result.status == InputStatus::Byte) {
    EXPECT_EQ(result.byte, GetParam().byte);
  }
  EXPECT_EQ(services.hangupCause(), GetParam().cause);

  if (GetParam().status == InputStatus::Closed) {
    const size_t polls = gLine.pollTimeouts.size();
    const int reads = gLine.readCalls;
    for (int again = 0; again < 3; ++again) {
      EXPECT_EQ(services.readInput(-1).status, InputStatus::Closed);
    }
    EXPECT_EQ(gLine.pollTimeouts.size(), polls) << "a closed line is not waited on again";
    EXPECT_EQ(gLine.readCalls, reads);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadInputTest,
    ::testing::Values(
        ReadCase{"Key", {{1, POLLIN, 0}}, {{1, 'k', 0}}, InputStatus::Byte, 'k'},
        ReadCase{"InterruptedWaitGoesOn", {{-1, 0, EINTR}, {1, POLLIN, 0}}, {{1, 3, 0}},
                 InputStatus::Byte, 3},
        ReadCase{"InterruptedReadGoesOn", {{1, POLLIN, 0}, {1, POLLIN, 0}},
                 {{-1, 0, EINTR}, {1, 'q', 0}}, InputStatus::Byte, 'q'},
        ReadCase{"SpuriousWakeUpGoesOn", {{1, POLLIN, 0}, {1, POLLIN, 0}},
                 {{-1, 0, EAGAIN}, {1, 'w', 0}}, InputStatus::Byte, 'w'},
        ReadCase{"KeyTypedBeforeTheHangUp", {{1, POLLIN | POLLHUP, 0}}, {{1, 'z', 0}},
                 InputStatus::Byte, 'z'},
        ReadCase{"Silence", {{0, 0, 0}}, {}, InputStatus::Timeout, 0},
        // The line's end, however the read meets it, has the one cause that the hang-up
        // check gives it too (HangupCheckTest).
        ReadCase{"EndOfInput", {{1, POLLIN, 0}}, {{0, 0, 0}}, InputStatus::Closed, 0,
                 kLineDroppedCause},
        ReadCase{"HangUpWithoutData", {{1, POLLHUP, 0}}, {{0, 0, 0}}, InputStatus::Closed, 0,
                 kLineDroppedCause},
        ReadCase{"ErrorOnTheLine", {{1, POLLERR, 0}}, {{-1, 0, EIO}}, InputStatus::Closed, 0,
                 kLineDroppedCause},
        ReadCase{"HungUpTerminal", {{1, POLLIN, 0}}, {{-1, 0, EIO}}, InputStatus::Closed, 0,
                 kLineDroppedCause},
        ReadCase{"ResetSocket", {{1, POLLIN | POLLERR, 0}}, {{-1, 0, ECONNRESET}},
                 InputStatus::Closed, 0, kLineDroppedCause},
        ReadCase{"ReadFailsForItself", {{1, POLLIN, 0}}, {{-1, 0, EINVAL}},
                 InputStatus::Closed, 0, "a read of the input failed: Invalid argument"},
        ReadCase{"NoInputDescriptor", {{1, POLLNVAL, 0}}, {}, InputStatus::Closed, 0,
                 "the input is not open"},
        ReadCase{"WaitFails", {{-1, 0, ENOMEM}}, {}, InputStatus::Closed, 0,
                 "a poll of the input failed: Cannot allocate memory"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(ScriptedLineTest, TimeLimitsReachTheWait) {
  struct {
    int asked;
    int lowest;
    int highest;
  } const limits[] = {{-1, -1, -1}, {0, 0, 0}, {50, 1, 50}};
  for (const auto& limit : limits) {
    gLine.pollTimeouts.clear();
    gLine.pollSteps = {{0, 0, 0}};
    EXPECT_EQ(services.readInput(limit.asked).status, InputStatus::Timeout);
    ASSERT_EQ(gLine.pollTimeouts.size(), 1u);
    EXPECT_GE(gLine.pollTimeouts[0], limit.lowest) << "asked " << limit.asked;
    EXPECT_LE(gLine.pollTimeouts[0], limit.highest) << "asked " << limit.asked;
  }
}

// ---- Calls that are interrupted for ever ----------------------------------------------

// A line whose every poll, read or write fails with EINTR: without a hang-up the call is
// made the bounded number of times and the line counts as gone, for the reason the trace
// names; with a hang-up during the third call, no more is made and the signal is the
// reason.
struct InterruptedCase {
  const char* name;
  bool input;                 // a key read; else a write of the screen
  std::deque<PollStep> poll;  // every poll's answer
  std::deque<ReadStep> read;  // every read's
  std::deque<ssize_t> write;  // every write's; a line that is full first has -EAGAIN first
  int calls;                  // polls, reads and writes made in all without a hang-up
  const char* cause;
};
void PrintTo(const InterruptedCase& c, std::ostream* out) { *out << c.name; }

template <typename Step>
std::deque<Step> Forever(Step step, std::deque<Step> first = {}) {
  first.insert(first.end(), 100, step);
  return first;
}

class InterruptedLineTest : public ScriptedLineTest,
                            public ::testing::WithParamInterface<InterruptedCase> {
 protected:
  HangupScope hangups;
};

TEST_P(InterruptedLineTest, EndsAfterTheBoundOrAtTheHangup) {
  const InterruptedCase& c = GetParam();
  for (int hangupAt : {0, 3}) {
    SCOPED_TRACE(hangupAt == 0 ? "no hang-up" : "a hang-up in the third call");
    ForgetHangupForTests();
    ResetLinuxConsoleForTests();
    gLine = ScriptedLine{};
    gLine.pollSteps = c.poll;
    gLine.readSteps = c.read;
    gLine.writeSteps = c.write;
    gLine.hangupAtCall = hangupAt;
    if (c.input) {
      EXPECT_EQ(services.readInput(-1).status, InputStatus::Closed);
    } else {
      EXPECT_FALSE(services.writeOutput("screen", 6));
    }
    EXPECT_EQ(gLine.calls, hangupAt == 0 ? c.calls : 3) << "calls in all";
    EXPECT_EQ(services.hangupCause(), hangupAt == 0 ? std::string(c.cause) : "SIGTERM");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, InterruptedLineTest,
    ::testing::Values(
        InterruptedCase{"KeyWait", true, Forever(PollStep{-1, 0, EINTR}), {}, {},
                        kInterruptedCallTries,
                        "a poll of the input failed: Interrupted system call"},
        // Each read follows a poll that finds a key.
        InterruptedCase{"KeyRead", true, Forever(PollStep{1, POLLIN, 0}),
                        Forever(ReadStep{-1, 0, EINTR}), {}, 2 * kInterruptedCallTries,
                        "a read of the input kept being interrupted: Interrupted system call"},
        InterruptedCase{"ScreenWrite", false, {}, {}, Forever<ssize_t>(-EINTR),
                        kInterruptedCallTries,
                        "a write to the output kept being interrupted: Interrupted system call"},
        InterruptedCase{"WaitForRoomOnAFullLine", false, Forever(PollStep{-1, 0, EINTR}), {},
                        {-EAGAIN}, 1 + kInterruptedCallTries,
                        "a poll of the output failed: Interrupted system call"}),
    [](const ::testing::TestParamInfo<InterruptedCase>& info) {
      return std::string(info.param.name);
    });

// The pauses of the waits: a poll that keeps failing would make each wait a busy loop, so
// past the bound the pauses are slept, and a poll that works again is not needed.
TEST_F(ScriptedLineTest, PausesWhosePollKeepsFailingAreSlept) {
  gLine.pollSteps = Forever(PollStep{-1, 0, EINTR});
  for (int pause = 0; pause < kInterruptedCallTries + 5; ++pause) PauseWatchingForHangup(20);
  EXPECT_EQ(gLine.pollTimeouts.size(), static_cast<size_t>(kInterruptedCallTries));
  EXPECT_EQ(gLine.sleeps, 5);
}

// ---- Raw mode -------------------------------------------------------------------------

struct termios CookedSettings() {
  struct termios cooked {};
  cooked.c_iflag = ICRNL | IXON | BRKINT;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_cflag = CS7 | PARENB | CREAD;
  cooked.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  cooked.c_cc[VMIN] = 0;
  cooked.c_cc[VTIME] = 5;
  cooked.c_cc[VINTR] = 3;
  return cooked;
}

TEST_F(ScriptedLineTest, RawModeKeepsTypedKeysAndTheRestoreDrainsToTheOriginal) {
  gLine.isTerminal = 1;
  gLine.current = CookedSettings();
  services.startTerminal();
  services.startTerminal();  // a second start must not save the raw settings as original
  ASSERT_EQ(gLine.sets.size(), 1u);
  EXPECT_EQ(gLine.sets[0].when, TCSANOW) << "a flush would drop keys typed already";
  const struct termios& raw = gLine.sets[0].settings;
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | BRKINT), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(raw.c_cflag & CREAD);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);

  gLine.setErrors = {EINTR};  // the drain is interrupted by a signal, and tried again
  services.restoreTerminal();
  services.restoreTerminal();
  ASSERT_EQ(gLine.sets.size(), 3u);
  const struct termios cooked = CookedSettings();
  for (size_t i = 1; i < 3; ++i) {
    const struct termios& put = gLine.sets[i].settings;
    EXPECT_EQ(gLine.sets[i].when, TCSADRAIN);
    EXPECT_EQ(put.c_iflag, cooked.c_iflag);
    EXPECT_EQ(put.c_oflag, cooked.c_oflag);
    EXPECT_EQ(put.c_cflag, cooked.c_cflag);
    EXPECT_EQ(put.c_lflag, cooked.c_lflag);
    EXPECT_EQ(std::memcmp(put.c_cc, cooked.c_cc, sizeof cooked.c_cc), 0);
  }
}

// Output is processed as it is written: where raw mode kept the line's framing (8 bits,
// no parity, as on every pseudo-terminal), the restore need not wait for the last lines
// to drain, and puts the settings back at once, in one call.
TEST_F(ScriptedLineTest, TheRestoreWaitsForTheDrainOnlyWhereTheFramingChanges) {
  gLine.isTerminal = 1;
  gLine.current = CookedSettings();
  gLine.current.c_cflag = CS8 | CREAD;
  services.startTerminal();
  services.restoreTerminal();
  ASSERT_EQ(gLine.sets.size(), 2u);
  EXPECT_EQ(gLine.sets[1].when, TCSANOW);
  EXPECT_EQ(gLine.sets[1].settings.c_lflag, CookedSettings().c_lflag);
  EXPECT_EQ(gLine.sets[1].settings.c_cflag, static_cast<tcflag_t>(CS8 | CREAD));
}

// Nobody is there to receive the last lines, and a line that cannot drain would hold
// the end: after a hang-up the settings go back at once, also when a drain that had
// begun is interrupted by the hang-up's signal.
TEST_F(ScriptedLineTest, AfterAHangupTheRestoreDoesNotWaitForTheDrain) {
  HangupScope hangups;
  gLine.isTerminal = 1;
  gLine.current = CookedSettings();
  services.startTerminal();
  gLine.setErrors = {EINTR};
  HangupScope::Raise();
  services.restoreTerminal();
  ASSERT_EQ(gLine.sets.size(), 3u);
  EXPECT_EQ(gLine.sets[1].when, TCSANOW);
  EXPECT_EQ(gLine.sets[2].when, TCSANOW);
  EXPECT_EQ(gLine.sets[2].settings.c_lflag, CookedSettings().c_lflag);
}

TEST_F(ScriptedLineTest, PipeInputIsLeftAlone) {
  gLine.isTerminal = 0;
  services.startTerminal();
  services.restoreTerminal();
  EXPECT_TRUE(gLine.sets.empty());
}

TEST_F(ScriptedLineTest, RawModeRefusedLeavesNothingToRestore) {
  gLine.isTerminal = 1;
  gLine.current = CookedSettings();
  gLine.setErrors = {EIO};
  services.startTerminal();
  services.restoreTerminal();
  EXPECT_EQ(gLine.sets.size(), 1u);
}

}  // namespace
}  // namespace acctinfo
