// The Linux host's waits that sleep, through the system-call table: on a fake clock, each
// wait starts counting at the same change and ends at the same moment as on a host that
// never sleeps, sleeping through the changes it still needs, across midnight too,
// and no step of the wall clock, nor a pause cut short, moves a wait or the DOS date; on
// a real standard input, a line that is gone ends a wait in the pass it is noticed in,
// and a line that stays readable or half-closed never turns a wait into a busy loop.
#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "multitask/multitasker.h"
#include "multitask/waits.h"
#include "platform/dos/dos_machine.h"
#include "platform/fake/fake_process.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"
#include "platform/linux/terminal.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"
#include "tests/multitask/time_zone_scope.h"
#include "tests/syscall_faults.h"

namespace acctinfo {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
// 2026-12-23 10:00:00.020 UTC: a little way into a tick and into a hundredth.
constexpr int64_t kStartWall = int64_t{1797984000 + 10 * 3600} * kNanosecondsPerSecond + 20000000;
constexpr int64_t kStartMonotonic = int64_t{5000} * kNanosecondsPerSecond;

// The fake machine: a monotonic clock, a wall clock that keeps its own offset from it, and
// polls that let the time they ask for pass, or none when the host is made to spin.
struct FakeMachine {
  int64_t monotonic = kStartMonotonic;
  int64_t wallOffset = kStartWall - kStartMonotonic;
  int64_t stepPerReading = 0;  // a host that spins: time passes while it reads the clock
  bool pausesSleep = true;
  int polls = 0;
  void (*onPoll)(int index) = nullptr;  // a step of the clock, before the poll's answer
  bool pollInterrupted = false;         // this poll answers EINTR, no time having passed
};
FakeMachine gMachine;

int FakeClockGettime(clockid_t clock, timespec* time) {
  int64_t at = gMachine.monotonic;
  if (clock == CLOCK_MONOTONIC) {
    gMachine.monotonic += gMachine.stepPerReading;
  } else {
    at += gMachine.wallOffset;
  }
  time->tv_sec = static_cast<time_t>(at / kNanosecondsPerSecond);
  time->tv_nsec = static_cast<long>(at % kNanosecondsPerSecond);
  return 0;
}

int FakePoll(pollfd*, nfds_t, int timeoutMilliseconds) {
  const int index = gMachine.polls++;
  if (gMachine.onPoll != nullptr) gMachine.onPoll(index);
  if (gMachine.pollInterrupted) {
    gMachine.pollInterrupted = false;
    errno = EINTR;
    return -1;
  }
  if (gMachine.pausesSleep && timeoutMilliseconds > 0) {
    gMachine.monotonic += int64_t{timeoutMilliseconds} * 1000000;
  }
  return 0;
}

// Every clock value the waits were given, in order: the low word of INT 1Ah, the
// hundredths of DOS function 2Ch, the data-area count.
std::vector<int64_t> gReadings;
void (*gLinuxInterrupt)(uint8_t, PcRegisters&) = nullptr;
uint32_t (*gLinuxTickCount)() = nullptr;

void LoggedInterrupt(uint8_t number, PcRegisters& registers) {
  const uint16_t asked = registers.ax;
  gLinuxInterrupt(number, registers);
  if (number == 0x1A) gReadings.push_back(registers.dx);
  if (number == 0x21 && HighByte(asked) == 0x2C) gReadings.push_back(LowByte(registers.dx));
}

uint32_t LoggedTickCount() {
  const uint32_t count = gLinuxTickCount();
  gReadings.push_back(count);
  return count;
}

std::vector<int64_t> WithoutRepeats(const std::vector<int64_t>& values) {
  std::vector<int64_t> distinct;
  for (int64_t value : values) {
    if (distinct.empty() || distinct.back() != value) distinct.push_back(value);
  }
  return distinct;
}

struct WaitRecord {
  std::vector<int64_t> distinctReadings;
  int readings = 0;
  int polls = 0;
  int64_t startedAt = 0;  // monotonic nanoseconds
  int64_t endedAt = 0;
};

class SleepingWaitTest : public ::testing::Test {
 protected:
  SleepingWaitTest() : previous_(Host()), previousPc_(Pc()) {}
  ~SleepingWaitTest() override {
    syscalls_.Restore();
    InstallHost(previous_);
    Pc() = previousPc_;
  }

