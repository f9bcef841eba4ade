// The table of open files under the DOS services, on the in-memory disk: handles from 5
// up, the lowest free one first, 15 files at most as a DOS program's own table holds,
// 6 for a handle that is not open, and the regions a handle may hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/support/fake_host.h"

namespace acctinfo {
namespace {

struct DosFilesTest : ::testing::Test {
  FakeHostScope fakes;
  void SetUp() override { AddFakeFile("DATA.BIN", {'0', '1', '2', '3', '4', '5'}); }
  static uint16_t Open() {
    const DosOpenResult opened = DosOpenFile("DATA.BIN", FileAccess::ReadWrite);
    EXPECT_EQ(opened.code, 0);
    return opened.handle;
  }
};

TEST_F(DosFilesTest, HandlesAreTheLowestFreeFrom5AndTheTableHolds15) {
  std::vector<uint16_t> handles;
  for (int i = 0; i < 15; ++i) handles.push_back(Open());
  for (int i = 0; i < 15; ++i) EXPECT_EQ(handles[i], kFirstFileHandle + i);
  const int opensAsked = CountFakeLog("open ");

  // A full table answers 4 before the host is asked: a create truncates nothing.
  EXPECT_EQ(DosOpenFile("DATA.BIN", FileAccess::ReadOnly).code, kTooManyOpenFiles);
  EXPECT_EQ(DosCreateFile("DATA.BIN").code, kTooManyOpenFiles);
  EXPECT_EQ(CountFakeLog("open ") + CountFakeLog("create "), opensAsked);
  EXPECT_EQ(FakeFileSize(*FindFakeFile("DATA.BIN")), 6);

  // A freed number is the next one given, and is no handle until then.
  ASSERT_EQ(DosCloseFile(7), 0);
  ASSERT_EQ(DosCloseFile(12), 0);
  char byte = 0;
  EXPECT_EQ(DosReadAt(7, 0, &byte, 1).code, kInvalidHandle);
  EXPECT_EQ(Open(), 7);
  EXPECT_EQ(Open(), 12);
  EXPECT_EQ(DosReadAt(7, 0, &byte, 1).count, 1u);
  for (uint16_t handle : handles) EXPECT_EQ(DosCloseFile(handle), 0);
  EXPECT_TRUE(TheFakeDisk().openFiles.empty());
}

TEST_F(DosFilesTest, AHandleThatIsNotOpenIs6ForEveryService) {
  const uint16_t open = Open();
  ASSERT_EQ(DosCloseFile(open), 0);
  char byte = 0;
  for (uint16_t bad : {uint16_t{0}, uint16_t{4}, open, kHandleTableSize, uint16_t{60000}}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(DosReadAt(bad, 0, &byte, 1).code, kInvalidHandle);
    EXPECT_EQ(DosWriteAt(bad, 0, &byte, 1).code, kInvalidHandle);
    EXPECT_EQ(DosFileSize(bad).code, kInvalidHandle);
    EXPECT_EQ(DosLockHandleRegion(0, bad, 0, 1), kInvalidHandle);
    EXPECT_EQ(DosCloseFile(bad), kInvalidHandle);
    EXPECT_FALSE(DosFillZeros(bad, 6, 8, 6));
    EXPECT_EQ(HostFileOfHandle(bad), nullptr);
  }
  EXPECT_EQ(CountFakeLog("read ") + CountFakeLog("lock ") + CountFakeLog("close "), 1)
      << "only the one close reached the host";
}

TEST_F(DosFilesTest, RegionsFollowDosRulesAndAHandleHoldsEightAtMost) {
  const uint16_t handle = Open();
  ASSERT_EQ(DosLockHandleRegion(0, handle, 0, 2), 0);
  EXPECT_EQ(DosLockHandleRegion(0, handle, 1, 2), kLockViolation) << "an overlap of its own";
  EXPECT_EQ(DosLockHandleRegion(1, handle, 0, 1), kLockViolation) << "an inexact unlock";
  for (uint32_t n = 1; n < kMaxFileLocks; ++n) {
    EXPECT_EQ(DosLockHandleRegion(0, handle, 10 * n, 2), 0) << n;
  }
  EXPECT_EQ(DosLockHandleRegion(0, handle, 100, 2), kSharingBufferOverflow);
  EXPECT_EQ(TheFakeDisk().openFiles.at(DosHostFile(handle)).locks.count, kMaxFileLocks);
  ASSERT_EQ(DosLockHandleRegion(1, handle, 30, 2), 0);
  EXPECT_EQ(DosLockHandleRegion(0, handle, 100, 2), 0) << "an unlock makes room";
  EXPECT_EQ(DosLockHandleRegion(1, handle, 30, 2), kLockViolation) << "unlocked already";
  EXPECT_EQ(CountFakeLog("lock "), kMaxFileLocks + 2)
      << "the one refused for want of room among them";
  EXPECT_EQ(CountFakeLog("unlock "), 1);
}

}  // namespace
}  // namespace acctinfo
