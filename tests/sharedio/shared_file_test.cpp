// The shared record file on the fake disk: the header read under one lock and unlock,
// the nesting counter, the close that releases a held lock once, record positions, and
// the failures that are reported and those that end the program.
#include "sharedio/shared_file.h"

#include <cstring>

#include "sharedio/shared_access.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/sharedio/sharedio_support.h"

namespace acctinfo {
namespace {

// A user file: header with record size 256 and record 1 at byte 12, then four records,
// record n filled with the byte n.
std::vector<uint8_t> UserFileBytes() {
  std::vector<uint8_t> bytes = {0x01, 0x00, 0x00, 0x01, 0x0C, 0x00, 0x00, 0x00,
                                0xEE, 0xEE, 0xEE, 0xEE};
  for (uint8_t n = 1; n <= 4; ++n) bytes.insert(bytes.end(), 256, n);
  return bytes;
}

struct SharedFileTest : SharedIoTest {
  SharedFile shared;
  SharedFileTest() {
    AddFakeFile(kUserFile, UserFileBytes());
    SetFileOpenMode(kOpenModeReadWriteDenyNone);
    StartSharedFileAccess();
    SharedAccess.dosVersionMajor = 6;
    SharedAccess.dosVersionMinor = 22;
    shared = SharedAccess.SharedFileTemplate;
    AssignFile(shared.file, kUserFile);
  }
  std::string Handle() const { return std::to_string(DosHostFile(shared.file.handle)); }
  int RegionCalls() { return CountFakeLog("lock ") + CountFakeLog("unlock "); }
};

TEST_F(SharedFileTest, TemplateIsClosedWithAZeroedHeader) {
  SharedAccess.SharedFileTemplate.isOpen = true;
  SharedAccess.SharedFileTemplate.lockDepth = 4;
  SharedAccess.SharedFileTemplate.header.fill(0x55);
  StartSharedFileAccess();
  EXPECT_FALSE(SharedAccess.SharedFileTemplate.isOpen);
  EXPECT_FALSE(SharedAccess.SharedFileTemplate.file.isOpen);
  EXPECT_EQ(SharedAccess.SharedFileTemplate.lockDepth, 0);
  EXPECT_EQ(SharedAccess.SharedFileTemplate.recordSize, 0);
  EXPECT_EQ(SharedAccess.SharedFileTemplate.dataOffset, 0);
  for (uint8_t byte : SharedAccess.SharedFileTemplate.header) EXPECT_EQ(byte, 0);
}

TEST_F(SharedFileTest, OpenWithLockingReadsTheHeaderBetweenOneLockAndItsUnlock) {
  SharedAccess.LockingEnabled = true;
  ASSERT_TRUE(SharedOpen(shared));
  EXPECT_TRUE(shared.isOpen);
  EXPECT_EQ(shared.lockDepth, 0);
  EXPECT_EQ(shared.recordSize, 256);
  EXPECT_EQ(shared.dataOffset, 12);
  EXPECT_EQ(shared.header[8], 0xEE);
  // The path is opened as written, with no look at it before.
  const std::vector<std::string> expected = {"open " + FakePath(kUserFile),
                                             "lock " + Handle() + " 0 12",
                                             "read " + Handle() + " 0 12",
                                             "unlock " + Handle() + " 0 12"};
  EXPECT_EQ(TheFakeDisk().log, expected);
  EXPECT_EQ(Output(), "");
}

TEST_F(SharedFileTest, OpenWithLockingOffReadsTheHeaderWithoutALockCall) {
  ASSERT_TRUE(SharedOpen(shared));
  EXPECT_EQ(shared.recordSize, 256);
  EXPECT_EQ(shared.dataOffset, 12);
  EXPECT_EQ(RegionCalls(), 0);
  // The depth is counted all the same.
  EXPECT_TRUE(SharedLock(shared));
  EXPECT_EQ(shared.lockDepth, 1);
  SharedUnlock(shared);
  EXPECT_EQ(shared.lockDepth, 0);
  EXPECT_EQ(RegionCalls(), 0);
}

TEST_F(SharedFileTest, OpenOfAMissingFileAnswersFalseAndWritesNothing) {
  AssignFile(shared.file, "C:\\BBS\\DATA\\NOUSER.SL2");
  EXPECT_FALSE(SharedOpen(shared));
  EXPECT_FALSE(shared.isOpen);
  EXPECT_EQ(ReadAndClearIoResult(), 0);  // the code was taken and dropped
  EXPECT_EQ(Output(), "");
}

TEST_F(SharedFileTest, NestedLocksCallDosOnlyAtTheOutermostLevel) {
  SharedAccess.LockingEnabled = true;
  ASSERT_TRUE(SharedOpen(shared));
  TheFakeDisk().log.clear();
  std::vector<int> depths;
  EXPECT_TRUE(SharedLock(shared));
  depths.push_back(shared.lockDepth);
  EXPECT_TRUE(SharedLock(shared));
  depths.push_back(shared.lockDepth);
  SharedUnlock(shared);
  depths.push_back(shared.lockDepth);
  EXPECT_EQ(CountFakeLog("unlock "), 0);
  SharedUnlock(shared);
  depths.push_back(shared.lockDepth);
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 1, 0}));
  EXPECT_EQ(CountFakeLog("lock "), 1);
  EXPECT_EQ(CountFakeLog("unlock "), 1);

  SharedUnlock(shared);  // at depth 0: nothing
  EXPECT_EQ(shared.lockDepth, 0);
  EXPECT_EQ(RegionCalls(), 2);
}

