// The walk of an absolute path from the current directory: which paths are walked from
// there and how, with the current directory as the system-call table's getcwd tells it;
// and on a real folder, that the host's file calls made from a node folder, through the
// folders they keep, answer as the walk from the root did, a kept folder removed between
// two calls among them.
#include "platform/linux/paths_from_here.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/kept_folders.h"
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

// A walk as the log shows it: "kept/NAME" for one through a kept folder's
// /proc/self/fd link, "kept" for the kept folder itself.
std::string Shape(const char* path) {
  constexpr std::string_view kProcFd = "/proc/self/fd/";
  std::string_view walk = path;
  if (walk.substr(0, kProcFd.size()) != kProcFd) return path;
  walk.remove_prefix(kProcFd.size());
  const size_t slash = walk.find('/');
  return slash == std::string_view::npos ? "kept" : "kept" + std::string(walk.substr(slash));
}

int gFailKeptOpens = 0;  // the error of every open through a kept folder; 0 for none

int LoggingOpen(const char* path, int flags, mode_t mode) {
  gWalked.push_back(Shape(path));
  if (gFailKeptOpens != 0 && gWalked.back().rfind("kept/", 0) == 0) {
    errno = gFailKeptOpens;
    return -1;
  }
  return RealSyscalls().open(path, flags, mode);
}
int LoggingStat(const char* path, struct stat* status) {
  gWalked.push_back(Shape(path));
  return RealSyscalls().stat(path, status);
}
int LoggingStatx(int dirfd, const char* path, int flags, unsigned int mask,
                 struct statx* status) {
  if (path[0] != '\0') gWalked.push_back(Shape(path));
  return RealSyscalls().statx(dirfd, path, flags, mask, status);
}

// The scratch folder's file system answers as FUSE, whose walks ask a server, unless a
// test wants the disk it is.
bool gAnswerAsFuse = true;

// Where it answers as FUSE, mountinfo cannot be read, so that fstatfs decides.
bool MountInfoAsFuse(std::string& text) {
  return !gAnswerAsFuse && RealSyscalls().readMountInfo(text);
}

int FstatfsAsFuse(int fd, struct statfs* status) {
  const int result = RealSyscalls().fstatfs(fd, status);
  if (result == 0 && gAnswerAsFuse) status->f_type = static_cast<decltype(status->f_type)>(kFuseMagic);
  return result;
}

void NoteName(const char* name, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(name);
}

// A BBS folder with a node folder, the door run from the node folder with its
// CONFIG.SL2 open (by its name there, as the door opens it first): the host's calls on
// the data folder's files by their absolute paths go through the data folder, kept open
// from the first call on, or are walked from the node folder, and answer as the walks
// from the root answer. The file system answers as FUSE.
class WalkFromNodeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    std::filesystem::create_directories(dir.path + "/BBS/NODE1");
    std::filesystem::create_directories(dir.path + "/BBS/DATA");
    WriteBytes(Data("USER.SL2"), "0123456789");
    WriteBytes(Data("NODES.SL2"), "nodes");
    WriteBytes(dir.path + "/BBS/NODE1/CONFIG.SL2", "config");
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir((dir.path + "/BBS/NODE1").c_str()), 0);
    gAnswerAsFuse = true;
    syscalls.Replace(&LinuxSyscalls::fstatfs, FstatfsAsFuse);
    syscalls.Replace(&LinuxSyscalls::readMountInfo, MountInfoAsFuse);
    ASSERT_EQ(Host().openFile("CONFIG.SL2", FileAccess::ReadOnly, false, config), 0);
    syscalls.Replace(&LinuxSyscalls::open, LoggingOpen);
    syscalls.Replace(&LinuxSyscalls::stat, LoggingStat);
    syscalls.Replace(&LinuxSyscalls::statx, LoggingStatx);
    gWalked.clear();
    gFailKeptOpens = 0;
  }
  void TearDown() override {
    for (HostFile& file : held) {
      if (file.descriptor >= 0) Host().closeFile(file);
    }
    Host().closeFile(config);
    EXPECT_EQ(KeptFolderCount(), 0) << "the last close closes the kept folders";
    syscalls.Restore();
    ForgetDecidedDevicesForTests();
    gAnswerAsFuse = true;
    EXPECT_EQ(chdir(previous), 0);
  }
  std::string Data(const char* name) const { return dir.path + "/BBS/DATA/" + name; }

  // The open of the path, held until the test ends: the errno.
  int Hold(const std::string& path) {
    held.emplace_back();
    return Host().openFile(path.c_str(), FileAccess::ReadOnly, false, held.back());
  }
  int Stat(const std::string& path) {
    HostEntry entry;
    return Host().stat(path.c_str(), entry);
  }
  // The names listed, sorted, or "none" when the folder could not be listed.
  std::string List(const std::string& path) {
    std::vector<std::string> names;
    if (!Host().listFolder(path.c_str(), NoteName, &names)) return "none";
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
  }
  int Same(const std::string& path) {
    bool same = false;
    const int error = Host().sameFile(held.front(), path.c_str(), same);
    return error != 0 ? error : same ? 1 : 0;
  }

  ScratchDir dir;
  LinuxDosFiles host;
  SyscallScope syscalls;
  HostFile config;
  std::vector<HostFile> held;
  char previous[4096] = {};
};

