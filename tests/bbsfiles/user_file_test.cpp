// The user file on the in-memory disk: where USER.SL2 is looked for, which bytes a user
// record is read from whatever record length the header gives, record numbers that name
// no record, and the close at every end of the program.
#include "bbsfiles/user_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbsfiles/bbs_files.h"
#include "platform/dos/dos_files.h"
#include "platform/fake/fake_terminal.h"
#include "platform/runtime.h"
#include "sharedio/shared_access.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/support/fake_host.h"

namespace acctinfo {
namespace {

using ::testing::HasSubstr;

// This has to equal the data path that SetUp gives plus USER.SL2; otherwise the file put on the
// disk is not the one that OpenUserFile looks for.
constexpr const char* kUserFileName = "C:\\BBS\\DATA\\USER.SL2";

// A header and then `records` records whose every byte holds the record's number.
std::vector<uint8_t> UserFileBytes(uint16_t recordSize, int32_t dataOffset, int records) {
  std::vector<uint8_t> bytes = EncodeUserFileHeader(UserFileHeader{recordSize, dataOffset});
  // The bytes between the header and dataOffset become 0xEE, a value no record here holds, so a
  // read that starts too early shows. dataOffset must not be below the header's length, or resize
  // would cut the header.
  bytes.resize(static_cast<size_t>(dataOffset), 0xEE);
  for (int n = 1; n <= records; ++n) bytes.insert(bytes.end(), recordSize, uint8_t(n));
  return bytes;
}

std::vector<std::string> ReadLog() {
  std::vector<std::string> reads;
  for (const std::string& line : TheFakeDisk().log) {
    if (line.rfind("read ", 0) == 0) reads.push_back(line);
  }
  return reads;
}

// The handle comes from the open user file, so the expected line has to be built before the file
// is closed.
std::string ReadLine(int64_t position, int length) {
  return "read " + std::to_string(DosHostFile(BbsFiles.userFile.file.handle)) + " " +
         std::to_string(position) + " " + std::to_string(length);
}

class UserFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSharedFileAccess();
    SharedAccess.dosVersionMajor = 6;
    SharedAccess.dosVersionMinor = 22;
    StartBbsFiles();
    BbsFiles.config.dataPath = "C:\\BBS\\DATA\\";
    StartUserFile();
  }

  FakeHostScope host;
};

TEST_F(UserFileTest, StartUpLeavesTheFileClosedWithTheHandlerInstalled) {
  EXPECT_FALSE(BbsFiles.userFile.isOpen);
  EXPECT_EQ(BbsFiles.userFile.lockDepth, 0);
  EXPECT_EQ(CurrentExitHandler(), &UserFileExitHandler);
}

TEST_F(UserFileTest, TheFileIsLookedForInTheDataDirectoryOnly) {
  struct Case {
    std::string dataPath, fileAt;
    bool opens;
  } cases[] = {
      {"C:\\BBS\\DATA\\", "C:\\BBS\\DATA\\USER.SL2", true},
      {"", "USER.SL2", true},
      {"C:\\BBS\\DATA", "C:\\BBS\\DATAUSER.SL2", true},  // nothing is put between
      {"C:\\BBS\\DATA\\", "C:\\BBS\\USER.SL2", false},    // the BBS directory is not tried
      {"C:\\BBS\\DATA\\", "USER.SL2", false},             // nor the current one
  };
  for (const Case& c : cases) {
    // Each case starts with an empty disk and log, because the open count below has to be 1 for
    // that case alone.
    ResetFakeDisk();
    AddFakeFolder("C:\\BBS\\DATA");  // so that every name reaches an open
    BbsFiles.BbsPath = "C:\\BBS\\";
    BbsFiles.config.dataPath = c.dataPath;
    AddFakeFile(c.fileAt, UserFileBytes(256, 12, 1));
    EXPECT_EQ(OpenUserFile(), c.opens) << c.dataPath << " / " << c.fileAt;
    EXPECT_EQ(BbsFiles.userFile.file.name, c.dataPath + "USER.SL2");
    EXPECT_EQ(CountFakeLog("open"), 1) << "one name only";
    if (c.opens) {
      EXPECT_EQ(BbsFiles.userFile.recordSize, 256);
    }
    CloseUserFile();
  }
  ConsoleFlush();
  EXPECT_EQ(TheFakeTerminal().output, "") << "a failed open writes nothing";
}