TEST_F(SharedFileTest, CloseAtDepthThreeUnlocksOnceThenCloses) {
  SharedAccess.LockingEnabled = true;
  ASSERT_TRUE(SharedOpen(shared));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(SharedLock(shared));
  TheFakeDisk().log.clear();
  const std::vector<std::string> expected = {"unlock " + Handle() + " 0 12", "close " + Handle()};
  SharedClose(shared);
  EXPECT_EQ(TheFakeDisk().log, expected);
  EXPECT_EQ(shared.lockDepth, 0);
  EXPECT_FALSE(shared.isOpen);

  SharedClose(shared);  // closed already: no close call
  EXPECT_EQ(CountFakeLog("close "), 1);
}

TEST_F(SharedFileTest, CloseOfAFileNeverOpenedCallsNothing) {
  SharedClose(shared);
  EXPECT_TRUE(TheFakeDisk().log.empty());
}

TEST_F(SharedFileTest, FailedCloseIsDropped) {
  ASSERT_TRUE(SharedOpen(shared));
  TheFakeDisk().openFiles.clear();  // the disk has no such handle: close gives 6
  EXPECT_EQ(RunUntilExit([&] { SharedClose(shared); }), -1);
  EXPECT_FALSE(shared.isOpen);
  EXPECT_EQ(ReadAndClearIoResult(), 0);
  EXPECT_EQ(Output(), "");
}

// A close that fails interrupted while the caller hangs up ends the program inside the
// close, on the hang-up road, whose exit handlers close the user file again if it is
// still marked open: the file is marked closed before the close, which is made once.
TEST_F(SharedFileTest, CloseThatEndsTheProgramLeavesTheFileMarkedClosed) {
  ASSERT_TRUE(SharedOpen(shared));
  TheFakeDisk().faults.push_back({FakeCall::Close, FakePath(kUserFile), 1, EINTR});
  TheFakeTerminal().hangupRequested = true;
  EXPECT_EQ(RunUntilExit([&] { SharedClose(shared); }), 1);
  EXPECT_FALSE(shared.isOpen);
  SharedClose(shared);
  EXPECT_EQ(CountFakeLog("close "), 1);
}

TEST_F(SharedFileTest, RecordsAreReadAtTheirPositionWithoutALock) {
  SharedAccess.LockingEnabled = true;
  ASSERT_TRUE(SharedOpen(shared));
  TheFakeDisk().log.clear();
  uint8_t record[256];
  for (int32_t n : {1, 3}) {
    std::memset(record, 0, sizeof record);
    SharedReadRecord(shared, n, record, sizeof record);
    EXPECT_EQ(record[0], n);
    EXPECT_EQ(record[255], n);
  }
  const std::vector<std::string> expected = {"read " + Handle() + " 12 256",
                                             "read " + Handle() + " 524 256"};
  EXPECT_EQ(TheFakeDisk().log, expected);
  EXPECT_EQ(RegionCalls(), 0);
}

TEST_F(SharedFileTest, RecordLongerThanTheBufferIsReadOnlyAsFarAsTheBufferHolds) {
  ASSERT_TRUE(SharedOpen(shared));
  TheFakeDisk().log.clear();
  uint8_t record[300];
  std::memset(record, 0xEE, sizeof record);
  SharedReadRecord(shared, 1, record, 100);
  EXPECT_EQ(TheFakeDisk().log, std::vector<std::string>{"read " + Handle() + " 12 100"});
  EXPECT_EQ(record[99], 1);
  EXPECT_EQ(record[100], 0xEE) << "nothing past the buffer's end";
}

TEST(RecordPosition, CountsFromOneInThirtyTwoBits) {
  SharedFile shared;
  shared.recordSize = 256;
  shared.dataOffset = 12;
  struct Case {
    int32_t n;
    int32_t position;
  };
  for (const Case& c : {Case{1, 12}, Case{3, 524}, Case{0, -244}, Case{-1, -500},
                        Case{8388609, static_cast<int32_t>(0x80000000u + 12)}}) {
    EXPECT_EQ(RecordPosition(shared, c.n), c.position) << c.n;
  }
}

