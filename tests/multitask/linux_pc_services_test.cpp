// The PC services of the Linux host: plain-DOS answers to the probes, the releases
// really idling, the clocks in local time (on an injected clock in UTC for exact values,
// midnight flag included), and real waits by each method lasting their ticks and ending.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "multitask/multitasker.h"
#include "multitask/waits.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"

namespace acctinfo {
namespace {

class LinuxPcTest : public ::testing::Test {
 protected:
  LinuxPcTest() : previous_(Host()) {}
  ~LinuxPcTest() override {
    Syscalls() = RealSyscalls();
    InstallHost(previous_);
    if (hadTz_) {
      setenv("TZ", oldTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  void InstallSeam() {
    HostServices services{};
    FillLinuxPcServices(services);
    services.hangupRequested = [] { return false; };
    services.today = [] { return CalendarDate{2026, 12, 23}; };
    InstallHost(services);
    SetDosDate(CalendarDate{2026, 12, 23});
  }

  // The clock reads the time in `now`, in UTC, from here on.
  void UseScriptedUtcClock() {
    const char* tz = getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) oldTz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    Syscalls().clock_gettime = [](clockid_t, timespec* time) {
      *time = now;
      return 0;
    };
    Syscalls().nanosleep = [](const timespec* duration, timespec*) {
      ++sleeps;
      lastSleep = *duration;
      return 0;
    };
    sleeps = 0;
  }

  static PcRegisters Call(uint8_t number, uint16_t ax) {
    PcRegisters registers;
    registers.ax = ax;
    PcInterrupt(number, registers);
    return registers;
  }

  static inline timespec now{};
  static inline int sleeps = 0;
  static inline timespec lastSleep{};

 private:
  HostServices previous_;
  bool hadTz_ = false;
  std::string oldTz_;
};

// 2026-12-23 in seconds since 1970, UTC midnight.
constexpr time_t kDayStart = 1797984000;

TEST_F(LinuxPcTest, ProbesFindPlainDosSevenTen) {
  InstallSeam();
  DetectMultitasker();
  EXPECT_EQ(MultitaskerKind, kMultitaskerNone);
  PcRegisters version = Call(0x21, 0x3000);
  EXPECT_EQ(LowByte(version.ax), 7);
  EXPECT_EQ(HighByte(version.ax), 10);
  EXPECT_EQ(Call(0x2F, 0x4680).ax, 0x4680) << "not 0000h: no Windows in standard mode";
  PcRegisters unknown = Call(0x2F, 0x1234);
  EXPECT_EQ(unknown.ax, 0x1234) << "an unknown service leaves the registers";
}

TEST_F(LinuxPcTest, ReleasesSleepAboutAMillisecondAndMultiplexKeepsWorking) {
  UseScriptedUtcClock();
  now = {kDayStart, 0};
  InstallSeam();
  DetectMultitasker();
  ReleaseTimeSlice();
  ReleaseTimeSlice();
  EXPECT_TRUE(VmReleaseWorks);
  EXPECT_EQ(sleeps, 2);
  EXPECT_EQ(Call(0x28, 0x0000).ax, 0x0000);
  EXPECT_EQ(sleeps, 3);
  EXPECT_EQ(lastSleep.tv_sec, 0);
  EXPECT_GE(lastSleep.tv_nsec, 500000);
  EXPECT_LE(lastSleep.tv_nsec, 2000000);
}

// Back-to-back readings of an unchanged tick idle first, so that polling for the next
// tick leaves the processor; a reading of a new tick answers at once.
TEST_F(LinuxPcTest, SameTickAgainIdlesFirst) {
  UseScriptedUtcClock();
  now = {kDayStart + 100, 0};
  InstallSeam();
  PcReadTickCount();
  int before = sleeps;
  PcReadTickCount();
  Call(0x1A, 0x0000);
  EXPECT_EQ(sleeps, before + 2);
  now = {kDayStart + 101, 0};
  Call(0x1A, 0x0000);
  EXPECT_EQ(sleeps, before + 2);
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
    FillLinuxPcServices(services);
    FillLinuxProcessServices(services, 0, nullptr);
    services.hangupRequested = [] { return false; };
    InstallHost(services);
    ResetRuntimeServices();  // no date set by the program yet
    ASSERT_EQ(GetDosDate().day, 22) << c.name;
    // Each idle of the wait lets a millisecond pass on the scripted clock.
    Syscalls().nanosleep = [](const timespec* duration, timespec*) {
      now.tv_nsec += duration->tv_nsec;
      now.tv_sec += now.tv_nsec / 1000000000;
      now.tv_nsec %= 1000000000;
      return 0;
    };
    if (c.dosReadsTheDateFirst) {
      now = {kDayStart, 100000000};
      ASSERT_EQ(GetDosDate().day, 23) << c.name;
    }
    DelayMethod = 0;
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
  Syscalls().clock_gettime = [](clockid_t, timespec*) { return -1; };
  DelayMethod = 2;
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
  DelayMethod = GetParam().method;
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