TEST_F(UserFileTest, RecordsAreReadFromDataOffsetOnward) {
  std::vector<uint8_t> bytes = UserFileBytes(256, 12, 3);
  UserRecord second;
  second.userName = "JOHN DOE";
  second.profile.mainLevel = 20;
  second.expiryMonth = 7;
  std::vector<uint8_t> encoded = EncodeUserRecord(second, 256);
  // Record n begins at 12 + (n - 1) * 256, so this replaces bytes 268 to 523, and records 1 and 3
  // keep their filler.
  std::copy(encoded.begin(), encoded.end(), bytes.begin() + 268);
  AddFakeFile(kUserFileName, bytes);
  ASSERT_TRUE(OpenUserFile());

  struct Case {
    int32_t n;
    int64_t position;
  } cases[] = {{1, 12}, {2, 268}, {3, 524}};
  for (const Case& c : cases) {
    TheFakeDisk().log.clear();
    UserRecordBuffer buffer;
    ReadUserRecord(buffer, c.n);
    EXPECT_THAT(ReadLog(), ::testing::ElementsAre(ReadLine(c.position, 256))) << c.n;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin() + c.position)) << c.n;
  }
  UserRecord read;
  ReadUserRecord(read, 2);
  EXPECT_EQ(read, second);
}

TEST_F(UserFileTest, ALongRecordIsCutToTheBufferAndAShortOneLeavesZeros) {
  struct Case {
    uint16_t recordSize;
    int readLength;
  } cases[] = {{300, 256}, {256, 256}, {218, 218}, {100, 100}};
  for (const Case& c : cases) {
    ResetFakeDisk();
    AddFakeFile(kUserFileName, UserFileBytes(c.recordSize, 12, 3));
    ASSERT_TRUE(OpenUserFile());
    TheFakeDisk().log.clear();
    UserRecordBuffer buffer;
    // A byte that the read neither fills nor clears stays 0xCC, which is neither the 2 of record 2
    // nor the 0 expected after it. With records of 100 bytes, record 2 is read from bytes 112 to
    // 211, and buffer bytes 100 to 255 must turn to 0.
    buffer.fill(0xCC);
    ReadUserRecord(buffer, 2);
    EXPECT_THAT(ReadLog(), ::testing::ElementsAre(ReadLine(12 + c.recordSize, c.readLength)));
    for (size_t i = 0; i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], i < size_t(c.readLength) ? 2 : 0) << c.recordSize << " byte " << i;
    }
    CloseUserFile();
  }
}

TEST_F(UserFileTest, FieldsPastAShortRecordReadAsZero) {
  // Record 1 is all 1s and records 2 to 4 follow it, so a read that ran on past its 100 bytes
  // would put 2s in these fields instead of 0.
  AddFakeFile(kUserFileName, UserFileBytes(100, 12, 4));
  ASSERT_TRUE(OpenUserFile());
  UserRecord read;
  ReadUserRecord(read, 1);
  EXPECT_EQ(read.profile.mainLevel, 0);
  EXPECT_EQ(read.profile.dailyLimit, 0);
  EXPECT_EQ(read.expiryMonth, 0);
}

TEST_F(UserFileTest, ARecordThatIsNotThereEndsTheProgramWithTheFileClosed) {
  // With three records of 100 bytes from byte 512, record 4 would begin at 812, the end of the
  // file. Records 0 and -1 would begin at 412 and 312, where there are filler bytes to read
  // without any error, so the number itself has to be refused.
  for (int32_t n : {4, 1000, 0, -1}) {
    ResetFakeDisk();
    TheFakeTerminal().output.clear();
    // Each round ends the program, so the user file is started anew to have its exit handler in
    // place for the next end.
    StartUserFile();
    // Records 0 and -1 would lie inside the bytes before record 1, not before the file.
    AddFakeFile(kUserFileName, UserFileBytes(100, 512, 3));
    ASSERT_TRUE(OpenUserFile());
    // Opening already reads the header; a refused record number must add nothing to this count.
    const size_t readsAtOpen = ReadLog().size();
    UserRecordBuffer buffer;
    EXPECT_EQ(RunUntilExit([&] { ReadUserRecord(buffer, n); }), 2) << n;
    EXPECT_THAT(TheFakeTerminal().output,
                HasSubstr(std::string("READ Error 100 on file ") + kUserFileName + "\r\n"));
    EXPECT_FALSE(BbsFiles.userFile.isOpen) << "the exit handler closes the file";
    EXPECT_TRUE(TheFakeDisk().openFiles.empty()) << n;
    if (n <= 0) {
      EXPECT_EQ(ReadLog().size(), readsAtOpen) << "record " << n << " was read";
    }
  }
}

