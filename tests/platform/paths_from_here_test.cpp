// The walk of an absolute path from the current directory: which paths are walked from
// there and how, with the current directory as the system-call table's getcwd tells it;
// and on a real folder, that the host's file calls made from a node folder answer as
// the walk from the root did, a folder removed between two calls among them.
#include "platform/linux/paths_from_here.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/linux_files_support.h"

namespace acctinfo {
namespace {

const char* gHere = nullptr;  // what the stand-in getcwd answers; null: it fails

char* ScriptedGetcwd(char* buffer, size_t size) {
  if (gHere == nullptr || std::strlen(gHere) + 1 > size) {
    errno = gHere == nullptr ? ENOENT : ERANGE;
    return nullptr;
  }
  std::strcpy(buffer, gHere);
  return buffer;
}

TEST(PathsFromHereTest, WalksFromTheCurrentDirectoryWhereTheTwoShareAFolder) {
  struct Case {
    const char* what;
    const char* here;  // null: getcwd fails
    const char* path;
    const char* walked;
  } cases[] = {
      {"a sibling folder's file", "/srv/bbs/BBS/NODE1", "/srv/bbs/BBS/DATA/USER.SL2",
       "../DATA/USER.SL2"},
      {"a file of the current directory", "/srv/bbs/BBS/NODE1", "/srv/bbs/BBS/NODE1/CONFIG.SL2",
       "CONFIG.SL2"},
      {"a folder, its trailing slash kept", "/srv/bbs/BBS/NODE1", "/srv/bbs/BBS/ACCTINFO/",
       "../ACCTINFO/"},
      {"the folder above", "/srv/bbs/BBS/NODE1", "/srv/bbs/BBS", ".."},
      {"the current directory itself", "/srv/bbs/BBS/NODE1", "/srv/bbs/BBS/NODE1", "."},
      {"further up and down", "/srv/bbs/BBS/NODES/1", "/srv/bbs/MSG/A.TXT", "../../../MSG/A.TXT"},
      {"repeated slashes make no part", "/srv/bbs/BBS/NODE1", "/srv//bbs/BBS/DATA//NODES.SL2",
       "../DATA/NODES.SL2"},
      {"a part is shared whole or not at all", "/srv/bbs/BBS/NODE1", "/srv/bbs/BBSX/DATA",
       "../../BBSX/DATA"},
      {"only the root shared", "/srv/bbs/BBS/NODE1", "/home/sysop/USER.SL2",
       "/home/sysop/USER.SL2"},
      {"the current directory is the root", "/", "/srv/bbs/USER.SL2", "/srv/bbs/USER.SL2"},
      {"a relative path", "/srv/bbs/BBS/NODE1", "DATA/USER.SL2", "DATA/USER.SL2"},
      {"a dot-dot part, which a link may lead astray", "/srv/bbs/BBS/NODE1",
       "/srv/bbs/BBS/LINK/../DATA/USER.SL2", "/srv/bbs/BBS/LINK/../DATA/USER.SL2"},
      {"a dot part", "/srv/bbs/BBS/NODE1", "/srv/bbs/./BBS/DATA", "/srv/bbs/./BBS/DATA"},
      {"no current directory", nullptr, "/srv/bbs/BBS/DATA/USER.SL2",
       "/srv/bbs/BBS/DATA/USER.SL2"},
  };
  SyscallScope syscalls;
  syscalls.Replace(&LinuxSyscalls::getcwd, ScriptedGetcwd);
  for (const Case& c : cases) {
    gHere = c.here;
    std::string shorter;
    EXPECT_STREQ(PathFromHere(c.path, shorter), c.walked) << c.what;
  }
  gHere = nullptr;
}

std::vector<std::string> gWalked;

int LoggingOpen(const char* path, int flags, mode_t mode) {
  gWalked.push_back(path);
  return RealSyscalls().open(path, flags, mode);
}
int LoggingStat(const char* path, struct stat* status) {
  gWalked.push_back(path);
  return RealSyscalls().stat(path, status);
}
DIR* LoggingOpendir(const char* path) {
  gWalked.push_back(path);
  return RealSyscalls().opendir(path);
}
int LoggingStatx(int dirfd, const char* path, int flags, unsigned int mask,
                 struct statx* status) {
  if (path[0] != '\0') gWalked.push_back(path);
  return RealSyscalls().statx(dirfd, path, flags, mask, status);
}

void NoteName(const char*, void*) {}

// A BBS folder with a node folder, the door run from the node folder: the host's calls
// on the data folder's files by their absolute paths are walked from the node folder,
// and answer as the walks from the root answer: the file, a missing file, a path through
// a file, and, once the data folder is gone, the missing folder.
class WalkFromNodeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    std::filesystem::create_directories(dir.path + "/BBS/NODE1");
    std::filesystem::create_directories(dir.path + "/BBS/DATA");
    WriteBytes(dir.path + "/BBS/DATA/USER.SL2", "0123456789");
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir((dir.path + "/BBS/NODE1").c_str()), 0);
    syscalls.Replace(&LinuxSyscalls::open, LoggingOpen);
    syscalls.Replace(&LinuxSyscalls::stat, LoggingStat);
    syscalls.Replace(&LinuxSyscalls::opendir, LoggingOpendir);
    syscalls.Replace(&LinuxSyscalls::statx, LoggingStatx);
    gWalked.clear();
  }
  void TearDown() override {
    syscalls.Restore();
    EXPECT_EQ(chdir(previous), 0);
  }
  std::string Data(const char* name) const { return dir.path + "/BBS/DATA/" + name; }

  // Every call of the host on the path: its errnos, in order.
  std::vector<int> Answers(const std::string& path) {
    std::vector<int> answers;
    HostFile file;
    answers.push_back(Host().openFile(path.c_str(), FileAccess::ReadOnly, false, file));
    HostEntry entry;
    answers.push_back(Host().stat(path.c_str(), entry));
    answers.push_back(Host().listFolder(path.c_str(), NoteName, nullptr) ? 0 : -1);
    if (file.descriptor >= 0) {
      bool same = false;
      answers.push_back(Host().sameFile(file, path.c_str(), same));
      answers.push_back(same ? 1 : 0);
      Host().closeFile(file);
    }
    return answers;
  }

  ScratchDir dir;
  LinuxDosFiles host;
  SyscallScope syscalls;
  char previous[4096] = {};
};