  // Start-up on the fake machine: the PC clock anchors itself to it here.
  void StartUp(bool hostSleeps, int64_t wallStart = kStartWall) {
    gMachine = FakeMachine{};
    gMachine.wallOffset = wallStart - kStartMonotonic;
    gMachine.pausesSleep = hostSleeps;
    gMachine.stepPerReading = hostSleeps ? 0 : 20000;
    syscalls_.Replace(&LinuxSyscalls::clock_gettime, FakeClockGettime);
    syscalls_.Replace(&LinuxSyscalls::poll, FakePoll);
    HostServices services{};
    FillLinuxClockServices(services);
    FillLinuxProcessServices(services, 0, nullptr);
    services.hangupRequested = [] { return false; };
    InstallHost(services);
    StartDosClock();
    gLinuxInterrupt = DosInterrupt;
    gLinuxTickCount = DosReadTickCount;
    Pc().interrupt = LoggedInterrupt;
    Pc().readTickCount = LoggedTickCount;
    ResetRuntimeServices();
    DetectMultitasker();
  }

  static WaitRecord Wait(uint8_t method, int16_t ticks) {
    gReadings.clear();
    const int pollsBefore = gMachine.polls;
    WaitRecord record;
    record.startedAt = gMachine.monotonic;
    Multitasking.DelayMethod = method;
    WaitTicks(ticks);
    record.endedAt = gMachine.monotonic;
    record.polls = gMachine.polls - pollsBefore;
    record.readings = static_cast<int>(gReadings.size());
    record.distinctReadings = WithoutRepeats(gReadings);
    return record;
  }

  // Two waits of 9 ticks back to back, as the retries make them.
  std::vector<WaitRecord> TwoRetryWaits(uint8_t method, bool hostSleeps,
                                        int64_t wallStart = kStartWall) {
    StartUp(hostSleeps, wallStart);
    std::vector<WaitRecord> waits;
    waits.push_back(Wait(method, 9));
    waits.push_back(Wait(method, 9));
    return waits;
  }

 private:
  HostServices previous_;
  SyscallScope syscalls_;
  PcServices previousPc_;
  TimeZoneScope zone_{"UTC"};
};

class EachMethodTest : public SleepingWaitTest, public ::testing::WithParamInterface<uint8_t> {};

// The clock's value at the end of each wait, counted on from the value at its start: the
// second wait starts at the value the first ended with, and counts from its next change.
int64_t ExpectedCount(uint8_t method) { return method == 1 ? 50 : 10; }

// The changes of the clock over the readings, the hundredths taken over 100.
int64_t Counted(uint8_t method, const std::vector<int64_t>& distinct) {
  int64_t counted = 0;
  for (size_t i = 1; i < distinct.size(); ++i) {
    const int64_t step = distinct[i] - distinct[i - 1];
    counted += method == 1 ? (step + 100) % 100 : step;
  }
  return counted;
}

// The wait tells the machine how many changes it still needs, and the release sleeps
// through them: the readings it sees are the spinning host's up to the first change, and
// its last is the spinning host's last.
TEST_P(EachMethodTest, StartsAndEndsAtTheChangesOfAHostThatSpins) {
  const uint8_t method = GetParam();
  const std::vector<WaitRecord> spun = TwoRetryWaits(method, false);
  const std::vector<WaitRecord> slept = TwoRetryWaits(method, true);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("wait " + std::to_string(i + 1));
    const std::vector<int64_t>& seen = slept[i].distinctReadings;
    const std::vector<int64_t>& reference = spun[i].distinctReadings;
    ASSERT_GE(seen.size(), 3u);
    ASSERT_GE(reference.size(), 3u);
    EXPECT_EQ(seen[0], reference[0]);
    EXPECT_EQ(seen[1], reference[1]) << "the count starts at the clock's first change";
    EXPECT_EQ(seen.back(), reference.back());
    EXPECT_EQ(Counted(method, seen), ExpectedCount(method));
    EXPECT_EQ(Counted(method, reference), ExpectedCount(method));
    // A pause rounds up to whole milliseconds; the spinning host reads every 20 us.
    EXPECT_LT(std::llabs(slept[i].endedAt - spun[i].endedAt), 1100000);
    EXPECT_GT(spun[i].readings, 1000) << "the reference host did spin";
    EXPECT_LE(slept[i].readings, 5) << "two readings of the start value, the change, the end";
    EXPECT_LE(slept[i].polls, 3) << "the pause to the first change and one through the rest";
  }
  EXPECT_EQ(slept[1].distinctReadings.front(), slept[0].distinctReadings.back());
}