// The data folder is walked once, from the node folder; every later call names only
// the file. The answers are those of the walks from the root.
TEST_F(WalkFromNodeFolderTest, AFolderIsWalkedOnceAndAnswersAsTheWalkFromTheRoot) {
  EXPECT_EQ(Hold(Data("USER.SL2")), 0);
  EXPECT_EQ(Stat(Data("NODES.SL2")), 0);
  EXPECT_EQ(Same(Data("USER.SL2")), 1);
  EXPECT_EQ(Same(Data("NODES.SL2")), 0);
  EXPECT_EQ(List(dir.path + "/BBS/DATA"), ". .. NODES.SL2 USER.SL2");
  EXPECT_EQ(Hold(Data("NODES.SL2")), 0);
  EXPECT_EQ(gWalked, (std::vector<std::string>{"../DATA", "kept/USER.SL2", "kept/NODES.SL2",
                                               "kept/USER.SL2", "kept/NODES.SL2", "kept",
                                               "kept/NODES.SL2"}));
  EXPECT_EQ(KeptFolderCount(), 1);
  // A missing name through a folder kept by an earlier call goes back to the walk once,
  // since the folder might be gone, and answers as the walk does; so do a path through a
  // file, a folder opened as a file and the listing of a file.
  gWalked.clear();
  EXPECT_EQ(Stat(Data("MISSING.SL2")), ENOENT);
  EXPECT_EQ(gWalked,
            (std::vector<std::string>{"kept/MISSING.SL2", "../DATA", "kept/MISSING.SL2"}));
  EXPECT_EQ(Stat(Data("USER.SL2/X")), ENOTDIR);
  EXPECT_EQ(Hold(dir.path + "/BBS/DATA"), EISDIR);
  EXPECT_EQ(List(Data("USER.SL2")), "none");
}

// On a disk of this machine a walk asks nobody, and a name through /proc/self/fd costs
// more than the walk: no folder is kept and no walk is shortened, so that each call
// walks its path as it stands, as it would wherever the current folder lay.
TEST_F(WalkFromNodeFolderTest, OnADiskOfThisMachineNoFolderIsKept) {
  gAnswerAsFuse = false;
  ForgetDecidedDevicesForTests();
  ASSERT_EQ(Hold("CONFIG.SL2"), 0);  // decides the device's rules again, as a disk's
  gWalked.clear();
  ASSERT_EQ(Hold(Data("USER.SL2")), 0);
  EXPECT_EQ(Stat(Data("NODES.SL2")), 0);
  EXPECT_EQ(Same(Data("USER.SL2")), 0);
  EXPECT_EQ(KeptFolderCount(), 0);
  EXPECT_EQ(gWalked, (std::vector<std::string>{Data("USER.SL2"), Data("NODES.SL2"),
                                               Data("USER.SL2")}));
}

