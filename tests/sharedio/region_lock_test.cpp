// The region lock on the fake disk: the DOS version it insists on, the switch that turns
// it off, its retries and waits, and the DOS answers that end the program. Also the
// start-up step that fixes the version and the switch.
#include "sharedio/region_lock.h"

#include "sharedio/shared_access.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/sharedio/sharedio_support.h"

namespace acctinfo {
namespace {

struct RegionLockTest : SharedIoTest {
  RecordFile file;
  RegionLockTest() {
    AddFakeFile(kUserFile, CountingBytes(64));
    file = OpenFake(kUserFile);
  }
};

// DOS function 30h answers the major version in AL and the minor in AH.
void ScriptDosVersion(uint8_t major, uint8_t minor) {
  FakePcReply reply;
  reply.ax = MakeWord(minor, major);
  FakePcAnswerFunction(0x21, 0x30, reply);
}

struct VersionCase {
  uint8_t major;
  uint8_t minor;
  bool goesOn;
};

struct DosVersionTest : RegionLockTest, ::testing::WithParamInterface<VersionCase> {};

TEST_P(DosVersionTest, LocksOnlyFromDos330On) {
  const VersionCase& c = GetParam();
  ScriptDosVersion(c.major, c.minor);
  StartSharedFileAccess();
  EXPECT_EQ(SharedAccess.dosVersionMajor, c.major);
  EXPECT_EQ(SharedAccess.dosVersionMinor, c.minor);
  SharedAccess.LockingEnabled = true;

  DosCode code = 0xFFFF;
  int exitCode = RunUntilExit([&] { code = LockRegion(kLockOperation, file, 0, 12); });
  if (c.goesOn) {
    EXPECT_EQ(exitCode, -1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(CountFakeLog("lock "), 1);
    EXPECT_EQ(Output(), "");
  } else {
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(CountFakeLog("lock "), 0);
    EXPECT_EQ(Output(), "DOS 3.3 or higher is required for running multinode systems.\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, DosVersionTest,
                         ::testing::Values(VersionCase{3, 20, false}, VersionCase{2, 11, false},
                                           VersionCase{3, 30, true}, VersionCase{4, 0, true},
                                           VersionCase{6, 22, true}));

TEST_F(RegionLockTest, StartUpTurnsLockingOffAndAnOffLockCallsNothingEvenOnDos2) {
  ScriptDosVersion(2, 11);
  SharedAccess.LockingEnabled = true;
  StartSharedFileAccess();
  EXPECT_FALSE(SharedAccess.LockingEnabled);
  TheFakeDisk().files.begin()->second.peerLocks.push_back({0, 64});

  DosCode locked = 0xFFFF, unlocked = 0xFFFF;
  int exitCode = RunUntilExit([&] {
    locked = LockRegion(kLockOperation, file, 0, 12);
    unlocked = LockRegion(kUnlockOperation, file, 0, 12);
  });
  EXPECT_EQ(exitCode, -1);
  EXPECT_EQ(locked, 0);
  EXPECT_EQ(unlocked, 0);
  EXPECT_EQ(CountFakeLog("lock "), 0);
  EXPECT_EQ(CountFakeLog("unlock "), 0);
  EXPECT_EQ(Output(), "");
}

TEST_F(RegionLockTest, RegionHeldByAnotherNodeIsTried46TimesWithAWaitAfterEach) {
  SharedAccess.LockingEnabled = true;
  TheFakeDisk().files.begin()->second.peerLocks.push_back({4, 4});
  ScriptWaits(46);
  DosCode code = LockRegion(kLockOperation, file, 0, 12);
  EXPECT_EQ(code, 33);
  EXPECT_EQ(CountFakeLog("lock "), 46);
  EXPECT_EQ(WaitsMade(), 46u);
  EXPECT_TRUE(TheFakePc().tickCounts.empty());
  EXPECT_EQ(Output(), "");  // the caller reports it
}

TEST_F(RegionLockTest, RegionFreedAfterTwoRefusalsIsLockedAfterTwoWaits) {
  SharedAccess.LockingEnabled = true;
  TheFakeDisk().faults = {{FakeCall::Lock, "", 1, EAGAIN}, {FakeCall::Lock, "", 2, EACCES}};
  ScriptWaits(2);
  EXPECT_EQ(LockRegion(kLockOperation, file, 0, 12), 0);
  EXPECT_EQ(CountFakeLog("lock "), 3);
  EXPECT_EQ(WaitsMade(), 2u);
  // The region is really held now: a second lock of it through the same handle is
  // refused by the disk.
  EXPECT_EQ(LockRecordFileRegion(kLockOperation, file, 0, 12), 33);
}

struct ShareErrorCase {
  int error;  // the host's answer to the lock
  const char* message;
};

struct ShareErrorTest : RegionLockTest, ::testing::WithParamInterface<ShareErrorCase> {};

TEST_P(ShareErrorTest, EndsAtTheFirstAnswerWithoutWaiting) {
  SharedAccess.LockingEnabled = true;
  Multitasking.DelayMethod = 2;  // with no tick readings scripted, a wait would throw
  TheFakeDisk().faults.push_back({FakeCall::Lock, "", 1, GetParam().error});
  int exitCode = RunUntilExit([&] { LockRegion(kLockOperation, file, 0, 12); });
  EXPECT_EQ(exitCode, 2);
  EXPECT_EQ(Output(), std::string("\r\n") + GetParam().message + "\r\n");
  EXPECT_EQ(CountFakeLog("lock "), 1);
  EXPECT_EQ(FakePcCountOf(FakePcCallKind::TickCount), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ShareErrorTest,
    ::testing::Values(ShareErrorCase{EINVAL, "Share not detected.  Load SHARE.EXE or equivalent."},
                      ShareErrorCase{EBADF, "Invalid file handle"},
                      ShareErrorCase{ENOLCK, "SHARE buffer overflow"}));

TEST_F(RegionLockTest, UnlockOfAClosedFileIsAnInvalidHandle) {
  SharedAccess.LockingEnabled = true;
  CloseFile(file);
  int exitCode = RunUntilExit([&] { LockRegion(kUnlockOperation, file, 0, 12); });
  EXPECT_EQ(exitCode, 2);
  EXPECT_EQ(Output(), "\r\nInvalid file handle\r\n");
}

TEST_F(RegionLockTest, OtherCodesPassReportShareErrorBy) {
  for (DosCode code : {0, 5, 33, 100}) {
    EXPECT_EQ(RunUntilExit([&] { ReportShareError(code, file); }), -1) << code;
  }
  EXPECT_EQ(Output(), "");
}

}  // namespace
}  // namespace acctinfo