// A wait of 180 ticks, about ten seconds: the hundredths, counted over 100 from one
// reading to the next, are read at least every half second, and the wait still ends
// where the spinning host's does.
TEST_P(EachMethodTest, LongWaitEndsWhereAHostThatSpinsEnds) {
  const uint8_t method = GetParam();
  StartUp(false);
  const WaitRecord spun = Wait(method, 180);
  StartUp(true);
  const WaitRecord slept = Wait(method, 180);
  EXPECT_LT(std::llabs(slept.endedAt - spun.endedAt), 1100000);
  EXPECT_EQ(slept.distinctReadings.back(), spun.distinctReadings.back());
  EXPECT_LE(slept.polls, method == 1 ? 2 + 990 / 50 + 1 : 3);
}

// Waits that run over local midnight, where the BIOS count starts again with its flag
// and the data-area count falls from its last tick of the day: the pauses stop at the
// day's last tick, and each wait ends when a spinning host's would.
TEST_P(EachMethodTest, WaitsOverMidnightEndWhereAHostThatSpinsEnds) {
  const uint8_t method = GetParam();
  const int64_t justBeforeMidnight =
      int64_t{1797984000 + 86400} * kNanosecondsPerSecond - 300000000;
  const std::vector<WaitRecord> spun = TwoRetryWaits(method, false, justBeforeMidnight);
  const std::vector<WaitRecord> slept = TwoRetryWaits(method, true, justBeforeMidnight);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("wait " + std::to_string(i + 1));
    EXPECT_LT(std::llabs(slept[i].endedAt - spun[i].endedAt), 1100000);
    EXPECT_EQ(slept[i].distinctReadings.back(), spun[i].distinctReadings.back());
    EXPECT_LE(slept[i].polls, 5);
  }
}

// After start-up the wall clock is never read again, so setting it, or its jump after a
// suspension (which the monotonic clock does not count), moves neither a wait nor the
// date; a pause that a signal cuts short, before any time has passed, ends no wait early.
// Every wait lasts its ticks and less than one more.
TEST_P(EachMethodTest, ClockStepsMoveNoWaitAndNoDate) {
  struct StepCase {
    const char* name;
    void (*onPoll)(int index);
  };
  const StepCase cases[] = {
      {"wall clock set back an hour",
       [](int index) {
         if (index == 1) gMachine.wallOffset -= int64_t{3600} * kNanosecondsPerSecond;
       }},
      {"wall clock on over midnight, as after a suspension",
       [](int index) {
         if (index == 1) gMachine.wallOffset += int64_t{15 * 3600} * kNanosecondsPerSecond;
       }},
      {"pauses cut short by a signal",
       [](int index) { gMachine.pollInterrupted = index % 3 == 1; }},
  };
  const uint8_t method = GetParam();
  StartUp(true);
  const WaitRecord undisturbed = Wait(method, 9);
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartUp(true);
    const CalendarDate before = GetDosDate();
    gMachine.onPoll = c.onPoll;
    const WaitRecord stepped = Wait(method, 9);
    EXPECT_EQ(stepped.distinctReadings, undisturbed.distinctReadings);
    EXPECT_EQ(stepped.endedAt, undisturbed.endedAt);
    const int64_t lasted = (stepped.endedAt - stepped.startedAt) / 1000;
    EXPECT_GE(lasted, 9 * kMicrosecondsPerTick - (method == 1 ? 10000 : 0));
    EXPECT_LT(lasted, 10 * kMicrosecondsPerTick);
    const CalendarDate after = GetDosDate();
    EXPECT_EQ(after.day, before.day);
    EXPECT_EQ(after.month, before.month);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, EachMethodTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                           return "Method" + std::to_string(info.param);
                         });

// ---- A real standard input -------------------------------------------------------------

// A pipe in place of standard input for one test, and the real clock and polls, each
// poll counted and its answer kept.
class StandardInputWaitTest : public ::testing::Test {
 protected:
  StandardInputWaitTest() : previous_(Host()) {
    savedInput_ = dup(STDIN_FILENO);
    int ends[2];
    if (pipe(ends) == 0) {
      dup2(ends[0], STDIN_FILENO);
      close(ends[0]);
      gWriter = ends[1];
    }
    ResetLinuxConsoleForTests();
    gPolls = 0;
    gCloseWriterAtPoll = -1;
    syscalls_.Replace(&LinuxSyscalls::poll, [](pollfd* fds, nfds_t count, int timeout) {
      if (gPolls++ == gCloseWriterAtPoll) CloseTheWriter();
      gLastAsked.assign(fds, fds + count);
      const int ready = RealSyscalls().poll(fds, count, timeout);
      gLastAnswer = {ready, count > 0 ? fds[0].revents : short{0}};
      return ready;
    });
    HostServices services{};
    FillLinuxTerminalServices(services);
    FillFakeProcessServices(services);
    FillLinuxClockServices(services);
    InstallHost(services);
    ResetFakeProcess();
    StartDosClock();
    ResetRuntimeServices();
    DetectMultitasker();
    Multitasking.DelayMethod = 2;
  }
  ~StandardInputWaitTest() override {
    syscalls_.Restore();
    InstallHost(previous_);
    CloseTheWriter();
    dup2(savedInput_, STDIN_FILENO);
    close(savedInput_);
    ResetLinuxConsoleForTests();
  }

