// Opening, creating, reading, writing, sizing and closing real files through the Linux
// file services: the codes of a failed open, short reads and writes, truncation, and the
// handle rules.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/files_internal.h"
#include "tests/platform/linux_files_support.h"

namespace acctinfo {
namespace {

// Each test gets a fresh dir and a fresh host, so the handle table starts empty and no test sees
// another's handles or files.
class LinuxFilesTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test builds file names on an
  // empty path.
  void SetUp() override { ASSERT_FALSE(dir.path.empty()); }

  // Uses EXPECT because ASSERT needs a function that returns void: after a failed open the test
  // goes on with whatever handle the result holds.
  uint16_t Open(const std::string& name, FileAccess access = FileAccess::ReadWrite) {
    DosOpenResult opened = host.openFile(dir / name, access);
    EXPECT_EQ(opened.code, 0) << name;
    return opened.handle;
  }

  // The buffer is made as long as the request and then cut to the count the service reports, so
  // comparing the returned string checks the count and the bytes together.
  std::string Read(uint16_t handle, int64_t position, uint32_t length, DosCode& code) {
    std::string buffer(length, '\0');
    DosTransferResult result = host.readAt(handle, position, buffer.data(), length);
    code = result.code;
    buffer.resize(result.count);
    return buffer;
  }

  // Declared before host and so destroyed after it: the handle table is reset while dir still
  // exists.
  ScratchDir dir;
  LinuxDosFiles host;
};

TEST_F(LinuxFilesTest, OpenRefusesWhatIsNotThereOrNotAFile) {
  ASSERT_EQ(mkdir((dir / "SUB").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0644), 0);
  // The codes are the DOS ones: 2 for a missing file, 3 for a missing folder on the way to it, 5
  // for a name that exists but is no regular file.
  struct Case {
    std::string name;
    DosCode code;
  };
  // A FIFO with no writer would block a plain open forever: it must be refused at once.
  const Case cases[] = {{"MISSING.DAT", 2}, {"NODIR/X.DAT", 3}, {"SUB", 5}, {"PIPE", 5}};
  for (const Case& c : cases) {
    for (FileAccess access : {FileAccess::ReadOnly, FileAccess::ReadWrite}) {
      DosOpenResult opened = host.openFile(dir / c.name, access);
      EXPECT_EQ(opened.code, c.code) << c.name;
      // Reached only when a refusal failed to happen; it keeps the unexpected handle from staying
      // open for the next case.
      if (opened.code == 0) host.closeFile(opened.handle);
    }
  }
  EXPECT_EQ(host.createFile(dir / "NODIR/NEW.DAT").code, 3);
  EXPECT_EQ(host.createFile(dir / "PIPE").code, 5);
}

TEST_F(LinuxFilesTest, ShortReadsStopAtTheEndOfTheFile) {
  WriteBytes(dir / "TEN.DAT", "0123456789");
  uint16_t handle = Open("TEN.DAT", FileAccess::ReadOnly);
  struct Case {
    int64_t position;
    uint32_t length;
    std::string bytes;
  };
  // From position 4, ten bytes are asked for and the six up to the end come back. At the end, past
  // it or before the start the count is 0, and the code is still 0: a short read is no error.
  const Case cases[] = {{0, 10, "0123456789"}, {4, 10, "456789"}, {9, 1, "9"},
                        {10, 5, ""},           {1000, 5, ""},     {3, 0, ""},
                        {-1, 4, ""}};
  for (const Case& c : cases) {
    DosCode code = 99;
    EXPECT_EQ(Read(handle, c.position, c.length, code), c.bytes) << c.position;
    EXPECT_EQ(code, 0) << c.position;
  }
  EXPECT_EQ(host.closeFile(handle), 0);
}

TEST_F(LinuxFilesTest, WritesExtendTheFileAndTheSizeFollows) {
  WriteBytes(dir / "F.DAT", "abc");
  uint16_t handle = Open("F.DAT");
  EXPECT_EQ(host.fileSize(handle).size, 3);
  // Position 5 lies two bytes past the end of "abc", so bytes 3 and 4 become zeros and the size is
  // 5 + 2 = 7.
  DosTransferResult wrote = host.writeAt(handle, 5, "XY", 2);
  EXPECT_EQ(wrote.code, 0);
  EXPECT_EQ(wrote.count, 2u);
  DosSizeResult size = host.fileSize(handle);
  EXPECT_EQ(size.code, 0);
  EXPECT_EQ(size.size, 7);
  DosTransferResult none = host.writeAt(handle, 0, "ZZZ", 0);
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.count, 0u);
  DosTransferResult negative = host.writeAt(handle, -4, "ZZZ", 3);
  EXPECT_EQ(negative.count, 0u);
  EXPECT_EQ(host.closeFile(handle), 0);
  // Also shows that the empty and the negative write changed nothing. The length 7 is needed,
  // since a plain literal would end at the first zero byte.
  EXPECT_EQ(ReadBytes(dir / "F.DAT"), std::string("abc\0\0XY", 7));
}

