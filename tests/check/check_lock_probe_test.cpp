// The two-process lock probe: on a real file, a lock far past the records is seen by a
// second process, while every byte a node could lock stays free for the nodes; through
// the system-call table, which the probe's children inherit, each way a lock call can
// go wrong gives its outcome, a lock call that never comes back is cut off at the bound,
// and no child is left behind.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "check/check_lock_probe.h"
#include "platform/linux/description_locks.h"
#include "tests/check/check_support.h"

namespace acctinfo {
namespace {

// No child of this process is left, running or unreaped.
bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

class LockProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bbs.root.empty());
    file = bbs.data + "USER.SL2";
  }
  ScratchNode bbs;
  CheckScope scope;
  std::string file;
};

TEST_F(LockProbeTest, ASecondProcessSeesTheLockAndNoRecordIsEverHeld) {
  // Another node holds every byte below the probe's: the probe neither waits for it nor
  // meets it, and it stays free of the probe's lock before and after.
  const int node = open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(node, 0);
  ASSERT_EQ(SetOfdLock(node, F_WRLCK, 0, kProbeLockOffset), 0);

  const LockProbeFacts facts = ProbeRegionLocks(file, kDefaultProbeBoundMilliseconds);
  EXPECT_EQ(facts.outcome, LockProbe::KeptApart);
  EXPECT_EQ(facts.error, 0);
  EXPECT_TRUE(NoChildLeft());

  // The probe's lock went with its process.
  const int other = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  bool conflict = true;
  ASSERT_EQ(ProbeOfdLock(other, F_WRLCK, kProbeLockOffset, kProbeLockLength, conflict), 0);
  EXPECT_FALSE(conflict);
  close(other);
  close(node);
}

TEST_F(LockProbeTest, AFileThatIsNotThereIsNotProbed) {
  const LockProbeFacts facts = ProbeRegionLocks(bbs.root + "/gone", 500);
  EXPECT_EQ(facts.outcome, LockProbe::NotRun);
  EXPECT_EQ(facts.error, ENOENT);
  EXPECT_TRUE(NoChildLeft());
}

// How the stand-in answers the lock calls on the probe's byte; every other call is real.
enum class Answer : uint8_t { Real, Refuse, Hang, NoConflict };
struct Script {
  Answer lock = Answer::Real;   // F_OFD_SETLK that takes the lock
  Answer probe = Answer::Real;  // F_OFD_GETLK
  int error = 0;
};
Script script;

[[noreturn]] void HangForEver() {
  for (;;) pause();
}

int ScriptedFcntl(int fd, int command, void* argument) {
  auto* request = static_cast<struct flock*>(argument);
  if ((command == F_OFD_SETLK || command == F_OFD_GETLK) && request->l_start == kProbeLockOffset &&
      request->l_type != F_UNLCK) {
    const Answer answer = command == F_OFD_SETLK ? script.lock : script.probe;
    if (answer == Answer::Hang) HangForEver();
    if (answer == Answer::Refuse) {
      errno = script.error;
      return -1;
    }
    if (answer == Answer::NoConflict) {
      request->l_type = F_UNLCK;
      return 0;
    }
  }
  return RealSyscalls().fcntl(fd, command, argument);
}

struct ProbeCase {
  const char* what;
  Script script;
  LockProbe outcome;
  int error;
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.what; }

const ProbeCase kProbeCases[] = {
    {"locks that do not reach another process", {Answer::Real, Answer::NoConflict, 0},
     LockProbe::NotKeptApart, 0},
    {"a file system without locks", {Answer::Refuse, Answer::Real, EOPNOTSUPP},
     LockProbe::LockRefused, EOPNOTSUPP},
    {"out of locks", {Answer::Refuse, Answer::Real, ENOLCK}, LockProbe::LockRefused, ENOLCK},
    {"the second process cannot ask", {Answer::Real, Answer::Refuse, EIO}, LockProbe::ProbeFailed,
     EIO},
    {"a lock that never comes back", {Answer::Hang, Answer::Real, 0}, LockProbe::NoAnswer, 0},
    {"a question that never comes back", {Answer::Real, Answer::Hang, 0}, LockProbe::NoAnswer, 0},
};

class LockProbeCaseTest : public LockProbeTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(LockProbeCaseTest, GivesItsOutcomeWithinTheBoundAndLeavesNoChild) {
  const ProbeCase& c = GetParam();
  script = c.script;
  scope.syscalls.Replace(&LinuxSyscalls::fcntl, ScriptedFcntl);
  const LockProbeFacts facts = ProbeRegionLocks(file, 300);
  EXPECT_EQ(facts.outcome, c.outcome);
  EXPECT_EQ(facts.error, c.error);
  EXPECT_EQ(facts.boundMilliseconds, 300);
  EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Table, LockProbeCaseTest, ::testing::ValuesIn(kProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) {
                           return CaseName(info.param.what);
                         });

}  // namespace
}  // namespace acctinfo
