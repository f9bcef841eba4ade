// The Linux process services: the command line as the BBS passed it, the environment,
// the local date at start-up (also when the clock fails), a heap that never gives a null block for
// a good request, an end of the process that lets the C library finish, the current
// folder, and the system log: syslog(3) as acctinfo among the user-level messages, to a
// log socket of the test's own, nothing at all where there is none, and never held up
// for long by a log that takes nothing.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/dos/dos_machine.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/signals.h"
#include "platform/linux/syscalls.h"
#include "tests/hangup_scope.h"
#include "tests/syscall_faults.h"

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
  SyscallScope syscalls;
  std::string savedZone;
  bool hadZone = false;
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) {
      hadZone = true;
      savedZone = zone;
    }
    syscalls.Replace(&LinuxSyscalls::clock_gettime, FakeClock);
  }
  void TearDown() override {
    syscalls.Restore();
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

TEST(LinuxProcessTest, CurrentFolderIsTheAbsolutePath) {
  HostServices services = ProcessServices(0, nullptr);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(services.currentFolder(), here);
  SyscallScope syscalls;
  syscalls.FailEvery<&LinuxSyscalls::getcwd>(ENOENT);  // the folder was removed under it
  EXPECT_EQ(services.currentFolder(), "");
}

struct LoggedLine {
  std::string ident;
  int facility = -1;
  int priority = -1;
  std::string line;
  int calls = 0;
};
LoggedLine gLogged;

void RecordSystemLog(const char* ident, int facility, int priority, const char* line) {
  gLogged.ident = ident;
  gLogged.facility = facility;
  gLogged.priority = priority;
  gLogged.line = line;
  ++gLogged.calls;
}

TEST(LinuxProcessTest, TheSystemLogLineGoesOutAsAcctinfoAmongTheUserMessages) {
  HostServices services = ProcessServices(0, nullptr);
  SyscallScope syscalls;
  syscalls.Replace(&LinuxSyscalls::systemLog, RecordSystemLog);
  services.systemLog(LogSeverity::Error, "node /srv/bbs/node1, exit 2: \"READ Error 30\"");
  EXPECT_EQ(gLogged.ident, "acctinfo");
  EXPECT_EQ(gLogged.facility, LOG_USER);
  EXPECT_EQ(gLogged.priority, LOG_ERR);
  EXPECT_EQ(gLogged.line, "node /srv/bbs/node1, exit 2: \"READ Error 30\"");
  services.systemLog(LogSeverity::Notice, "node /srv/bbs/node1, exit 1: hang-up: SIGHUP");
  EXPECT_EQ(gLogged.priority, LOG_NOTICE);
  EXPECT_EQ(gLogged.calls, 2);
}

// A log daemon that takes nothing blocks syslog(3)'s send: the send is broken off, and
// the door goes on to its end. The stand-in blocks as such a send does, until a signal.
TEST(LinuxProcessTest, ALogThatTakesNothingHoldsTheDoorForASecondOrSo) {
  HangupScope hangups;
  HostServices services = ProcessServices(0, nullptr);
  SyscallScope syscalls;
  syscalls.Replace(&LinuxSyscalls::systemLog,
                   [](const char*, int, int, const char*) { pause(); });
  const auto start = std::chrono::steady_clock::now();
  services.systemLog(LogSeverity::Error, "line");
  const auto held = std::chrono::steady_clock::now() - start;
  syscalls.Restore();
  EXPECT_LT(held, std::chrono::seconds(3));
  EXPECT_FALSE(HangupPending()) << "the bound is no hang-up";
  EXPECT_EQ(alarm(0), 0u) << "no alarm is left set";
}

// The real syslog(3) in a child of its own mount namespace, where /dev is a fresh folder
// that holds the test's own log socket, or none. Answers what the socket received ("" if
// nothing), or "skip" where this process may not make a mount namespace.
std::string LogThroughTheRealSyslog(bool socketThere, std::string& childOutput) {
  int report[2];
  if (pipe(report) != 0) return "skip";
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    dup2(report[1], STDOUT_FILENO);
    dup2(report[1], STDERR_FILENO);
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/dev", "tmpfs", 0, nullptr) != 0) {
      _exit(77);
    }
    int listener = -1;
    if (socketThere) {
      listener = socket(AF_UNIX, SOCK_DGRAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, "/dev/log");
      if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(78);
    }
    HostServices services = ProcessServices(0, nullptr);
    services.systemLog(LogSeverity::Error, "node /srv/bbs/node1, exit 0: the cause");
    if (socketThere) {
      char received[512] = {};
      const ssize_t n = recv(listener, received, sizeof received - 1, MSG_DONTWAIT);
      // Nothing else is written here, so what the parent reads is the line alone.
      if (n > 0 && write(STDOUT_FILENO, received, static_cast<size_t>(n)) != n) _exit(79);
    }
    _exit(0);
  }
  close(report[1]);
  std::string seen;
  char chunk[512];
  for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) > 0;) seen.append(chunk, n);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return "skip";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  childOutput = seen;
  return seen;
}

TEST(LinuxProcessTest, TheRealSyslogReachesTheLogSocketAndNothingElse) {
  std::string output;
  const std::string received = LogThroughTheRealSyslog(true, output);
  if (received == "skip") GTEST_SKIP() << "no mount namespace for this process";
  // <11> is LOG_USER | LOG_ERR; the ident carries the process number (LOG_PID).
  EXPECT_EQ(received.rfind("<11>", 0), 0u) << received;
  EXPECT_NE(received.find(" acctinfo["), std::string::npos) << received;
  EXPECT_NE(received.find("]: node /srv/bbs/node1, exit 0: the cause"), std::string::npos)
      << received;

  EXPECT_EQ(LogThroughTheRealSyslog(false, output), "");
  EXPECT_EQ(output, "") << "without a log the line is lost, and nothing is said of it";
}

}  // namespace
}  // namespace acctinfo
