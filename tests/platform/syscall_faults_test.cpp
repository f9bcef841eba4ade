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
  struct Case {
    const char* what;
    int nth;  // 0: every call
    int error;
    std::vector<int> outcomes;
  };
  const Case cases[] = {
      {"the first call", 1, EIO, {EIO, 0, 0}},
      {"the third call", 3, ENOENT, {0, 0, ENOENT, 0}},
      {"every call", 0, EACCES, {EACCES, EACCES, EACCES}},
  };
  for (const Case& c : cases) {
    SyscallScope syscalls;
    if (c.nth > 0) {
      syscalls.FailNth<&LinuxSyscalls::stat>(c.nth, c.error);
    } else {
      syscalls.FailEvery<&LinuxSyscalls::stat>(c.error);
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
