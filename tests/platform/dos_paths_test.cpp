// DOS names mapped onto a real scratch directory: separators, drives from their
// variables, the case-blind match of each missing part, the path-not-found cases, and
// how many looks at the disk each mapping costs.
#include "platform/dos/dos_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/syscalls.h"
#include "tests/platform/linux_files_support.h"

namespace acctinfo {
namespace {

std::string driveC;  // the directory that stands for C: in these tests

std::string OnlyDriveC(char letter) { return letter == 'C' ? driveC : std::string(); }

const std::string kLongName = std::string(96, 'l') + ".dat";  // 100 characters

class DosPathsTest : public ::testing::Test {
 protected:
  LinuxDosFiles host;
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    driveC = dir.path;
    ASSERT_EQ(mkdir((dir / "BBS").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "BBS/data").c_str(), 0755), 0);
    WriteBytes(dir / "BBS/USER.SL2", "u");
    WriteBytes(dir / "BBS/data/nodes.sl2", "n");
    WriteBytes(dir / "BBS/README", "1");
    WriteBytes(dir / "BBS/readme", "2");
    std::string upperLong = kLongName;
    for (char& c : upperLong) c = static_cast<char>(toupper(c));
    WriteBytes(dir / ("BBS/" + upperLong), "x");
  }
  ScratchDir dir;
};

struct PathCase {
  const char* what;
  std::string dosName;  // "@" stands for the scratch directory
  DosCode code;
  std::string path;  // expected, "@" for the scratch directory; unchecked when code != 0
};

std::string Expand(const std::string& text, const std::string& root) {
  std::string out = text;
  size_t at = out.find('@');
  if (at != std::string::npos) out.replace(at, 1, root);
  return out;
}

TEST_F(DosPathsTest, MapsNamesOntoTheDisk) {
  std::string upperLong = kLongName;
  for (char& c : upperLong) c = static_cast<char>(toupper(c));
  const PathCase cases[] = {
      {"exact", "C:\\BBS\\USER.SL2", 0, "@/BBS/USER.SL2"},
      {"lower asked, upper on disk", "C:\\bbs\\user.sl2", 0, "@/BBS/USER.SL2"},
      {"upper asked, lower on disk", "c:\\BBS\\DATA\\NODES.SL2", 0, "@/BBS/data/nodes.sl2"},
      {"drive-relative", "C:BBS\\User.Sl2", 0, "@/BBS/USER.SL2"},
      {"drive alone", "C:\\", 0, "@"},
      {"missing file goes as written", "C:\\bbs\\NEW.DAT", 0, "@/BBS/NEW.DAT"},
      {"two names but for case: smallest", "C:\\BBS\\ReadMe", 0, "@/BBS/README"},
      {"exact wins over other case", "C:\\BBS\\readme", 0, "@/BBS/readme"},
      {"100-character name not cut", "C:\\BBS\\" + kLongName, 0, "@/BBS/" + upperLong},
      {"linux path passes through", "@/BBS/data/nodes.sl2", 0, "@/BBS/data/nodes.sl2"},
      {"linux path, case matched", "@/bbs/Data/NODES.SL2", 0, "@/BBS/data/nodes.sl2"},
      {"repeated separators", "C:\\\\BBS\\\\USER.SL2", 0, "@/BBS/USER.SL2"},
      {"drive without variable", "D:\\BBS\\USER.SL2", 3, ""},
      {"missing directory", "C:\\NOPE\\USER.SL2", 3, ""},
      {"file on the way", "C:\\BBS\\USER.SL2\\X", 3, ""},
      {"missing directory, linux path", "@/nope/x", 3, ""},
  };
  for (const PathCase& c : cases) {
    HostPath mapped = MapDosName(Expand(c.dosName, dir.path), OnlyDriveC);
    EXPECT_EQ(mapped.code, c.code) << c.what;
    if (c.code == 0) {
      EXPECT_EQ(mapped.path, Expand(c.path, dir.path)) << c.what;
    }
  }
}

int gStats = 0;
int gListings = 0;
std::vector<std::string> gOpened;  // the paths opened, a path opened again at once counted once

// From now on the stats, the folder listings (each the open of its folder) and the
// opens of files by the look-ups are counted.
void CountLooks(SyscallScope& syscalls) {
  syscalls.Replace(&LinuxSyscalls::stat, [](const char* path, struct stat* status) {
    ++gStats;
    return RealSyscalls().stat(path, status);
  });
  syscalls.Replace(&LinuxSyscalls::open, [](const char* path, int flags, mode_t mode) {
    if ((flags & O_DIRECTORY) != 0) {
      ++gListings;
    } else if (gOpened.empty() || gOpened.back() != path) {
      gOpened.push_back(path);
    }
    return RealSyscalls().open(path, flags, mode);
  });
}

