// Find-first on a real directory: which kinds of entry each DOS attribute mask admits,
// the size it reports, the not-found codes, and no second look at a name.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/linux/syscalls.h"
#include "tests/platform/linux_files_support.h"

namespace acctinfo {
namespace {

class LinuxFindFirstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    WriteBytes(dir / "USER.SL2", "1234567");
    WriteBytes(dir / "RO.DAT", "abc");
    ASSERT_EQ(chmod((dir / "RO.DAT").c_str(), 0444), 0);
    WriteBytes(dir / ".hidden", "hh");
    ASSERT_EQ(mkdir((dir / "SUBDIR").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / ".hdir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0644), 0);
  }
  ScratchDir dir;
  LinuxDosFiles host;
};

struct FindCase {
  const char* name;
  int64_t size;
  // Found with the masks 0x20, 0x21, 0x10, 0x02, 0x12, in that order.
  bool found[5];
};

constexpr uint8_t kMasks[5] = {0x20, 0x21, 0x10, 0x02, 0x12};

TEST_F(LinuxFindFirstTest, MaskAdmitsTheKindsOfEntryDosWould) {
  const FindCase cases[] = {
      {"USER.SL2", 7, {true, true, true, true, true}},
      {"RO.DAT", 3, {true, true, true, true, true}},
      {".hidden", 2, {false, false, false, true, true}},
      {"SUBDIR", 0, {false, false, true, false, true}},
      {".hdir", 0, {false, false, false, false, true}},
      {"PIPE", 0, {false, false, false, false, false}},
  };
  for (const FindCase& c : cases) {
    for (int m = 0; m < 5; ++m) {
      DosFoundFile found = host.findFirst(dir / c.name, kMasks[m]);
      SCOPED_TRACE(std::string(c.name) + " mask " + std::to_string(kMasks[m]));
      EXPECT_EQ(found.code, c.found[m] ? 0 : 2);
      if (c.found[m]) {
        EXPECT_EQ(found.size, c.size);
      }
    }
  }
}

TEST_F(LinuxFindFirstTest, FindsByOtherCaseAndTellsMissingFileFromMissingPath) {
  DosFoundFile other = host.findFirst(dir.path + "\\user.sl2", 0x20);
  EXPECT_EQ(other.code, 0);
  EXPECT_EQ(other.size, 7);
  EXPECT_EQ(host.findFirst(dir / "NOTHERE.SL2", 0x20).code, 2);
  EXPECT_EQ(host.findFirst(dir / "NODIR/USER.SL2", 0x20).code, 3);
  EXPECT_EQ(host.findFirst(dir / "USER.SL2/X", 0x20).code, 3);
}

int gStats = 0;

// What the path mapping has already looked up is not looked up again: a name there as
// written costs one stat; a missing one the stat of the name and its folder's listing,
// which shows the folder is there with no stat of it; one there in another case a stat
// of what the listing found too; and a name whose folder is missing, whose listing fails,
// the walk back through the folders.
TEST_F(LinuxFindFirstTest, LooksEachNameUpOnce) {
  SyscallScope syscalls;
  syscalls.Replace(&LinuxSyscalls::stat, [](const char* path, struct stat* status) {
    ++gStats;
    return RealSyscalls().stat(path, status);
  });
  const struct {
    const char* name;
    DosCode code;
    int stats;
  } cases[] = {{"USER.SL2", 0, 1},
               {"NOTHERE.SL2", 2, 1},
               {"user.sl2", 0, 2},
               {"NOPE/USER.SL2", 3, 3}};
  for (const auto& c : cases) {
    gStats = 0;
    EXPECT_EQ(host.findFirst(dir / c.name, 0x20).code, c.code) << c.name;
    EXPECT_EQ(gStats, c.stats) << c.name;
  }
}

}  // namespace
}  // namespace acctinfo
