// The whole door on a BBS on disk while one system call of the Linux host fails: each
// failure must come out as the door's own line and exit code, leave every data file as
// it was, and still let the exit handler close USER.SL2.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>

#include "faults_support.h"

namespace acctinfo {
namespace {

struct FaultCase {
  const char* name;
  SyscallFault fault;
  int exitCode;
  const char* line;     // stands on a row of its own in the output (rows, with a CR LF)
  bool lineIsLast;      // the program stopped right after it
  bool screenShown;     // the status screen reached its final prompt
  const char* cause = nullptr;  // in the sysop's trace of the stop; none for a normal end
  // Runs before each call of the stand-ins: what changes on the disk meanwhile.
  void (*beforeCall)(Call call, const std::string& file) = nullptr;
};

// The sysop's configuration program writes a new CONFIG.SL2 and renames it into place
// once the BBS files are open (at the open of NODES.SL2): the node's CONFIG.SL2 is then
// another file than the one they read, and is opened and read on its own.
void ReplaceConfigOnceOpened(Call call, const std::string& file) {
  if (call != Call::Open || file != "NODES.SL2" || CallCount(file, call) != 1) return;
  std::filesystem::copy_file("CONFIG.SL2", "CONFIG.NEW");
  std::filesystem::rename("CONFIG.NEW", "CONFIG.SL2");
}

constexpr const char* kDenied = "access denied (DOS code 5): Permission denied";
constexpr const char* kReadFault = "read fault (DOS code 30): Input/output error";

// Each file is opened once, checked with fstat (a second description, for the guards of
// transfers beside a range the file holds locked, is opened only when one is needed,
// which a run never meets); CONFIG.SL2 is opened once by the BBS files, and once more for
// the node's own copy only where that is another file. The first lock call on USER.SL2 is its header lock; every pread of
// USER.SL2 after the header is the caller's record.
const FaultCase kFaultCases[] = {
    // Opens.
    {"ConfigOpenRefused", {Call::Open, "CONFIG.SL2", 1, EACCES}, 0, kNotFoundLine, true, false,
     "/CONFIG.SL2: access denied (DOS code 5): Permission denied"},
    {"ConfigOnReadOnlyFileSystem", {Call::Open, "CONFIG.SL2", 1, EROFS}, 0, kNotFoundLine, true,
     false, "/CONFIG.SL2: access denied (DOS code 5): Read-only file system"},
    {"ConfigOpenOutOfDescriptors", {Call::Open, "CONFIG.SL2", 1, EMFILE}, 0, kNotFoundLine, true,
     false, "/CONFIG.SL2: too many open files (DOS code 4): Too many open files"},
    {"LocalConfigOpenRefused", {Call::Open, "CONFIG.SL2", 2, EACCES}, 5,
     "Runtime error 005 at open of CONFIG.SL2.", true, false, kDenied, ReplaceConfigOnceOpened},
    // Both places of the node file are named.
    {"NodesOpenRefused", {Call::Open, "NODES.SL2", 1, EACCES, true}, 0, kNotFoundLine, true,
     false, "/DATA/NODES.SL2: access denied (DOS code 5): Permission denied; open of "},
    {"UserOpenRefused", {Call::Open, "USER.SL2", 1, EROFS, true}, 0, kNotFoundLine, true, false,
     "/DATA/USER.SL2: access denied (DOS code 5): Read-only file system"},
    // Reads.
    {"ConfigReadFails", {Call::Pread, "CONFIG.SL2", 1, EIO}, 30,
     "Runtime error 030 at read of CONFIG.SL2.", true, false, kReadFault},
    {"NodeRecordReadFails", {Call::Pread, "NODES.SL2", 1, EIO}, 2,
     "READ Error 30 on file C:\\DATA\\NODES.SL2", true, false, kReadFault},
    {"UserHeaderReadFails", {Call::Pread, "USER.SL2", 1, EIO}, 2,
     "READ Error 30 on file C:\\DATA\\USER.SL2", true, false, kReadFault},
    {"UserRecordReadFails", {Call::Pread, "USER.SL2", 2, EIO}, 2,
     "READ Error 30 on file C:\\DATA\\USER.SL2", true, false, kReadFault},
    {"UserRecordReadKeepsMeetingLocks", {Call::Pread, "USER.SL2", 2, EAGAIN, true}, 2,
     "READ Error 5 on file C:\\DATA\\USER.SL2", true, false,
     "access denied (DOS code 5): Resource temporarily unavailable"},
    // A read that finds the end early is retried once after the size is looked at again.
    {"UserRecordReadShortOnce", {Call::Pread, "USER.SL2", 2, 0, false, 0}, 0, kFinalPrompt,
     false, true},
    // Locks.
    {"HeaderLockOutOfLocks", {Call::Fcntl, "USER.SL2", 1, ENOLCK}, 2, "SHARE buffer overflow",
     true, false, "sharing buffer overflow (DOS code 36): No locks available"},
    {"HeaderLockNotSupported", {Call::Fcntl, "USER.SL2", 1, EINVAL}, 2,
     "Share not detected.  Load SHARE.EXE or equivalent.", true, false,
     "invalid function (no locking) (DOS code 1): Invalid argument"},
    {"HeaderLockBadHandle", {Call::Fcntl, "USER.SL2", 1, EBADF}, 2, "Invalid file handle", true,
     false, "invalid handle (DOS code 6): Bad file descriptor"},
    // Held by another node all along: told, then the header is read all the same, and
    // that read meets the lock until its retries run out.
    {"HeaderLockNeverGranted", {Call::Fcntl, "USER.SL2", 1, EAGAIN, true}, 2,
     "LOCK Error 33 on file C:\\DATA\\USER.SL2\r\nREAD Error 5 on file C:\\DATA\\USER.SL2",
     true, false, "\"READ Error 5 on file C:\\DATA\\USER.SL2\": read of "},
    // A flock that the file system refuses outright (it has none, or no room for one) is
    // dropped for the file, and the door goes on without it.
    {"FlockNotSupported", {Call::Flock, "USER.SL2", 1, EOPNOTSUPP, true}, 0, kFinalPrompt, false,
     true},
    {"FlockOutOfLocks", {Call::Flock, "USER.SL2", 1, ENOLCK, true}, 0, kFinalPrompt, false, true},
    // The look at NODES.SL2 as it opens. (Its size for the lengthening is the one that
    // open brought; a size query that fails is in lengthen_on_disk_test.cpp.)
    {"NodeFileCheckAtOpenFails", {Call::Fstat, "NODES.SL2", 1, EIO, true}, 0, kNotFoundLine, true,
     false, "NODES.SL2: access denied (DOS code 5): Input/output error"},
    // Closes: ignored wherever the program closes a data file.
    {"UserCloseFails", {Call::Close, "USER.SL2", 1, EIO, true}, 0, kFinalPrompt, false, true},
    {"NodesCloseFails", {Call::Close, "NODES.SL2", 1, EIO, true}, 0, kFinalPrompt, false, true},
    {"ConfigCloseFails", {Call::Close, "CONFIG.SL2", 1, EIO, true}, 0, kFinalPrompt, false, true},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class SyscallFaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  DoorOnDisk door;
  SyscallFaultScope faults;
};

TEST_P(SyscallFaultTest, GivesTheDoorsLineAndLeavesTheFilesAlone) {
  const FaultCase& c = GetParam();
  const auto before = door.bbs.DataFiles();
  faults.Arm(c.fault);
  Faults().beforeCall = c.beforeCall;
  FakeType("q", kLaterKeyMilliseconds);

  const int exitCode = door.Run();

  const std::string output = DoorOnDisk::Output();
  EXPECT_GE(Faults().injected, 1) << "the fault was never reached";
  EXPECT_EQ(exitCode, c.exitCode) << output;
  EXPECT_TRUE(HasLine(output, c.line)) << output;
  if (c.lineIsLast) {
    EXPECT_TRUE(EndsWith(output, std::string(c.line) + "\r\n")) << output;
  }
  EXPECT_EQ(output.find(kFinalPrompt) != std::string::npos, c.screenShown) << output;
  EXPECT_EQ(door.bbs.DataFiles(), before) << "a data file changed";
  // The exit handler has run: USER.SL2 is closed, whatever road the door took.
  EXPECT_FALSE(BbsFiles.userFile.isOpen);
  EXPECT_EQ(OpenFilesUnder(door.bbs.root / "DATA" / "USER.SL2"), std::vector<std::string>{});
  EXPECT_FALSE(FakeTerminalLog("restore").empty()) << "the terminal is put back";
  ExpectTrace(door.bbs.root, c.exitCode, c.cause);
}

INSTANTIATE_TEST_SUITE_P(Faults, SyscallFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// When the program ends normally it closes everything it opened; only a stop leaves the
// BBS files to the end of the process.
TEST(SyscallFaultCloseTest, ANormalEndLeavesNoDescriptorOnAnyFile) {
  DoorOnDisk door;
  SyscallFaultScope faults;
  FakeType("q", kLaterKeyMilliseconds);
  ASSERT_EQ(door.Run(), 0) << DoorOnDisk::Output();
  EXPECT_EQ(OpenFilesUnder(door.bbs.root), std::vector<std::string>{});
  EXPECT_TRUE(Faults().fileOfFd.empty());
}

}  // namespace
}  // namespace acctinfo
