// The check on a node folder on the disk, gathered and judged: a good folder passes with
// nothing but OK lines and without a byte written, and the file-system findings come from
// the system-call table's fstatfs and mountinfo answers, canned here for each kind of
// mount (NFS with and without its lock service, CIFS with nobrl and each cache mode, SMB
// with mandatory and with advisory locks).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/door.h"
#include "check/check_lock_probe.h"
#include "tests/check/check_support.h"

namespace acctinfo {
namespace {

constexpr int kBound = kDefaultProbeBoundMilliseconds;

// ---- A good node folder ---------------------------------------------------------------

// What the system calls did to the BBS's files: any write, truncation, creation.
struct WriteLog {
  int writes = 0;
  int truncations = 0;
  int creatingOpens = 0;
  int writableOpens = 0;
};
WriteLog writeLog;

int LoggingOpen(const char* path, int flags, mode_t mode) {
  if (flags & (O_CREAT | O_TRUNC)) ++writeLog.creatingOpens;
  if ((flags & O_ACCMODE) != O_RDONLY) ++writeLog.writableOpens;
  return RealSyscalls().open(path, flags, mode);
}
ssize_t LoggingPwrite(int fd, const void* buffer, size_t length, off_t offset) {
  ++writeLog.writes;
  return RealSyscalls().pwrite(fd, buffer, length, offset);
}
ssize_t LoggingWrite(int fd, const void* buffer, size_t length) {
  // The lock probe's children report to the check over pipes; nothing else is written.
  struct stat status {};
  if (fstat(fd, &status) == 0 && !S_ISFIFO(status.st_mode)) ++writeLog.writes;
  return RealSyscalls().write(fd, buffer, length);
}
int LoggingFtruncate(int fd, off_t length) {
  ++writeLog.truncations;
  return RealSyscalls().ftruncate(fd, length);
}

TEST(CheckOnDisk, GoodNodeFolderPassesWithOnlyOkLinesAndWritesNothing) {
  ScratchNode bbs;
  CheckScope scope;
  const std::string before[] = {ReadBytes(bbs.node + "/CONFIG.SL2"),
                                ReadBytes(bbs.data + "USER.SL2"),
                                ReadBytes(bbs.data + "NODES.SL2")};
  writeLog = WriteLog{};
  scope.syscalls.Replace(&LinuxSyscalls::open, LoggingOpen);
  scope.syscalls.Replace(&LinuxSyscalls::pwrite, LoggingPwrite);
  scope.syscalls.Replace(&LinuxSyscalls::write, LoggingWrite);
  scope.syscalls.Replace(&LinuxSyscalls::ftruncate, LoggingFtruncate);

  const std::vector<Finding> findings = JudgeNodeFacts(GatherNodeFacts(bbs.Arguments(), kBound));
  EXPECT_EQ(CountOf(findings, Verdict::Warn) + CountOf(findings, Verdict::Fail), 0)
      << Joined(findings);
  EXPECT_EQ(CheckExitCode(findings), kCheckPassed);
  const std::string lines = Joined(findings);
  for (const std::string& expected :
       {"OK   node folder " + bbs.node, std::string("OK   CONFIG.SL2 found in the node folder: "
                                                      "6858 bytes, version 210"),
        std::string("OK   BBS \"Scratch\", node 1 of 4 nodes"),
        "OK   data path " + bbs.data + " is " + bbs.root + "/DATA",
        "OK   USER.SL2 is " + bbs.data + "USER.SL2: 780 bytes, 3 records of 256 bytes from byte 12",
        "OK   NODES.SL2 is " + bbs.data + "NODES.SL2, in the data path: 640 bytes, 5 records",
        std::string("OK   node 1 has its record in NODES.SL2"),
        std::string("OK   the caller on node 1 is user 2, whose record is in USER.SL2"),
        "OK   ACCTINFO.MES is there, in the message folder: " + bbs.messages + "ACCTINFO.MES, 1 "
        "line",
        std::string("OK   levels with a file of their own: 20 (Validated User); the level "
                    "table's others are shown ACCTINFO.MES"),
        std::string("OK   the caller on node 1, of level 20, is shown ACCTINFO.20: 1 line")}) {
    EXPECT_NE(lines.find(expected + "\n"), std::string::npos) << expected << "\nin:\n" << lines;
  }
  for (const char* file : {"CONFIG.SL2", "USER.SL2", "NODES.SL2"}) {
    EXPECT_TRUE(HasFinding(findings, Verdict::Ok, std::string(file) + ": readable and writable"));
    EXPECT_TRUE(HasFinding(findings, Verdict::Ok, std::string(file) + ": region locks keep two "
                                                                      "processes apart"));
  }

  // The door's own opens are read/write, as the door opens every BBS file; nothing is
  // written, cut or created through them.
  EXPECT_GT(writeLog.writableOpens, 0);
  EXPECT_EQ(writeLog.writes, 0);
  EXPECT_EQ(writeLog.truncations, 0);
  EXPECT_EQ(writeLog.creatingOpens, 0);
  EXPECT_EQ(ReadBytes(bbs.node + "/CONFIG.SL2"), before[0]);
  EXPECT_EQ(ReadBytes(bbs.data + "USER.SL2"), before[1]);
  EXPECT_EQ(ReadBytes(bbs.data + "NODES.SL2"), before[2]);
}

// A drive letter in the data path and the message folder leads through ACCTINFO_DRIVE_C,
// and one that the environment does not map fails once, naming the variable.
TEST(CheckOnDisk, DrivesLeadThroughTheirVariables) {
  ScratchNode bbs;
  CheckScope scope;
  ConfigRecord config = bbs.Config();
  config.dataPath = "C:\\DATA\\";
  PutFile(bbs.node + "/CONFIG.SL2", EncodeConfigRecord(config));
  CheckArguments arguments{bbs.node, true, "c:\\msg\\"};

  setenv("ACCTINFO_DRIVE_C", bbs.root.c_str(), 1);
  std::vector<Finding> findings = JudgeNodeFacts(GatherNodeFacts(arguments, kBound));
  EXPECT_EQ(CheckExitCode(findings), kCheckPassed) << Joined(findings);
  EXPECT_TRUE(HasFinding(findings, Verdict::Ok,
                         "drive C: is " + bbs.root + " (ACCTINFO_DRIVE_C)"));
  EXPECT_TRUE(HasFinding(findings, Verdict::Ok,
                         "data path C:\\DATA\\ is " + bbs.root + "/DATA"));
  EXPECT_TRUE(
      HasFinding(findings, Verdict::Ok, "message folder c:\\msg\\ is " + bbs.root + "/MSG"));

  unsetenv("ACCTINFO_DRIVE_C");
  findings = JudgeNodeFacts(GatherNodeFacts(arguments, kBound));
  EXPECT_EQ(CheckExitCode(findings), kCheckFailed);
  int driveLines = 0;
  for (const Finding& finding : findings) {
    driveLines += finding.text.find("ACCTINFO_DRIVE_C is not set") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(driveLines, 1) << Joined(findings);
  EXPECT_TRUE(HasFinding(findings, Verdict::Fail,
                         "USER.SL2 does not open at C:\\DATA\\USER.SL2 (its drive has no folder)"));
}

// ---- The message files and the caller, where the door meets them ----------------------

// Without a message folder the door looks in the node folder, and the check with it: the
// caller online, of level 20, is shown the first of ACCTINFO.20 and ACCTINFO.MES there.
TEST(CheckOnDisk, WithoutAMessageFolderTheMessageFilesAreTheNodeFolders) {
  ScratchNode bbs;
  CheckScope scope;
  const CheckArguments arguments{bbs.node, false, ""};
  std::vector<Finding> findings = JudgeNodeFacts(GatherNodeFacts(arguments, kBound));
  EXPECT_EQ(CheckExitCode(findings), kCheckFailed);
  EXPECT_TRUE(HasFinding(findings, Verdict::Fail,
                         "the caller on node 1, of level 20, is shown ACCTINFO.MES, which does not "
                         "open (no such file): the door stops with \"Runtime error 002 at open of "
                         "ACCTINFO.MES.\""))
      << Joined(findings);

  PutFile(bbs.node + "/ACCTINFO.20", {'H', 'i', '\r', '\n'});
  findings = JudgeNodeFacts(GatherNodeFacts(arguments, kBound));
  EXPECT_TRUE(HasFinding(findings, Verdict::Ok,
                         "the caller on node 1, of level 20, is shown ACCTINFO.20: 1 line"))
      << Joined(findings);
  // Still a stop for the callers of every other level.
  EXPECT_TRUE(HasFinding(findings, Verdict::Fail, "for every caller whose level has no file of "
                                                  "its own"));

  PutFile(bbs.node + "/ACCTINFO.MES", {});
  findings = JudgeNodeFacts(GatherNodeFacts(arguments, kBound));
  EXPECT_EQ(CheckExitCode(findings), kCheckPassed) << Joined(findings);
  EXPECT_TRUE(HasFinding(findings, Verdict::Ok,
                         "ACCTINFO.MES is there, in the node folder: ACCTINFO.MES in the node "
                         "folder, 0 lines"));
}

// The caller's record is read as the door reads it: the first 256 bytes of a longer
// record, and the fields past a shorter one as zero.
struct CallerRecordCase {
  const char* what;
  uint16_t recordSize;
  int64_t cutTo;  // the file's size; -1: as written
  Verdict verdict;
  const char* text;
};

void PrintTo(const CallerRecordCase& c, std::ostream* out) { *out << c.what; }

const CallerRecordCase kCallerRecordCases[] = {
    // Record 2 of 300 bytes lies at bytes 312 to 611; the door reads 312 to 567.
    {"a record cut after the bytes the door reads", 300, 568, Verdict::Ok,
     "the caller on node 1 is user 2, whose record is in USER.SL2"},
    {"a record cut before them", 300, 567, Verdict::Fail,
     "node 1's record names user 2, who has no record in USER.SL2: the door stops with \"READ "
     "Error 100 on file "},
    // The main level lies at bytes 206 and 207 of a record.
    {"a record that holds the main level", 208, -1, Verdict::Ok,
     "the caller on node 1, of level 20, is shown ACCTINFO.20"},
    {"a record that ends before it", 206, -1, Verdict::Ok,
     "the caller on node 1, of level 0, is shown ACCTINFO.MES"},
    {"records of no bytes", 0, -1, Verdict::Ok,
     "the caller on node 1, of level 0, is shown ACCTINFO.MES"},
};

class CheckCallerRecordTest : public ::testing::TestWithParam<CallerRecordCase> {};

TEST_P(CheckCallerRecordTest, IsReadAsTheDoorReadsIt) {
  const CallerRecordCase& c = GetParam();
  ScratchNode bbs;
  CheckScope scope;
  std::vector<uint8_t> user = UserFileOf(bbs.Plan(c.recordSize));
  if (c.cutTo >= 0) user.resize(static_cast<size_t>(c.cutTo));
  PutFile(bbs.data + "USER.SL2", user);
  const std::vector<Finding> findings = JudgeNodeFacts(GatherNodeFacts(bbs.Arguments(), kBound));
  EXPECT_TRUE(HasFinding(findings, c.verdict, c.text)) << Joined(findings);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckCallerRecordTest, ::testing::ValuesIn(kCallerRecordCases),
                         [](const ::testing::TestParamInfo<CallerRecordCase>& info) {
                           return CaseName(info.param.what);
                         });

// Another process's lock on USER.SL2's header is a moment's state, told as such with
// the bytes it holds: a write lock keeps the check's read out, a read lock only the
// door's own lock of the header.
TEST(CheckOnDisk, AHeaderAnotherProcessHoldsIsHeldNowNotDamaged) {
  for (const short type : {F_WRLCK, F_RDLCK}) {
    ScratchNode bbs;
    CheckScope scope;
    const int fd = open((bbs.data + "USER.SL2").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 12;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
    const std::vector<Finding> findings =
        JudgeNodeFacts(GatherNodeFacts(bbs.Arguments(), kBound));
    close(fd);
    const std::string held = std::string("USER.SL2: its header is held by another process now: "
                                          "bytes 0 to 11 are locked by another program (") +
                             (type == F_WRLCK ? "a write lock). The door waits for it"
                                              : "a read lock). A node is reading or changing it");
    EXPECT_TRUE(HasFinding(findings, Verdict::Warn, held)) << Joined(findings);
    EXPECT_EQ(CheckExitCode(findings), kCheckPassed) << Joined(findings);
    EXPECT_EQ(Joined(findings).find("backup"), std::string::npos) << Joined(findings);
  }
}

// A disk that fails under the message files: the door's read stops it with its
// runtime-error line, and the check says the disk failed.
ssize_t FailingChunkRead(int fd, void* buffer, size_t length, off_t offset) {
  // The text file reads ahead in chunks of 4096 bytes; no BBS record is that long.
  if (length == 4096) {
    errno = EIO;
    return -1;
  }
  return RealSyscalls().pread(fd, buffer, length, offset);
}

TEST(CheckOnDisk, AMessageFileOnAFailingDiskIsADiskFault) {
  ScratchNode bbs;
  CheckScope scope;
  scope.syscalls.Replace(&LinuxSyscalls::pread, FailingChunkRead);
  const std::vector<Finding> findings = JudgeNodeFacts(GatherNodeFacts(bbs.Arguments(), kBound));
  EXPECT_TRUE(HasFinding(findings, Verdict::Fail,
                         "ACCTINFO.MES: the file cannot be read (read fault (30)): the door stops "
                         "with \"Runtime error 030 at read of " + bbs.messages +
                             "ACCTINFO.MES.\" for every caller whose level has no file of its "
                             "own. Check the disk and the mount"))
      << Joined(findings);
  EXPECT_TRUE(HasFinding(findings, Verdict::Fail,
                         "the caller on node 1, of level 20, is shown ACCTINFO.20, which cannot be "
                         "read (read fault (30))"))
      << Joined(findings);
}

// ---- File systems and mounts, through the system-call table ---------------------------

struct MountScript {
  uint32_t magic = 0;
  std::string mountInfo;  // @DEV@ stands for the scratch files' device
  bool readable = true;
};
MountScript mountScript;

int ScriptedFstatfs(int fd, struct statfs* status) {
  const int result = RealSyscalls().fstatfs(fd, status);
  status->f_type = static_cast<__fsword_t>(mountScript.magic);
  return result;
}

bool ScriptedMountInfo(std::string& text) {
  text = mountScript.mountInfo;
  return mountScript.readable;
}

struct MountCase {
  const char* what;
  uint32_t magic;
  const char* type;          // the file system type in mountinfo; nullptr: no line at all
  const char* superOptions;
  bool readable;
  int exitCode;
  std::vector<std::pair<Verdict, std::string>> expected;  // for each of the three files
};

void PrintTo(const MountCase& c, std::ostream* out) { *out << c.what; }

const MountCase kMountCases[] = {
    {"NFS version 4", kNfsMagic, "nfs4",
     "rw,vers=4.2,rsize=1048576,hard,proto=tcp,timeo=600,local_lock=none,addr=10.0.0.5", true,
     kCheckPassed,
     {{Verdict::Ok, "on nfs4 at /srv/bbs (type 0x6969); the door's rules for NFS: a short lock "
                    "around each read and write; no flock"}}},
    {"NFS version 3 with nolock", kNfsMagic, "nfs",
     "rw,vers=3,hard,nolock,proto=tcp,local_lock=all,addr=10.0.0.5", true, kCheckFailed,
     {{Verdict::Fail, "the nfs mount at /srv/bbs has nolock: region locks stay on this machine"},
      {Verdict::Fail, "the nfs mount at /srv/bbs has local_lock=all: region locks stay on this "
                      "machine"}}},
    {"NFS with local_lock=posix", kNfsMagic, "nfs",
     "rw,vers=3,hard,proto=tcp,local_lock=posix,addr=10.0.0.5", true, kCheckFailed,
     {{Verdict::Fail, "has local_lock=posix: region locks stay on this machine, so nodes on "
                      "other machines are not kept out. Mount it without local_lock="}}},
    {"NFS with local_lock=flock, which the door never takes on NFS", kNfsMagic, "nfs",
     "rw,vers=3,local_lock=flock", true, kCheckPassed, {}},
    {"NFS whose mount is not listed", kNfsMagic, nullptr, "", true, kCheckPassed,
     {{Verdict::Warn, "its mount's options cannot be read from /proc/self/mountinfo; check by "
                      "hand that it has neither nolock nor local_lock="}}},
    {"SMB3 to a server without POSIX extensions", kSmb2Magic, "smb3",
     "rw,vers=3.1.1,cache=strict,nounix,serverino,mapposix", true, kCheckPassed,
     {{Verdict::Ok, "the door's rules for SMB with mandatory locks: the server refuses reads "
                    "and writes into another client's locked range, and the door waits that "
                    "out; no lock of its own around them; no flock"}}},
    {"CIFS with the Unix extensions", kCifsMagic, "cifs", "rw,vers=1.0,cache=strict,unix", true,
     kCheckPassed,
     {{Verdict::Ok, "the door's rules for SMB with advisory locks (unix or posix): a short lock "
                    "around each read and write; no flock"}}},
    {"CIFS with nobrl", kCifsMagic, "cifs", "rw,vers=3.0,cache=strict,nobrl", true, kCheckFailed,
     {{Verdict::Ok, "SMB mounted nobrl: a short lock around each read and write, kept on this "
                    "machine only"},
      {Verdict::Fail, "the cifs mount at /srv/bbs has nobrl: region locks stay on this machine, "
                      "so nodes on other machines are not kept out. Mount it without nobrl."}}},
    {"CIFS with cache=none", kCifsMagic, "cifs", "rw,vers=3.0,cache=none", true, kCheckPassed,
     {{Verdict::Warn, "has cache=none"}}},
    {"CIFS with cache=loose", kCifsMagic, "cifs", "rw,vers=3.0,cache=loose", true, kCheckPassed,
     {{Verdict::Warn, "has cache=loose: this machine may read bytes from its cache that another "
                      "machine has changed. Mount it with cache=strict."}}},
    {"SMB whose mountinfo cannot be read", kSmb2Magic, "smb3", "rw,unix", false, kCheckPassed,
     {{Verdict::Ok, "the door's rules for SMB with mandatory locks"},
      {Verdict::Warn, "the door takes it for a mount with mandatory locks"}}},
    {"smbnetfs, FUSE that reaches a server", kFuseMagic, "fuse.smbnetfs",
     "rw,user_id=0,group_id=0", true, kCheckFailed,
     {{Verdict::Ok, "on fuse.smbnetfs at /srv/bbs (type 0x65735546); the door's rules for a FUSE "
                    "file system that reaches a server: a short lock around each read and write, "
                    "kept on this machine only, under flock"},
      {Verdict::Fail, "the fuse.smbnetfs mount at /srv/bbs reaches its files on a server, and "
                      "the door's region locks stay on this machine: nodes on other machines do "
                      "not see this node's locks, nor this node theirs. Run the door on the "
                      "server against the folder itself"}}},
    {"sshfs", kFuseMagic, "fuse.sshfs", "rw,user_id=1000,group_id=1000", true, kCheckFailed,
     {{Verdict::Fail, "the fuse.sshfs mount at /srv/bbs reaches its files on a server"}}},
    {"a FUSE file system nobody named", kFuseMagic, "fuse.mystery", "rw,user_id=0,group_id=0",
     true, kCheckPassed,
     {{Verdict::Ok, "the door's rules for local disks, which it takes this FUSE file system for: "
                    "a short lock around each read and write, under flock"},
      {Verdict::Warn, "the fuse.mystery mount at /srv/bbs is a FUSE file system the door does not "
                      "know, and it takes it for a local disk. If it reaches its files on a "
                      "server, nodes on other machines do not see this node's locks"}}},
    {"FUSE whose mount is not listed", kFuseMagic, nullptr, "", true, kCheckPassed,
     {{Verdict::Warn, "this FUSE mount, whose line in /proc/self/mountinfo cannot be read, is a "
                      "FUSE file system the door does not know"}}},
    {"bindfs, FUSE over local files", kFuseMagic, "fuse.bindfs", "rw,user_id=0,group_id=0", true,
     kCheckPassed,
     {{Verdict::Ok, "on fuse.bindfs at /srv/bbs (type 0x65735546); the door's rules for local "
                    "disks: a short lock around each read and write, under flock"}}},
};

class CheckMountTest : public ::testing::TestWithParam<MountCase> {};

TEST_P(CheckMountTest, TellsTheDoorsRulesAndTheMountsUnsafeOptionsForEachFile) {
  const MountCase& c = GetParam();
  ScratchNode bbs;
  CheckScope scope;
  struct stat status {};
  ASSERT_EQ(stat(bbs.data.c_str(), &status), 0);
  const std::string device =
      std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
  mountScript = MountScript{c.magic, "", c.readable};
  mountScript.mountInfo = "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
  if (c.type != nullptr) {
    mountScript.mountInfo += "97 25 " + device + " / /srv/bbs rw,relatime shared:40 - " + c.type +
                             " server:/bbs " + c.superOptions + "\n";
  }
  scope.syscalls.Replace(&LinuxSyscalls::fstatfs, ScriptedFstatfs);
  scope.syscalls.Replace(&LinuxSyscalls::readMountInfo, ScriptedMountInfo);

  const std::vector<Finding> findings = JudgeNodeFacts(GatherNodeFacts(bbs.Arguments(), kBound));
  EXPECT_EQ(CheckExitCode(findings), c.exitCode) << Joined(findings);
  int unsafe = 0;
  for (const auto& [verdict, text] : c.expected) {
    for (const char* file : {"CONFIG.SL2: ", "USER.SL2: ", "NODES.SL2: "}) {
      int count = 0;
      for (const Finding& finding : findings) {
        count += finding.verdict == verdict && finding.text.rfind(file, 0) == 0 &&
                 finding.text.find(text) != std::string::npos;
      }
      EXPECT_EQ(count, 1) << file << text << "\nin:\n" << Joined(findings);
      unsafe += verdict != Verdict::Ok ? 1 : 0;
    }
  }
  // Nothing else is found wrong: the rest of the folder is good.
  EXPECT_EQ(CountOf(findings, Verdict::Warn) + CountOf(findings, Verdict::Fail), unsafe)
      << Joined(findings);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckMountTest, ::testing::ValuesIn(kMountCases),
                         [](const ::testing::TestParamInfo<MountCase>& info) {
                           return CaseName(info.param.what);
                         });

// The door opens no file whose file system cannot tell its type: the check fails the
// BBS's CONFIG.SL2 (and so reads no further) and the message file with the door's lines
// and the cause, and claims no sharing rules.
TEST(CheckOnDisk, AFileSystemThatCannotTellItsTypeFailsItsFiles) {
  ScratchNode bbs;
  CheckScope scope;
  // Neither fstatfs nor the mount's line in mountinfo can tell.
  scope.syscalls.FailEvery<&LinuxSyscalls::fstatfs>(EIO);
  scope.syscalls.Replace(&LinuxSyscalls::readMountInfo, [](std::string&) { return false; });
  const std::vector<Finding> findings = JudgeNodeFacts(GatherNodeFacts(bbs.Arguments(), kBound));
  EXPECT_EQ(CheckExitCode(findings), kCheckFailed) << Joined(findings);
  constexpr const char* kCause = "the disk or the mount failed (Input/output error)";
  EXPECT_TRUE(HasFinding(findings, Verdict::Fail,
                         std::string("CONFIG.SL2: neither readable nor writable by this user "
                                     "(access denied (5), ") + kCause + "): the door opens it for "
                                     "reading and writing, and says \"" + kBbsFilesNotFoundLine))
      << Joined(findings);
  EXPECT_TRUE(HasFinding(findings, Verdict::Fail,
                         std::string("(it does not open for reading: access denied (5), ") +
                             kCause + "): the door stops with \"Runtime error 005 at open of"))
      << Joined(findings);
  for (const Finding& finding : findings) {
    EXPECT_EQ(finding.text.find("the door's rules for"), std::string::npos) << finding.text;
  }
}

// With one node the door takes no region locks, so a mount that keeps them on this
// machine warns instead of failing.
TEST(CheckOnDisk, UnsafeMountOnlyWarnsForABbsOfOneNode) {
  const struct {
    uint32_t magic;
    const char* typeAndOptions;
    const char* finding;
  } kMounts[] = {
      {kNfsMagic, "nfs server:/bbs rw,vers=3,nolock",
       "has nolock: region locks stay on this machine, so nodes on other machines are not kept "
       "out."},
      {kFuseMagic, "fuse.smbnetfs smbnetfs rw,user_id=0,group_id=0",
       "reaches its files on a server, and the door's region locks stay on this machine"},
  };
  for (const auto& mount : kMounts) {
    SCOPED_TRACE(mount.typeAndOptions);
    ScratchNode bbs;
    CheckScope scope;
    ConfigRecord config = bbs.Config();
    config.nodeCount = 1;
    PutFile(bbs.node + "/CONFIG.SL2", EncodeConfigRecord(config));
    struct stat status {};
    ASSERT_EQ(stat(bbs.data.c_str(), &status), 0);
    mountScript = MountScript{mount.magic,
                              "97 25 " + std::to_string(major(status.st_dev)) + ":" +
                                  std::to_string(minor(status.st_dev)) + " / /srv/bbs rw - " +
                                  mount.typeAndOptions + "\n",
                              true};
    scope.syscalls.Replace(&LinuxSyscalls::fstatfs, ScriptedFstatfs);
    scope.syscalls.Replace(&LinuxSyscalls::readMountInfo, ScriptedMountInfo);
    const std::vector<Finding> findings =
        JudgeNodeFacts(GatherNodeFacts(bbs.Arguments(), kBound));
    EXPECT_EQ(CheckExitCode(findings), kCheckPassed) << Joined(findings);
    EXPECT_TRUE(HasFinding(findings, Verdict::Warn, mount.finding)) << Joined(findings);
    EXPECT_TRUE(HasFinding(findings, Verdict::Warn, "This does no harm while the BBS has one node."));
  }
}

}  // namespace
}  // namespace acctinfo
