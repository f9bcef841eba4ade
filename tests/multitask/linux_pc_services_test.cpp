// The PC services of the Linux host: plain-DOS answers to the probes, the releases and
// repeated readings sleeping until the clock changes, the clocks in local time (on an injected clock in UTC for exact values,
// midnight flag included), and real waits by each method lasting their ticks and ending.
#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "multitask/multitasker.h"
#include "multitask/waits.h"
#include "platform/dos/dos_machine.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"
#include "platform/runtime.h"
#include "platform/pc_services.h"
#include "platform/runtime_internal.h"
#include "tests/multitask/time_zone_scope.h"
#include "tests/syscall_faults.h"

namespace acctinfo {
namespace {

class LinuxPcTest : public ::testing::Test {
 protected:
  LinuxPcTest() : previous_(Host()) {}
  ~LinuxPcTest() override {
    syscalls_.Restore();
    InstallHost(previous_);
  }

  void InstallSeam() {
    HostServices services{};
    FillLinuxClockServices(services);
    services.hangupRequested = [] { return false; };
    InstallHost(services);
    StartDosClock();
    SetDosDate(CalendarDate{2026, 12, 23});
  }

  // The clock reads the time in `now`, in UTC, from here on.
  void UseScriptedUtcClock() {
    if (!zone_) zone_.emplace("UTC");
    syscalls_.Replace(&LinuxSyscalls::clock_gettime, [](clockid_t, timespec* time) {
      *time = now;
      return 0;
    });
    // A pause lets the time it asked for pass on the scripted clock.
    syscalls_.Replace(&LinuxSyscalls::poll, [](pollfd* fds, nfds_t count, int timeoutMilliseconds) {
      pauses.push_back(timeoutMilliseconds);
      lastPauseFds.assign(fds, fds + count);
      Advance(timeoutMilliseconds * 1000000L);
      return 0;
    });
    pauses.clear();
  }

  static void Advance(long nanoseconds) {
    now.tv_nsec += nanoseconds;
    now.tv_sec += now.tv_nsec / 1000000000;
    now.tv_nsec %= 1000000000;
  }

  static PcRegisters Call(uint8_t number, uint16_t ax) {
    PcRegisters registers;
    registers.ax = ax;
    PcInterrupt(number, registers);
    return registers;
  }

  static inline timespec now{};
  static inline std::vector<int> pauses;  // the timeout of each poll, in milliseconds
  static inline std::vector<pollfd> lastPauseFds;

  SyscallScope syscalls_;

