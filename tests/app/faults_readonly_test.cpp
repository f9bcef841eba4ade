// Data files and folders that cannot be written, made so on the real disk: permission
// bits, and where they mean nothing (root) the immutable attribute. The door opens the
// BBS's files read/write, so a file it cannot write is one it cannot find; a folder it
// cannot write changes nothing, for the door creates no file there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "faults_support.h"

namespace acctinfo {
namespace {

// Sets or clears the immutable attribute; false where the file system or the
// process's capabilities do not allow it.
bool SetImmutable(const std::filesystem::path& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

bool Writable(const std::filesystem::path& path) {
  if (std::filesystem::is_directory(path)) {
    std::filesystem::path probe = path / "PROBE.TMP";
    int fd = open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
  }
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

struct ReadOnlyCase {
  const char* name;
  std::vector<const char*> paths;  // under the BBS directory
  int exitCode;
  const char* line;
  const char* cause = nullptr;  // in the sysop's trace; none when the screen is shown
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out) { *out << c.name; }

const ReadOnlyCase kReadOnlyCases[] = {
    {"Configuration", {"CONFIG.SL2"}, 0, kNotFoundLine, "/CONFIG.SL2: access denied (DOS code 5)"},
    {"NodeFile", {"DATA/NODES.SL2"}, 0, kNotFoundLine, "/NODES.SL2: access denied (DOS code 5)"},
    {"UserFile", {"DATA/USER.SL2"}, 0, kNotFoundLine, "/USER.SL2: access denied (DOS code 5)"},
    {"EveryDataFile", {"CONFIG.SL2", "DATA/NODES.SL2", "DATA/USER.SL2"}, 0, kNotFoundLine,
     "/CONFIG.SL2: access denied (DOS code 5)"},
    {"DataFolder", {"DATA"}, 0, "User Name:          Jane Caller"},
    {"BbsFolder", {"."}, 0, "User Name:          Jane Caller"},
};

class ReadOnlyTest : public ::testing::TestWithParam<ReadOnlyCase> {
 protected:
  DoorOnDisk door;
  std::vector<std::filesystem::path> immutable;
  std::vector<std::filesystem::path> protectedPaths;

  void TearDown() override {
    for (const auto& path : immutable) SetImmutable(path, false);
    for (const auto& path : protectedPaths) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add);
    }
  }

  // Read-only by its permission bits, and immutable too when those do not hold.
  bool MakeReadOnly(const std::filesystem::path& path) {
    protectedPaths.push_back(path);
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    if (!Writable(path)) return true;
    if (!SetImmutable(path, true)) return false;
    immutable.push_back(path);
    return !Writable(path);
  }
};

TEST_P(ReadOnlyTest, GivesItsLineAndWritesNothing) {
  const ReadOnlyCase& c = GetParam();
  const auto before = door.bbs.DataFiles();
  for (const char* relative : c.paths) {
    if (!MakeReadOnly(door.bbs.root / relative)) {
      GTEST_SKIP() << relative << " stays writable: neither permission bits nor the immutable "
                   << "attribute hold for this process on this file system";
    }
  }
  FakeType("q", kLaterKeyMilliseconds);

  const int exitCode = door.Run();

  const std::string output = DoorOnDisk::Output();
  EXPECT_EQ(exitCode, c.exitCode) << output;
  EXPECT_TRUE(HasLine(output, c.line)) << output;
  EXPECT_EQ(door.bbs.DataFiles(), before);
  EXPECT_EQ(OpenFilesUnder(door.bbs.Users()), std::vector<std::string>{});
  ExpectTrace(door.bbs.root, c.exitCode, c.cause);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadOnlyTest, ::testing::ValuesIn(kReadOnlyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace acctinfo