// The disk is asked as little as the answer allows: one stat for a path that is there as
// written, the folders walked back only as far as they are missing as written, and what
// the walk learnt of the last part handed on so that nobody looks it up again.
TEST_F(DosPathsTest, LooksUpAsLittleAsTheAnswerNeeds) {
  struct CostCase {
    const char* what;
    std::string dosName;
    int stats;
    int listings;
    LastPart last;
  };
  const CostCase cases[] = {
      {"there as written", "C:\\BBS\\data\\nodes.sl2", 1, 0, LastPart::Found},
      {"file missing in a folder there as written", "C:\\BBS\\NEW.DAT", 2, 1,
       LastPart::Missing},
      {"file in other case", "C:\\BBS\\data\\NODES.SL2", 3, 1, LastPart::Found},
      // Back from the end: bbs\DATA, bbs, then the drive folder, which is there.
      {"folders in other case", "C:\\bbs\\DATA\\nodes.sl2", 8, 2, LastPart::Found},
      {"missing folder", "C:\\NOPE\\USER.SL2", 3, 1, LastPart::NotKnown},
  };
  SyscallScope syscalls;
  CountLooks(syscalls);
  for (const CostCase& c : cases) {
    gStats = 0;
    gListings = 0;
    HostPath mapped = MapDosName(c.dosName, OnlyDriveC);
    EXPECT_EQ(gStats, c.stats) << c.what;
    EXPECT_EQ(gListings, c.listings) << c.what;
    EXPECT_EQ(mapped.last, c.last) << c.what;
    if (c.last == LastPart::Found) {
      struct stat direct {};
      ASSERT_EQ(stat(mapped.path.c_str(), &direct), 0) << c.what;
      EXPECT_EQ(mapped.entry.kind == HostEntryKind::Folder, S_ISDIR(direct.st_mode)) << c.what;
      EXPECT_EQ(mapped.entry.size, direct.st_size) << c.what;
    }
  }
}

// An open is its own look at the path: nothing is asked before it, and only a path that
// the open finds missing is walked as the mapping walks it, then opened as matched. A
// create looks first, so that it replaces a file whose name differs in case only.
TEST_F(DosPathsTest, AnOpenLooksAtThePathByOpeningIt) {
  struct OpenCase {
    const char* what;
    std::string dosName;
    bool create;
    DosCode code;
    std::vector<std::string> opened;  // "@" for the scratch directory
    int stats;
    int listings;
  };
  const OpenCase cases[] = {
      {"there as written", "C:\\BBS\\data\\nodes.sl2", false, 0, {"@/BBS/data/nodes.sl2"}, 0, 0},
      {"file in other case", "C:\\BBS\\data\\NODES.SL2", false, 0,
       {"@/BBS/data/NODES.SL2", "@/BBS/data/nodes.sl2"}, 2, 1},
      {"file missing", "C:\\BBS\\NEW.DAT", false, 2, {"@/BBS/NEW.DAT"}, 1, 1},
      {"folder missing", "C:\\NOPE\\USER.SL2", false, 3, {"@/NOPE/USER.SL2"}, 2, 1},
      {"create in other case", "C:\\BBS\\user.sl2", true, 0, {"@/BBS/USER.SL2"}, 3, 1},
  };
  SyscallScope syscalls;
  setenv("ACCTINFO_DRIVE_C", dir.path.c_str(), 1);
  CountLooks(syscalls);
  for (const OpenCase& c : cases) {
    gStats = 0;
    gListings = 0;
    gOpened.clear();
    const DosOpenResult opened = c.create ? host.createFile(c.dosName)
                                          : host.openFile(c.dosName, FileAccess::ReadWrite);
    EXPECT_EQ(opened.code, c.code) << c.what;
    if (opened.code == 0) host.closeFile(opened.handle);
    std::vector<std::string> expected;
    for (const std::string& path : c.opened) expected.push_back(Expand(path, dir.path));
    EXPECT_EQ(gOpened, expected) << c.what;
    EXPECT_EQ(gStats, c.stats) << c.what;
    EXPECT_EQ(gListings, c.listings) << c.what;
  }
  struct stat status {};
  EXPECT_EQ(stat((dir / "BBS/user.sl2").c_str(), &status), -1) << "created beside the file";
  unsetenv("ACCTINFO_DRIVE_C");
}

TEST_F(DosPathsTest, RelativeNameStartsInTheCurrentDirectory) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  HostPath mapped = MapDosName("bbs\\data\\Nodes.SL2", OnlyDriveC);
  HostPath missing = MapDosName("other\\x", OnlyDriveC);
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(mapped.code, 0);
  EXPECT_EQ(mapped.path, "BBS/data/nodes.sl2");
  EXPECT_EQ(missing.code, 3);
}

TEST(DosDriveVariables, NameTheDirectoryOfTheUpperCaseLetter) {
  LinuxDosFiles host;
  setenv("ACCTINFO_DRIVE_Q", "/srv/dosq", 1);
  unsetenv("ACCTINFO_DRIVE_R");
  EXPECT_EQ(DriveFolderFromEnvironment('q'), "/srv/dosq");
  EXPECT_EQ(DriveFolderFromEnvironment('Q'), "/srv/dosq");
  EXPECT_EQ(DriveFolderFromEnvironment('R'), "");
  HostPath mapped = DosNameToHostPath("q:\\BBS\\USER.SL2", DriveFolderFromEnvironment);
  EXPECT_EQ(mapped.code, 0);
  EXPECT_EQ(mapped.path, "/srv/dosq/BBS/USER.SL2");
  EXPECT_EQ(DosNameToHostPath("R:\\X", DriveFolderFromEnvironment).code, 3);
  unsetenv("ACCTINFO_DRIVE_Q");
}

}  // namespace
}  // namespace acctinfo