TEST_F(UserFileTest, CloseDoesNothingBeforeOpenOrTheSecondTime) {
  CloseUserFile();
  EXPECT_EQ(CountFakeLog("close"), 0);
  AddFakeFile(kUserFileName, UserFileBytes(256, 12, 1));
  ASSERT_TRUE(OpenUserFile());
  CloseUserFile();
  CloseUserFile();
  EXPECT_EQ(CountFakeLog("close"), 1);
  EXPECT_FALSE(BbsFiles.userFile.isOpen);
}

// The handler the user file replaced, and what it saw of the user file when it ran.
bool gEarlierHandlerRan = false;
// It starts as true so that the check for false passes only if the handler ran and saw the file
// closed.
bool gUserFileOpenForEarlierHandler = true;
void EarlierHandler() {
  gEarlierHandlerRan = true;
  gUserFileOpenForEarlierHandler = BbsFiles.userFile.isOpen;
}

TEST_F(UserFileTest, TheExitHandlerReleasesAHeldLockClosesAndHandsOn) {
  gEarlierHandlerRan = false;
  gUserFileOpenForEarlierHandler = true;
  // The order matters: StartUserFile must find this handler installed, so that its own handler has
  // one to hand on to.
  SetExitHandler(EarlierHandler);
  StartUserFile();
  SharedAccess.LockingEnabled = true;
  AddFakeFile(kUserFileName, UserFileBytes(256, 12, 1));
  ASSERT_TRUE(OpenUserFile());
  ASSERT_TRUE(SharedLock(BbsFiles.userFile));
  // The lock is taken twice, yet the log below must show a single unlock, before the close: the
  // handler lets go of the whole depth at once.
  ASSERT_TRUE(SharedLock(BbsFiles.userFile));
  TheFakeDisk().log.clear();
  const std::string handle = std::to_string(DosHostFile(BbsFiles.userFile.file.handle));

  EXPECT_EQ(RunUntilExit([] { EndProgram(0); }), 0);
  EXPECT_EQ(TheFakeDisk().log,
            (std::vector<std::string>{"unlock " + handle + " 0 12", "close " + handle}));
  EXPECT_TRUE(gEarlierHandlerRan);
  EXPECT_FALSE(gUserFileOpenForEarlierHandler);
}

TEST_F(UserFileTest, AHeaderReadThatFailsAtOpenStillReleasesTheLock) {
  SharedAccess.LockingEnabled = true;
  AddFakeFile(kUserFileName, UserFileBytes(256, 12, 1));
  // The header is read under a lock, so this failure strikes while the lock is held. EBADF reaches
  // the caller's screen as DOS error 6.
  TheFakeDisk().faults.push_back({FakeCall::Read, "", 1, EBADF});
  EXPECT_EQ(RunUntilExit([] { OpenUserFile(); }), 2);
  EXPECT_THAT(TheFakeTerminal().output,
              HasSubstr(std::string("READ Error 6 on file ") + kUserFileName));
  // The text "unlock " contains "lock " too, so a count of 1 here relies on CountFakeLog matching
  // from the start of a line.
  EXPECT_EQ(CountFakeLog("lock "), 1);
  EXPECT_EQ(CountFakeLog("unlock "), 1);
  EXPECT_EQ(CountFakeLog("close "), 1);
  EXPECT_TRUE(TheFakeDisk().openFiles.empty());
}

TEST_F(UserFileTest, AfterANormalEndTheHandlerHasNothingToClose) {
  AddFakeFile(kUserFileName, UserFileBytes(256, 12, 1));
  ASSERT_TRUE(OpenUserFile());
  CloseUserFile();
  // Only what happens at the end of the program is to be seen. The handler is still installed but
  // finds isOpen false, so it neither unlocks nor closes.
  TheFakeDisk().log.clear();
  EXPECT_EQ(RunUntilExit([] { EndProgram(0); }), 0);
  EXPECT_TRUE(TheFakeDisk().log.empty());
}

}  // namespace
}  // namespace acctinfo