// The sysop removes the data folder while a file of it is open and the folder kept:
// the calls through it answer as the walk does, missing, and so does its listing; a new
// data folder of the same name is the one found from then on.
TEST_F(WalkFromNodeFolderTest, AKeptFolderRemovedAnswersAsTheWalkDoes) {
  ASSERT_EQ(Hold(Data("USER.SL2")), 0);
  ASSERT_EQ(Stat(Data("NODES.SL2")), 0);
  std::filesystem::remove_all(dir.path + "/BBS/DATA");
  gWalked.clear();
  EXPECT_EQ(Stat(Data("NODES.SL2")), ENOENT);
  EXPECT_EQ(gWalked, (std::vector<std::string>{"kept/NODES.SL2", "../DATA", "../DATA/NODES.SL2"}));
  EXPECT_EQ(Same(Data("USER.SL2")), ENOENT);
  EXPECT_EQ(List(dir.path + "/BBS/DATA"), "none");
  std::filesystem::create_directories(dir.path + "/BBS/DATA");
  WriteBytes(Data("NODES.SL2"), "new nodes");
  HostEntry entry;
  EXPECT_EQ(Host().stat(Data("NODES.SL2").c_str(), entry), 0);
  EXPECT_EQ(entry.size, 9);
  EXPECT_EQ(Same(Data("NODES.SL2")), 0);
}

// A call through a kept folder that fails for another reason than a missing name fails
// with its own errno, as the walk would: it is not made again.
TEST_F(WalkFromNodeFolderTest, AnotherFailureThroughAKeptFolderStands) {
  ASSERT_EQ(Hold(Data("USER.SL2")), 0);
  gFailKeptOpens = EMFILE;
  gWalked.clear();
  HostFile file;
  EXPECT_EQ(Host().openFile(Data("NODES.SL2").c_str(), FileAccess::ReadOnly, false, file), EMFILE);
  EXPECT_EQ(gWalked, (std::vector<std::string>{"kept/NODES.SL2"}));
}

// Where /proc/self/fd cannot be looked at, no folder is kept, and every call walks from
// the node folder.
TEST_F(WalkFromNodeFolderTest, NoFolderIsKeptWithoutProcFd) {
  syscalls.FailEvery<&LinuxSyscalls::lstat>(ENOENT);
  ASSERT_EQ(Hold(Data("USER.SL2")), 0);
  EXPECT_EQ(Stat(Data("NODES.SL2")), 0);
  EXPECT_EQ(KeptFolderCount(), 0);
  EXPECT_EQ(gWalked, (std::vector<std::string>{"../DATA", "../DATA/USER.SL2",
                                               "../DATA/NODES.SL2"}));
}

// A current directory that is removed under the door (getcwd fails) leaves every path
// walked from the root, and the answers stay the same.
TEST_F(WalkFromNodeFolderTest, ACurrentDirectoryRemovedLeavesThePathWhole) {
  std::filesystem::remove_all(dir.path + "/BBS/NODE1");
  EXPECT_EQ(Hold(Data("USER.SL2")), 0);
  EXPECT_EQ(Stat(Data("NODES.SL2")), 0);
  EXPECT_EQ(Same(Data("USER.SL2")), 1);
  EXPECT_EQ(KeptFolderCount(), 0);
  EXPECT_EQ(gWalked, (std::vector<std::string>{Data("USER.SL2"), Data("NODES.SL2"),
                                               Data("USER.SL2")}));
}

}  // namespace
}  // namespace acctinfo