TEST_F(SharedFileTest, RecordZeroIsAReadErrorNotACrash) {
  ASSERT_TRUE(SharedOpen(shared));
  uint8_t record[256];
  EXPECT_EQ(RunUntilExit([&] { SharedReadRecord(shared, 0, record, sizeof record); }), 2);
  EXPECT_EQ(Output(), "READ Error 100 on file C:\\BBS\\DATA\\USER.SL2\r\n");
}

TEST_F(SharedFileTest, RecordReadOnAClosedFileFailsWith103) {
  uint8_t record[256];
  EXPECT_EQ(RunUntilExit([&] { SharedReadRecord(shared, 1, record, sizeof record); }), 2);
  EXPECT_EQ(Output(), "READ Error 103 on file C:\\BBS\\DATA\\USER.SL2\r\n");
}

// A header lock refused at open is reported and the header is read all the same, without
// the lock: while the other node keeps it, the read waits it out and ends in its report.
TEST_F(SharedFileTest, HeaderLockRefusedAtOpenThenTheHeaderKeptIsAReadError) {
  SharedAccess.LockingEnabled = true;
  FindFakeFile(kUserFile)->peerLocks.push_back({0, 12});
  ScriptWaits(kLockAttempts + 121);
  EXPECT_EQ(RunUntilExit([&] { SharedOpen(shared); }), 2);
  EXPECT_EQ(CountFakeLog("lock "), kLockAttempts);
  EXPECT_EQ(CountFakeLog("read " + Handle() + " 0 12"), 121);
  EXPECT_EQ(CountFakeLog("unlock "), 0);
  EXPECT_EQ(WaitsMade(), static_cast<size_t>(kLockAttempts + 121));
  EXPECT_EQ(Output(),
            "LOCK Error 33 on file C:\\BBS\\DATA\\USER.SL2\r\n"
            "READ Error 5 on file C:\\BBS\\DATA\\USER.SL2\r\n");
}

// The other node lets go after the door has given up the lock: the read gets the true
// header once its conflicts are waited out, and the open succeeds with it.
TEST_F(SharedFileTest, HeaderLockRefusedAtOpenThenLetGoReadsTheTrueHeader) {
  SharedAccess.LockingEnabled = true;
  TheFakeDisk().faults = {{FakeCall::Lock, "", 1, EAGAIN, kLockAttempts},
                          {FakeCall::Read, "", 1, EACCES},
                          {FakeCall::Read, "", 2, EAGAIN}};
  ScriptWaits(kLockAttempts + 2);
  ASSERT_TRUE(SharedOpen(shared));
  EXPECT_TRUE(shared.isOpen);
  EXPECT_EQ(shared.lockDepth, 0);
  EXPECT_EQ(shared.recordSize, 256);
  EXPECT_EQ(shared.dataOffset, 12);
  EXPECT_EQ(shared.header[8], 0xEE);
  EXPECT_EQ(CountFakeLog("lock "), kLockAttempts);
  EXPECT_EQ(CountFakeLog("read " + Handle() + " 0 12"), 3);
  EXPECT_EQ(CountFakeLog("unlock "), 0);  // nothing to give back
  EXPECT_EQ(WaitsMade(), static_cast<size_t>(kLockAttempts + 2));
  EXPECT_EQ(Output(), "LOCK Error 33 on file C:\\BBS\\DATA\\USER.SL2\r\n");
}

TEST_F(SharedFileTest, FailedUnlockIsReportedAndTheProgramGoesOn) {
  SharedAccess.LockingEnabled = true;
  ASSERT_TRUE(SharedOpen(shared));
  ASSERT_TRUE(SharedLock(shared));
  TheFakeDisk().faults.push_back({FakeCall::Unlock, "", 1, EAGAIN, kLockAttempts});
  EXPECT_EQ(RunUntilExit([&] { SharedUnlock(shared); }), -1);
  EXPECT_EQ(shared.lockDepth, 0);
  EXPECT_EQ(CountFakeLog("unlock "), 1 + kLockAttempts);  // the open's, then the failed one
  EXPECT_EQ(Output(), "UNLOCK Error 33 on file C:\\BBS\\DATA\\USER.SL2\r\n");
}

TEST_F(SharedFileTest, HeaderReadUnderAnOuterLockKeepsTheRegionHeld) {
  SharedAccess.LockingEnabled = true;
  ASSERT_TRUE(SharedOpen(shared));
  ASSERT_TRUE(SharedLock(shared));
  TheFakeDisk().log.clear();
  uint8_t header[12] = {};
  SharedReadHeader(shared, header);
  EXPECT_EQ(header[3], 0x01);
  EXPECT_EQ(shared.lockDepth, 1);
  EXPECT_EQ(RegionCalls(), 0);
}

}  // namespace
}  // namespace acctinfo
