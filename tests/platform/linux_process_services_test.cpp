// The Linux process services: the command line as the BBS passed it, the environment,
// the local date at start-up (also when the clock fails), a heap that never gives a null block for
// a good request, and an end of the process that lets the C library finish.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/dos/dos_machine.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {
namespace {

HostServices ProcessServices(int argc, char** argv) {
  HostServices services{};
  FillLinuxProcessServices(services, argc, argv);
  return services;
}

TEST(LinuxProcessTest, ParametersAreOneBasedAndEmptyPastTheEnd) {
  char name[] = "acctinfo";
  char mode[] = "C";
  char path[] = "C:\\BBS\\";
  char* argv[] = {name, mode, path, nullptr};
  HostServices services = ProcessServices(3, argv);
  EXPECT_EQ(services.parameterCount(), 2);
  EXPECT_EQ(services.parameter(0), "acctinfo");
  EXPECT_EQ(services.parameter(1), "C");
  EXPECT_EQ(services.parameter(2), "C:\\BBS\\");
  EXPECT_EQ(services.parameter(3), "");
  EXPECT_EQ(services.parameter(-1), "");

  char* alone[] = {name, nullptr};
  services = ProcessServices(1, alone);
  EXPECT_EQ(services.parameterCount(), 0);
  EXPECT_EQ(services.parameter(1), "");
}

TEST(LinuxProcessTest, EnvironmentValueIsEmptyWhenUnset) {
  HostServices services = ProcessServices(0, nullptr);
  setenv("ACCTINFO_TEST_REVIV", "D:\\SL\\", 1);
  EXPECT_EQ(services.environmentValue("ACCTINFO_TEST_REVIV"), "D:\\SL\\");
  unsetenv("ACCTINFO_TEST_REVIV");
  EXPECT_EQ(services.environmentValue("ACCTINFO_TEST_REVIV"), "");
}

int gFakeClockResult = 0;
time_t gFakeClockSeconds = 0;
int FakeClock(clockid_t clock, struct timespec* time) {
  if (clock != CLOCK_REALTIME) return RealSyscalls().clock_gettime(clock, time);
  time->tv_sec = gFakeClockSeconds;
  time->tv_nsec = 0;
  return gFakeClockResult;
}

class LinuxTodayTest : public ::testing::Test {
 protected:
  std::string savedZone;
  bool hadZone = false;
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) {
      hadZone = true;
      savedZone = zone;
    }
    Syscalls().clock_gettime = FakeClock;
  }
  void TearDown() override {
    Syscalls() = RealSyscalls();
    if (hadZone) {
      setenv("TZ", savedZone.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
};

// The date comes from the PC clock, which reads the wall clock once, at start-up.
CalendarDate TodayAtStartUp() {
  const HostServices previous = Host();
  HostServices services = ProcessServices(0, nullptr);
  FillLinuxClockServices(services);
  InstallHost(services);
  StartDosClock();
  const CalendarDate today = DosToday();
  InstallHost(previous);
  return today;
}

TEST_F(LinuxTodayTest, LocalDateNotTheUniversalOne) {
  struct tm moment {};
  moment.tm_year = 1996 - 1900;
  moment.tm_mon = 1;
  moment.tm_mday = 29;
  moment.tm_hour = 23;
  moment.tm_min = 30;
  gFakeClockSeconds = timegm(&moment);  // 1996-02-29 23:30 UTC
  struct {
    const char* zone;
    CalendarDate date;
  } const zones[] = {{"UTC0", {1996, 2, 29}}, {"CET-1", {1996, 3, 1}}, {"EST5", {1996, 2, 29}}};
  for (const auto& zone : zones) {
    setenv("TZ", zone.zone, 1);
    tzset();
    const CalendarDate today = TodayAtStartUp();
    EXPECT_EQ(today.year, zone.date.year) << zone.zone;
    EXPECT_EQ(today.month, zone.date.month) << zone.zone;
    EXPECT_EQ(today.day, zone.date.day) << zone.zone;
  }
}

TEST_F(LinuxTodayTest, FailingClockGivesTheFirstDosDate) {
  gFakeClockResult = -1;
  const CalendarDate today = TodayAtStartUp();
  gFakeClockResult = 0;
  EXPECT_EQ(today.year, 1980);
  EXPECT_EQ(today.month, 1);
  EXPECT_EQ(today.day, 1);
}

TEST(LinuxProcessTest, EmptyAllocationIsStillABlock) {
  HostServices services = ProcessServices(0, nullptr);
  void* empty = services.allocate(0);
  void* other = services.allocate(0);
  EXPECT_NE(empty, nullptr) << "the runtime would take nullptr for an exhausted heap";
  EXPECT_NE(empty, other);
  char* block = static_cast<char*>(services.allocate(6858));
  ASSERT_NE(block, nullptr);
  block[0] = 'a';
  block[6857] = 'z';
  services.release(block);
  services.release(other);
  services.release(empty);
}

void SayExitHandlersRan() { std::fputs("C library exit handlers ran\n", stderr); }

TEST(LinuxProcessDeathTest, ExitProcessReturnsTheCodeThroughTheCLibrary) {
  HostServices services = ProcessServices(0, nullptr);
  EXPECT_EXIT(
      {
        std::atexit(SayExitHandlersRan);
        services.exitProcess(7);
      },
      ::testing::ExitedWithCode(7), "C library exit handlers ran");
}

}  // namespace
}  // namespace acctinfo
