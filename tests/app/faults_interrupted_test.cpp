// The whole door on a BBS on disk while one system call of the Linux host fails with
// EINTR every time, as on a mount whose calls are interrupted again and again. Without a
// hang-up each ends after its bounded tries with the door's own line and exit code (the
// error counts as the call's failure, so the retries and reports above it follow); with
// a hang-up that comes in the storm, the door ends on its hang-up road at once: exit 1,
// no error line, USER.SL2 closed, the terminal put back. Either way no data file changes
// and the sysop's trace has one line with the cause.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>

#include "faults_support.h"
#include "platform/linux/file_system_rules.h"
#include "platform/linux/signals.h"
#include "platform/linux/terminal.h"
#include "tests/hangup_scope.h"

namespace acctinfo {
namespace {

struct InterruptedCase {
  const char* name;
  Call call;
  const char* file;
  bool shortNodeFile;  // NODES.SL2 lacks records, so the door lengthens it
  int exitCode;
  const char* line;    // the last line, without a hang-up
  const char* cause;   // in the trace, without a hang-up
};

void PrintTo(const InterruptedCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kInterrupted = "Interrupted system call";

const InterruptedCase kCases[] = {
    {"ConfigRead", Call::Pread, "CONFIG.SL2", false, 30,
     "Runtime error 030 at read of CONFIG.SL2.", kInterrupted},
    {"UserFileRead", Call::Pread, "USER.SL2", false, 2,
     "READ Error 30 on file C:\\DATA\\USER.SL2", kInterrupted},
    {"NodeFileWrite", Call::Pwrite, "NODES.SL2", true, 2,
     "WRITE Error 29 on file C:\\DATA\\NODES.SL2", kInterrupted},
    // A lock that fails is retried as a refused one, then reported; the header read's
    // guard after it is a transfer kept out, retried for its minute.
    {"UserFileLocks", Call::Fcntl, "USER.SL2", false, 2,
     "READ Error 5 on file C:\\DATA\\USER.SL2", kInterrupted},
    {"UserFileFlock", Call::Flock, "USER.SL2", false, 2,
     "READ Error 5 on file C:\\DATA\\USER.SL2", kInterrupted},
};

// The BBS's SIGTERM comes in the third interrupted call.
int gCallsToHangup = 0;
void HangupInTheStorm(Call call, const std::string& file) {
  if (gCallsToHangup == 0 || call != Faults().fault.call || file != Faults().fault.file) return;
  if (--gCallsToHangup == 0) HangupScope::Raise();
}

class InterruptedDoorTest : public ::testing::TestWithParam<InterruptedCase> {
 protected:
  DoorOnDisk door;
  SyscallFaultScope faults;
  HangupScope hangups;

  void SetUp() override {
    // The runtime hears the host's own signal flag, and the trace names the signal.
    Host().hangupRequested = HangupPending;
    Host().hangupCause = LinuxHangupCause;
    ResetLinuxConsoleForTests();
    if (GetParam().shortNodeFile) WriteBytes(door.bbs.Nodes(), SampleNodeFile(2));
  }

  int Run(bool hangup) {
    const InterruptedCase& c = GetParam();
    gCallsToHangup = hangup ? 3 : 0;
    Faults().beforeCall = HangupInTheStorm;
    faults.Arm({c.call, c.file, 1, EINTR, true});
    FakeType("q", kLaterKeyMilliseconds);
    return door.Run();
  }

  void ExpectTheFilesAsTheyWere(const std::map<std::string, std::vector<uint8_t>>& before) {
    EXPECT_EQ(door.bbs.DataFiles(), before) << "a data file changed";
    EXPECT_FALSE(BbsFiles.userFile.isOpen);
    EXPECT_EQ(OpenFilesUnder(door.bbs.Users()), std::vector<std::string>{});
    EXPECT_FALSE(FakeTerminalLog("restore").empty()) << "the terminal is put back";
  }
};

TEST_P(InterruptedDoorTest, WithoutAHangupEndsBoundedWithTheDoorsReport) {
  const InterruptedCase& c = GetParam();
  const auto before = door.bbs.DataFiles();
  const int exitCode = Run(false);
  const std::string output = DoorOnDisk::Output();
  EXPECT_EQ(exitCode, c.exitCode) << output;
  EXPECT_TRUE(EndsWith(output, std::string(c.line) + "\r\n")) << output;
  ExpectTheFilesAsTheyWere(before);
  ExpectTrace(door.bbs.root, c.exitCode, c.cause);
}

TEST_P(InterruptedDoorTest, AHangupInTheStormEndsItAtOnce) {
  const auto before = door.bbs.DataFiles();
  const int exitCode = Run(true);
  const auto ended = std::chrono::steady_clock::now();
  const std::string output = DoorOnDisk::Output();
  ASSERT_TRUE(HangupPending()) << "the hang-up never came";
  EXPECT_EQ(exitCode, 1) << output;
  EXPECT_EQ(output.find("Error"), std::string::npos) << output;
  // The door's road from the signal to its end makes no wait; the bound is generous
  // for a machine shared with builds (bench/hangup_latency.py measures it).
  EXPECT_LT(ended - HangupScope::raisedAt(), std::chrono::milliseconds(500));
  ExpectTheFilesAsTheyWere(before);
  ExpectTrace(door.bbs.root, 1, "hang-up: SIGTERM");
}

INSTANTIATE_TEST_SUITE_P(Faults, InterruptedDoorTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A call interrupted five times in a row and then answering, with EINTR or with a restart
// code of the kernel that a file system lets out (ERESTARTSYS, 512): the caller sees the
// very screen of a run without interruptions, and the door ends normally, with no trace.
struct AnsweringCase {
  const char* name;
  Call call;
  const char* file;
  bool shortNodeFile;
};

void PrintTo(const AnsweringCase& c, std::ostream* out) { *out << c.name; }

const AnsweringCase kAnsweringCases[] = {
    {"ConfigStat", Call::Stat, "CONFIG.SL2", false},
    {"ConfigFstatfs", Call::Fstatfs, "CONFIG.SL2", false},
    {"UserFileFstat", Call::Fstat, "USER.SL2", false},
    {"NodeFileFstat", Call::Fstat, "NODES.SL2", true},
    {"UserFileLocks", Call::Fcntl, "USER.SL2", false},
    {"UserFileRead", Call::Pread, "USER.SL2", false},
    {"NodeFileWrite", Call::Pwrite, "NODES.SL2", true},
};

class InterruptedThenAnsweringTest : public ::testing::TestWithParam<AnsweringCase> {
 protected:
  struct Outcome {
    int exitCode = -1;
    std::string output;
    std::map<std::string, std::vector<uint8_t>> filesBefore, filesAfter;
  };

  // The door's run, its calls on the case's file interrupted with the error the first
  // five times, or not at all (error 0). A short node file is one record short of the
  // node count, so that the door lengthens it.
  static Outcome Run(int error) {
    const AnsweringCase& c = GetParam();
    DoorOnDisk door;
    SyscallFaultScope faults;
    ResetLinuxConsoleForTests();
    ForgetDecidedDevicesForTests();  // the door's first open asks fstatfs again
    if (c.shortNodeFile) WriteBytes(door.bbs.Nodes(), SampleNodeFile(kSampleNodeCount));
    Outcome outcome;
    outcome.filesBefore = door.bbs.DataFiles();
    if (error != 0) faults.Arm({c.call, c.file, 1, error, true, -1, -1, 5});
    FakeType("q", kLaterKeyMilliseconds);
    outcome.exitCode = door.Run();
    outcome.output = DoorOnDisk::Output();
    outcome.filesAfter = door.bbs.DataFiles();
    if (error != 0) {
      EXPECT_EQ(Faults().injected, 5) << "the calls were interrupted";
    }
    EXPECT_FALSE(BbsFiles.userFile.isOpen);
    ExpectTrace(door.bbs.root, 0, nullptr);
    return outcome;
  }
};

TEST_P(InterruptedThenAnsweringTest, ShowsTheTrueScreen) {
  const Outcome clean = Run(0);
  ASSERT_EQ(clean.exitCode, 0) << clean.output;
  ASSERT_TRUE(HasLine(clean.output, kFinalPrompt)) << clean.output;
  EXPECT_EQ(clean.filesAfter != clean.filesBefore, GetParam().shortNodeFile);
  for (int error : {EINTR, 512}) {
    SCOPED_TRACE("errno " + std::to_string(error));
    const Outcome interrupted = Run(error);
    EXPECT_EQ(interrupted.exitCode, 0);
    EXPECT_EQ(interrupted.output, clean.output);
    EXPECT_EQ(interrupted.filesAfter, clean.filesAfter);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, InterruptedThenAnsweringTest, ::testing::ValuesIn(kAnsweringCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace acctinfo