 private:
  HostServices previous_;
  std::optional<TimeZoneScope> zone_;
};

// 2026-12-23 in seconds since 1970, UTC midnight.
constexpr time_t kDayStart = 1797984000;

TEST_F(LinuxPcTest, ProbesFindPlainDosSevenTen) {
  InstallSeam();
  DetectMultitasker();
  EXPECT_EQ(Multitasking.MultitaskerKind, kMultitaskerNone);
  PcRegisters version = Call(0x21, 0x3000);
  EXPECT_EQ(LowByte(version.ax), 7);
  EXPECT_EQ(HighByte(version.ax), 10);
  EXPECT_EQ(Call(0x2F, 0x4680).ax, 0x4680) << "not 0000h: no Windows in standard mode";
  PcRegisters unknown = Call(0x2F, 0x1234);
  EXPECT_EQ(unknown.ax, 0x1234) << "an unknown service leaves the registers";
}

// A release sleeps, in one poll, until the clock that was last read changes: the next
// tick after a tick reading, the next hundredth after a DOS time reading, the next tick
// before any reading. A clock that has moved on already needs no sleep.
TEST_F(LinuxPcTest, ReleasesSleepUntilTheClockLastReadChanges) {
  UseScriptedUtcClock();
  // 100.002 s into the day is in tick 1820; tick 1821 begins at 100.0192 s and lasts
  // until 100.0741 s.
  now = {kDayStart + 100, 2000000};
  InstallSeam();
  DetectMultitasker();
  ReleaseTimeSlice();
  EXPECT_EQ(pauses, std::vector<int>{18}) << "before any reading: to the next tick";

  pauses.clear();
  now = {kDayStart + 100, 2000000};
  EXPECT_EQ(PcReadTickCount(), 1820u);
  ReleaseTimeSlice();
  EXPECT_EQ(PcReadTickCount(), 1821u);
  ReleaseTimeSlice();
  Call(0x21, 0x2C00);  // at 100.075 s
  ReleaseTimeSlice();
  EXPECT_EQ(pauses, (std::vector<int>{18, 55, 5}));
  EXPECT_TRUE(Multitasking.VmReleaseWorks) << "the multiplex release keeps working";
  InstallHangupSignals();  // the wake pipe
  Call(0x21, 0x2C00);
  Call(0x28, 0x0000);
  EXPECT_EQ(pauses.size(), 4u) << "DOS idle sleeps the same way";
  ASSERT_EQ(lastPauseFds.size(), 2u) << "standard input and the hang-up wake pipe";
  EXPECT_EQ(lastPauseFds[0].fd, 0);
  EXPECT_EQ(lastPauseFds[0].events, 0) << "typed keys must not end the pause";
  EXPECT_EQ(lastPauseFds[1].events, POLLIN);

  pauses.clear();
  Call(0x21, 0x2C00);
  Advance(10000000);  // the hundredths moved on while the program did other things
  ReleaseTimeSlice();
  EXPECT_TRUE(pauses.empty());
}

// A reading that would give a clock's value a third time in a row sleeps until the clock
// changes and gives the new value; the first two come at once. A reading of another clock
// starts the count again.
TEST_F(LinuxPcTest, ThirdReadingOfTheSameValueSleepsUntilItChanges) {
  UseScriptedUtcClock();
  now = {kDayStart + 100, 2000000};
  InstallSeam();
  EXPECT_EQ(PcReadTickCount(), 1820u);
  EXPECT_EQ(Call(0x1A, 0x0000).dx, 1820) << "both tick services read one clock";
  EXPECT_TRUE(pauses.empty());
  EXPECT_EQ(PcReadTickCount(), 1821u);
  EXPECT_EQ(pauses, std::vector<int>{18});
  EXPECT_EQ(now.tv_nsec / 1000000, 20) << "woken at the change, not a tick later";

  pauses.clear();
  EXPECT_EQ(LowByte(Call(0x21, 0x2C00).dx), 2);
  EXPECT_EQ(LowByte(Call(0x21, 0x2C00).dx), 2);
  EXPECT_EQ(LowByte(Call(0x21, 0x2C00).dx), 3);
  EXPECT_EQ(pauses, std::vector<int>{10});
}

TEST_F(LinuxPcTest, ClocksFromTheTimeOfDay) {
  UseScriptedUtcClock();
  struct {
    time_t secondOfDay;
    long nanoseconds;
    uint32_t ticks;
  } const cases[] = {
      {0, 0, 0},
      {0, 60000000, 1},  // the first tick ends after about 54.9 ms
      {12 * 3600, 0, 786521},
      {23 * 3600 + 59 * 60 + 59, 999999999, 0x1800AF},  // held there, never past it
  };
  now = {kDayStart, 0};
  InstallSeam();
  for (const auto& c : cases) {
    now = {kDayStart + c.secondOfDay, c.nanoseconds};
    EXPECT_EQ(PcReadTickCount(), c.ticks) << c.secondOfDay;
    PcRegisters bios = Call(0x1A, 0x0000);
    EXPECT_EQ((uint32_t{bios.cx} << 16) | bios.dx, c.ticks) << c.secondOfDay;
  }

  now = {kDayStart + 13 * 3600 + 45 * 60 + 30, 678000000};
  PcRegisters time = Call(0x21, 0x2C00);
  EXPECT_EQ(HighByte(time.cx), 13);
  EXPECT_EQ(LowByte(time.cx), 45);
  EXPECT_EQ(HighByte(time.dx), 30);
  EXPECT_EQ(LowByte(time.dx), 67);
}

TEST_F(LinuxPcTest, MidnightFlagOnTheFirstReadingAfterMidnightOnly) {
  UseScriptedUtcClock();
  now = {kDayStart - 2, 0};  // start-up two seconds before midnight
  InstallSeam();
  now = {kDayStart - 1, 0};
  EXPECT_EQ(LowByte(Call(0x1A, 0x0000).ax), 0);
  EXPECT_EQ(PcReadTickCount(), 1573024u);
  now = {kDayStart + 1, 0};
  EXPECT_EQ(PcReadTickCount(), 18u) << "the data area count does not take the flag";
  PcRegisters first = Call(0x1A, 0x0000);
  EXPECT_EQ(LowByte(first.ax), 1);
  EXPECT_EQ(first.dx, 18);
  EXPECT_EQ(LowByte(Call(0x1A, 0x0000).ax), 0) << "cleared once reported";
  now = {kDayStart - 10, 0};  // set back over midnight: no day has begun
  EXPECT_EQ(LowByte(Call(0x1A, 0x0000).ax), 0);
}

TEST_F(LinuxPcTest, MidnightBeforeTheFirstReadingIsReported) {
  UseScriptedUtcClock();
  now = {kDayStart - 1, 0};
  InstallSeam();
  now = {kDayStart + 5, 0};
  EXPECT_EQ(LowByte(Call(0x1A, 0x0000).ax), 1);
}

// The machine's own date has moved on at midnight; the program, which took the BIOS
// flag, moves the DOS date on in DOS's place, and the day must change once, not twice.
TEST_F(LinuxPcTest, WaitAcrossMidnightMovesTheDosDateOnOnce) {
  struct Case {
    const char* name;
    bool dosReadsTheDateFirst;  // DOS takes the flag before the wait's reading does
  };
  for (const Case& c : {Case{"program takes the flag", false}, Case{"DOS takes it", true}}) {
    UseScriptedUtcClock();
    now = {kDayStart - 86400 + 86399, 900000000};  // 2026-12-22, 23:59:59.9
    HostServices services{};
    FillLinuxClockServices(services);
    FillLinuxProcessServices(services, 0, nullptr);
    services.hangupRequested = [] { return false; };
    InstallHost(services);
    StartDosClock();
    ResetRuntimeServices();  // no date set by the program yet
    ASSERT_EQ(GetDosDate().day, 22) << c.name;
    if (c.dosReadsTheDateFirst) {
      now = {kDayStart, 100000000};
      ASSERT_EQ(GetDosDate().day, 23) << c.name;
    }
    Multitasking.DelayMethod = 0;
    WaitTicks(9);
    const CalendarDate date = GetDosDate();
    EXPECT_EQ(date.month, 12) << c.name;
    EXPECT_EQ(date.day, 23) << c.name;
  }
}

TEST_F(LinuxPcTest, ClockThatFailsStillMovesSoWaitsEnd) {
  UseScriptedUtcClock();
  now = {kDayStart + 3600, 0};
  InstallSeam();
  syscalls_.FailEvery<&LinuxSyscalls::clock_gettime>(EINVAL);
  Multitasking.DelayMethod = 2;
  WaitTicks(9);  // would never end if a failing clock stood still
  uint32_t before = PcReadTickCount();
  PcReadTickCount();
  EXPECT_GT(PcReadTickCount(), before);
}

TEST_F(LinuxPcTest, RealReadingsStayInRange) {
  InstallSeam();
  for (int i = 0; i < 50; ++i) {
    PcRegisters time = Call(0x21, 0x2C00);
    EXPECT_LE(LowByte(time.dx), 99);
    EXPECT_LE(HighByte(time.dx), 59);
    EXPECT_LE(LowByte(time.cx), 59);
    EXPECT_LE(HighByte(time.cx), 23);
    EXPECT_LE(PcReadTickCount(), kLastTickOfDay);
    PcRegisters bios = Call(0x1A, 0x0000);
    EXPECT_LE((uint32_t{bios.cx} << 16) | bios.dx, kLastTickOfDay);
  }
}

struct RealWaitCase {
  uint8_t method;
  double atLeastSeconds;
};

class RealWaitTest : public LinuxPcTest, public ::testing::WithParamInterface<RealWaitCase> {};

// Measured on the same real-time clock the ticks come from; the upper bound is generous
// for a loaded machine, and only shows that the wait ends.
TEST_P(RealWaitTest, NineTicksLastTheirTimeAndEnd) {
  InstallSeam();
  DetectMultitasker();
  Multitasking.DelayMethod = GetParam().method;
  auto start = std::chrono::system_clock::now();
  WaitTicks(9);
  std::chrono::duration<double> took = std::chrono::system_clock::now() - start;
  EXPECT_GE(took.count(), GetParam().atLeastSeconds - 0.001);
  EXPECT_LT(took.count(), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Methods, RealWaitTest,
                         ::testing::Values(RealWaitCase{0, 9 * 65536.0 / 1193182},
                                           RealWaitCase{1, 0.49},
                                           RealWaitCase{2, 9 * 65536.0 / 1193182}),
                         [](const ::testing::TestParamInfo<RealWaitCase>& info) {
                           return "Method" + std::to_string(info.param.method);
                         });

}  // namespace
}  // namespace acctinfo