TEST_F(LinuxFilesTest, CreateTruncatesTheFileOfAnyCase) {
  WriteBytes(dir / "nodes.sl2", "old contents");
  DosOpenResult created = host.createFile(dir / "NODES.SL2");
  ASSERT_EQ(created.code, 0);
  EXPECT_EQ(host.fileSize(created.handle).size, 0);
  EXPECT_EQ(host.writeAt(created.handle, 0, "new", 3).count, 3u);
  EXPECT_EQ(host.closeFile(created.handle), 0);
  EXPECT_EQ(ReadBytes(dir / "nodes.sl2"), "new");
  // The exact upper-case name must not exist: create reused the lower-case file and made no second
  // one beside it.
  EXPECT_EQ(ReadBytes(dir / "NODES.SL2"), "<missing>");

  DosOpenResult fresh = host.createFile(dir / "FRESH.DAT");
  ASSERT_EQ(fresh.code, 0);
  EXPECT_EQ(host.closeFile(fresh.handle), 0);
  EXPECT_EQ(ReadBytes(dir / "FRESH.DAT"), "");
}

TEST_F(LinuxFilesTest, ReadOnlyHandleRefusesWrites) {
  WriteBytes(dir / "R.DAT", "abc");
  uint16_t handle = Open("R.DAT", FileAccess::ReadOnly);
  DosTransferResult wrote = host.writeAt(handle, 0, "X", 1);
  EXPECT_EQ(wrote.code, 5);
  EXPECT_EQ(wrote.count, 0u);
  EXPECT_EQ(host.closeFile(handle), 0);
  EXPECT_EQ(ReadBytes(dir / "R.DAT"), "abc");
}

TEST_F(LinuxFilesTest, HandlesAreSmallNumbersAboveTheDosDevicesAndInvalidOnceClosed) {
  WriteBytes(dir / "H.DAT", "abc");
  uint16_t first = Open("H.DAT");
  uint16_t second = Open("H.DAT");
  EXPECT_GE(first, kFirstFileHandle);
  EXPECT_NE(first, second);
  EXPECT_EQ(host.closeFile(first), 0);
  char byte = 0;
  // 0 and 4 are the ends of the DOS device range, first has just been closed, and 60000 was never
  // given out; second stays open throughout.
  for (uint16_t bad : {uint16_t{0}, uint16_t{4}, first, uint16_t{60000}}) {
    EXPECT_EQ(host.readAt(bad, 0, &byte, 1).code, 6) << bad;
    EXPECT_EQ(host.writeAt(bad, 0, &byte, 1).code, 6) << bad;
    EXPECT_EQ(host.fileSize(bad).code, 6) << bad;
    EXPECT_EQ(host.lockHandleRegion(0, bad, 0, 12), 6) << bad;
    EXPECT_EQ(host.closeFile(bad), 6) << bad;
  }
  EXPECT_EQ(Open("H.DAT"), first);  // the freed number comes back
  EXPECT_EQ(host.readAt(second, 0, &byte, 1).count, 1u);
  // Succeeds though this number was refused above, because the reopening made it valid again.
  EXPECT_EQ(host.closeFile(first), 0);
  EXPECT_EQ(host.closeFile(second), 0);
}

// A handle opens one description; a second, for the guards of its transfers, only when a
// transfer goes beyond a range the handle holds locked, so that the guard's lock stays
// apart from the handle's own. Both close on exec and have the handle's access, and the
// handle's own lock outlives the guard.
TEST_F(LinuxFilesTest, TheGuardsDescriptionComesWhenALockedHandleNeedsIt) {
  WriteBytes(dir / "E.DAT", "abcdef");
  for (FileAccess access : {FileAccess::ReadOnly, FileAccess::ReadWrite}) {
    uint16_t handle = Open("E.DAT", access);
    const LinuxFile* entry = LinuxFileOfHandle(handle);
    ASSERT_NE(entry, nullptr);
    char bytes[6] = {};
    ASSERT_EQ(host.readAt(handle, 0, bytes, 6).count, 6u);
    EXPECT_LT(entry->guardDescriptor, 0) << "a handle with no lock guards on its own";
    ASSERT_EQ(host.lockHandleRegion(0, handle, 0, 2), 0);
    ASSERT_EQ(host.readAt(handle, 0, bytes, 6).count, 6u);
    ASSERT_GE(entry->guardDescriptor, 0);
    int accessMode = access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY;
    for (int fd : {entry->descriptor, entry->guardDescriptor}) {
      EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, accessMode);
    }
    EXPECT_NE(entry->descriptor, entry->guardDescriptor);
    // The handle's own lock is still there, the guard's is gone.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 6;
    ASSERT_EQ(fcntl(entry->guardDescriptor, F_OFD_GETLK, &probe), 0);
    EXPECT_NE(probe.l_type, F_UNLCK);
    EXPECT_EQ(probe.l_start, 0);
    EXPECT_EQ(probe.l_len, 2);
    EXPECT_EQ(host.closeFile(handle), 0);
  }
}