TEST_F(WalkFromNodeFolderTest, AnswersAsTheWalkFromTheRoot) {
  EXPECT_EQ(Answers(Data("USER.SL2")), (std::vector<int>{0, 0, -1, 0, 1}));
  EXPECT_EQ(gWalked, (std::vector<std::string>(4, "../DATA/USER.SL2")));
  EXPECT_EQ(Answers(Data("MISSING.SL2")), (std::vector<int>{ENOENT, ENOENT, -1}));
  EXPECT_EQ(Answers(Data("USER.SL2/X")), (std::vector<int>{ENOTDIR, ENOTDIR, -1}));
  EXPECT_EQ(Answers(dir.path + "/BBS/DATA"), (std::vector<int>{EISDIR, 0, 0}));

  // The sysop takes the data folder away between two calls.
  std::filesystem::remove_all(dir.path + "/BBS/DATA");
  gWalked.clear();
  EXPECT_EQ(Answers(Data("USER.SL2")), (std::vector<int>{ENOENT, ENOENT, -1}));
  EXPECT_EQ(gWalked, (std::vector<std::string>(3, "../DATA/USER.SL2")));
}

// A current directory that is removed under the door (getcwd fails) leaves every path
// walked from the root, and the answers stay the same.
TEST_F(WalkFromNodeFolderTest, ACurrentDirectoryRemovedLeavesThePathWhole) {
  std::filesystem::remove_all(dir.path + "/BBS/NODE1");
  EXPECT_EQ(Answers(Data("USER.SL2")), (std::vector<int>{0, 0, -1, 0, 1}));
  EXPECT_EQ(gWalked, (std::vector<std::string>(4, Data("USER.SL2"))));
}

}  // namespace
}  // namespace acctinfo