  static void CloseTheWriter() {
    if (gWriter >= 0) close(gWriter);
    gWriter = -1;
  }

  struct PollAnswer {
    int ready;
    short inputEvents;  // of the first descriptor watched
  };

  static inline int gWriter = -1;
  static inline int gPolls = 0;
  static inline int gCloseWriterAtPoll = -1;  // the writer closes as this poll is made
  static inline std::vector<pollfd> gLastAsked;
  static inline PollAnswer gLastAnswer{};

 private:
  HostServices previous_;
  SyscallScope syscalls_;
  int savedInput_ = -1;
};

// A pause watches standard input for a hang-up but not for keys; and a pipe whose writer
// has gone with bytes unread, which poll reports as hung up at once and for good, ends
// one pause only: the later ones sleep, and it is for the hang-up checks to judge.
TEST_F(StandardInputWaitTest, PauseWakesForAHangUpNotForKeys) {
  ASSERT_GE(gWriter, 0);
  ASSERT_EQ(write(gWriter, "xy", 2), 2);
  PauseWatchingForHangup(20);
  ASSERT_FALSE(gLastAsked.empty());
  EXPECT_EQ(gLastAsked[0].fd, STDIN_FILENO);
  EXPECT_EQ(gLastAsked[0].events, 0);
  EXPECT_EQ(gLastAnswer.ready, 0) << "typed bytes ended the pause";

  CloseTheWriter();
  PauseWatchingForHangup(20);
  EXPECT_EQ(gLastAnswer.ready, 1);
  EXPECT_NE(gLastAnswer.inputEvents & POLLHUP, 0);
  PauseWatchingForHangup(20);
  EXPECT_EQ(gLastAnswer.ready, 0) << "the half-closed line woke the pause again";
  for (const pollfd& watched : gLastAsked) EXPECT_NE(watched.fd, STDIN_FILENO);
  EXPECT_FALSE(Host().hangupRequested()) << "typed bytes still waiting are no hang-up";
}

// The same through whole waits: the wait waited out, the caller still there, and a poll
// or a few a tick. While the pauses watch the line, the pause is the one poll of a pass:
// the hang-up checks after it take its word. Once the half-closed line is left to the
// checks, each request's check looks at it again.
TEST_F(StandardInputWaitTest, ReadableOrHalfClosedLineNeverMakesAWaitSpin) {
  ASSERT_GE(gWriter, 0);
  ASSERT_EQ(write(gWriter, "xy", 2), 2);
  const struct {
    bool writerGone;
    int mostPolls;  // for the 10 changes of the clock a wait of 9 ticks sees
  } cases[] = {{false, 10 + 4}, {true, 3 * (10 + 4)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writerGone ? "writer gone, bytes unread" : "bytes typed, line up");
    if (c.writerGone) CloseTheWriter();
    gPolls = 0;
    WaitTicks(9);
    EXPECT_LE(gPolls, c.mostPolls);
  }
  EXPECT_TRUE(TheFakeProcess().exitCodes.empty());
}

// The line drops while the door waits: the pause wakes at once, the hang-up check right
// after it finds the line gone, and the program ends in that same pass of the wait.
TEST_F(StandardInputWaitTest, LineThatDropsEndsTheWaitInThePassItIsSeen) {
  ASSERT_GE(gWriter, 0);
  gPolls = 0;
  // The second pause is the one through the rest of the wait, ten seconds long.
  gCloseWriterAtPoll = 1;
  try {
    WaitTicks(180);  // ten seconds, were it waited out
  } catch (const FakeProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(TheFakeProcess().exitCodes, std::vector<int>{1});
  EXPECT_LE(gPolls, 1 + 2) << "the drop was not noticed in the pass it came in";
}

}  // namespace
}  // namespace acctinfo
