// The tests' one way to fail a system call: the Nth call or every call of a kind fails
// with the errno asked for, the others reach the real call, and the real table is back
// when the scope ends.
#include "tests/syscall_faults.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include <gtest/gtest.h>

namespace acctinfo {
namespace {

// Each stat of "/" in turn: 0 for a call that reached the real stat, else its errno.
std::vector<int> StatsOfRoot(int count) {
  std::vector<int> outcomes;
  for (int i = 0; i < count; ++i) {
    struct stat status {};
    errno = 0;
    const int result = Syscalls().stat("/", &status);
    outcomes.push_back(result == 0 ? 0 : errno);
    if (result == 0) EXPECT_TRUE(S_ISDIR(status.st_mode)) << "call " << i + 1;
    if (result != 0) EXPECT_EQ(result, -1) << "call " << i + 1;
  }
  return outcomes;
}

TEST(SyscallScopeTest, FailsTheCallsAskedForAndLetsTheOthersThrough) {
  enum class Ask { Nth, Every, Run };
  struct Case {
    const char* what;
    Ask ask;
    CallFault calls;  // of a run; the nth and the error of the others
    std::vector<int> outcomes;
  };
  const Case cases[] = {
      {"the first call", Ask::Nth, {.nth = 1, .error = EIO}, {EIO, 0, 0}},
      {"the third call", Ask::Nth, {.nth = 3, .error = ENOENT}, {0, 0, ENOENT, 0}},
      {"every call", Ask::Every, {.error = EACCES}, {EACCES, EACCES, EACCES}},
      {"the second to the third", Ask::Run, {.nth = 2, .last = 3, .error = EINTR},
       {0, EINTR, EINTR, 0, 0}},
      {"the second on", Ask::Run, {.nth = 2, .error = EINTR}, {0, EINTR, EINTR, EINTR}},
  };
  for (const Case& c : cases) {
    SyscallScope syscalls;
    switch (c.ask) {
      case Ask::Nth: syscalls.FailNth<&LinuxSyscalls::stat>(c.calls.nth, c.calls.error); break;
      case Ask::Every: syscalls.FailEvery<&LinuxSyscalls::stat>(c.calls.error); break;
      case Ask::Run: syscalls.Fail<&LinuxSyscalls::stat>(c.calls); break;
    }
    const int count = static_cast<int>(c.outcomes.size());
    EXPECT_EQ(StatsOfRoot(count), c.outcomes) << c.what;
    EXPECT_EQ(SyscallScope::Calls<&LinuxSyscalls::stat>(), count) << c.what;
  }
  EXPECT_EQ(StatsOfRoot(2), (std::vector<int>{0, 0})) << "the scopes' ends undid them";
}

TEST(SyscallScopeTest, APointerEntryFailsWithNull) {
  SyscallScope syscalls;
  syscalls.FailEvery<&LinuxSyscalls::opendir>(EMFILE);
  errno = 0;
  EXPECT_EQ(Syscalls().opendir("/"), nullptr);
  EXPECT_EQ(errno, EMFILE);
}

int gCallsAtHook = -1;

// The hook comes during its call, before the call answers: a SIGTERM raised there
// meets the call in its middle.
TEST(SyscallScopeTest, RunsTheHookDuringItsCall) {
  SyscallScope syscalls;
  syscalls.Fail<&LinuxSyscalls::stat>({.nth = 0, .hookAt = 2, .hook = [] {
    gCallsAtHook = SyscallScope::Calls<&LinuxSyscalls::stat>();
  }});
  EXPECT_EQ(StatsOfRoot(1), std::vector<int>{0});
  EXPECT_EQ(gCallsAtHook, -1) << "not yet";
  EXPECT_EQ(StatsOfRoot(2), (std::vector<int>{0, 0})) << "a hook fails nothing";
  EXPECT_EQ(gCallsAtHook, 2);
}

// A test's own stand-in that asks Strikes is counted and failed as the scope's own is.
TEST(SyscallScopeTest, AnOwnStandInFailsOnSchedule) {
  SyscallScope syscalls;
  syscalls.Schedule<&LinuxSyscalls::stat>({.nth = 2, .last = 2, .error = ESTALE});
  syscalls.Replace(&LinuxSyscalls::stat, [](const char* path, struct stat* status) {
    if (SyscallScope::Strikes<&LinuxSyscalls::stat>()) return -1;
    return RealSyscalls().stat(path, status);
  });
  EXPECT_EQ(StatsOfRoot(3), (std::vector<int>{0, ESTALE, 0}));
  EXPECT_EQ(SyscallScope::Calls<&LinuxSyscalls::stat>(), 3);
}

int gOwnStats = 0;

TEST(SyscallScopeTest, PutsTheRealCallsBackOnRestoreAndOnLettingThrough) {
  {
    SyscallScope syscalls;
    syscalls.Replace(&LinuxSyscalls::stat, [](const char*, struct stat* status) {
      ++gOwnStats;
      status->st_mode = S_IFDIR;
      return 0;
    });
    syscalls.FailEvery<&LinuxSyscalls::opendir>(EIO);
    StatsOfRoot(1);
    EXPECT_EQ(gOwnStats, 1) << "the stand-in answered";
    syscalls.LetThrough(&LinuxSyscalls::stat);
    EXPECT_EQ(StatsOfRoot(1), std::vector<int>{0});
    EXPECT_EQ(gOwnStats, 1) << "the real stat answered";
    EXPECT_EQ(Syscalls().opendir("/"), nullptr) << "letting one through leaves the others";
    syscalls.Restore();
    DIR* listing = Syscalls().opendir("/");
    EXPECT_NE(listing, nullptr);
    if (listing != nullptr) closedir(listing);
    syscalls.FailEvery<&LinuxSyscalls::stat>(EIO);
  }
  EXPECT_EQ(Syscalls().stat, RealSyscalls().stat) << "the scope's end put it back";
  EXPECT_EQ(SyscallScope::Calls<&LinuxSyscalls::stat>(), 0) << "and forgot its count";
}

}  // namespace
}  // namespace acctinfo