// The guard's description opens the path again, which must still lead to the handle's
// file: where it now leads to another, the transfer fails as on a stale handle.
TEST_F(LinuxFilesTest, AGuardsDescriptionOfAPathGivenToAnotherFileFails) {
  WriteBytes(dir / "S.DAT", "abcdef");
  uint16_t handle = Open("S.DAT");
  ASSERT_EQ(host.lockHandleRegion(0, handle, 0, 2), 0);
  WriteBytes(dir / "S.NEW", "ghijkl");
  ASSERT_EQ(rename((dir / "S.NEW").c_str(), (dir / "S.DAT").c_str()), 0);
  char bytes[6] = {};
  const DosTransferResult read = host.readAt(handle, 0, bytes, 6);
  EXPECT_EQ(read.code, 30);
  EXPECT_EQ(read.count, 0u);
  EXPECT_LT(LinuxFileOfHandle(handle)->guardDescriptor, 0);
  EXPECT_EQ(host.closeFile(handle), 0);
}

// The host keeps a record of each file it has open: one file more than it keeps records
// for is refused, as a full table of descriptors refuses it, with nothing left open, and
// a close makes its record free again.
TEST_F(LinuxFilesTest, OneFileMoreThanTheHostKeepsRecordsForIsRefused) {
  WriteBytes(dir / "R.DAT", "abc");
  const std::string path = dir / "R.DAT";
  std::vector<HostFile> files(kLinuxFileRecords);
  for (HostFile& file : files) {
    ASSERT_EQ(Host().openFile(path.c_str(), FileAccess::ReadOnly, false, file), 0);
  }
  const int descriptorsBefore = OpenDescriptors();
  HostFile extra;
  EXPECT_EQ(Host().openFile(path.c_str(), FileAccess::ReadOnly, false, extra), EMFILE);
  EXPECT_LT(extra.descriptor, 0);
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
  EXPECT_EQ(Host().closeFile(files.back()), 0);
  EXPECT_EQ(Host().openFile(path.c_str(), FileAccess::ReadOnly, false, extra), 0);
  EXPECT_EQ(Host().closeFile(extra), 0);
  for (HostFile& file : files) {
    if (file.descriptor >= 0) {
      EXPECT_EQ(Host().closeFile(file), 0);
    }
  }
}

// A descriptor closed behind the host's back leaves its record; when the number is given
// to another file, that file's record is a new one, heir to neither the first file's
// locks nor its identity, and its close leaves no record of the number behind.
TEST_F(LinuxFilesTest, ANumberGivenAgainGetsARecordOfItsOwn) {
  WriteBytes(dir / "A.DAT", "aaaa");
  WriteBytes(dir / "B.DAT", "bbbb");
  HostFile first;
  ASSERT_EQ(Host().openFile((dir / "A.DAT").c_str(), FileAccess::ReadWrite, false, first), 0);
  ASSERT_EQ(Host().lockRange(first, 0, 2), 0);
  ASSERT_EQ(close(first.descriptor), 0);
  HostFile second;
  ASSERT_EQ(Host().openFile((dir / "B.DAT").c_str(), FileAccess::ReadWrite, false, second), 0);
  ASSERT_EQ(second.descriptor, first.descriptor) << "the lowest free number, given again";
  const LinuxFile* record = FindLinuxFile(second.descriptor);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->locks.count, 0);
  EXPECT_EQ(record->path, dir / "B.DAT");
  bool same = false;
  EXPECT_EQ(Host().sameFile(second, (dir / "B.DAT").c_str(), same), 0);
  EXPECT_TRUE(same);
  const int number = second.descriptor;
  EXPECT_EQ(Host().closeFile(second), 0);
  EXPECT_EQ(FindLinuxFile(number), nullptr);
}

}  // namespace
}  // namespace acctinfo
