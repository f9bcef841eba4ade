// The file-system rules through the system-call table, on a real file in a scratch
// directory: fstatfs answers each type of file system (or fails), mountinfo answers with
// canned lines for each set of SMB mount options and with damaged ones, the server of
// the mandatory SMB row refuses transfers, and the flock of a DOS emulator's protocol
// answers each way. Every call that matters is logged, so that the tests see which
// locks were asked for, in which order, and which were not.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/file_system_rules.h"
#include "platform/linux/files_internal.h"
#include "platform/linux/signals.h"
#include "tests/hangup_scope.h"
#include "tests/syscall_faults.h"
#include "tests/platform/linux_files_support.h"

namespace acctinfo {
namespace {

constexpr uint32_t kExt4Magic = 0xEF53;
constexpr uint32_t kTmpfsMagic = 0x01021994;

// What the stand-ins answer, and what they saw.
struct Script {
  bool fstatfsFails = false;
  uint32_t magic = kExt4Magic;
  bool mountInfoReadable = true;
  std::string mountInfo;
  int flockError = 0;   // the errno of the next flockFailures LOCK_EX calls
  int flockFailures = 0;  // -1: every one
  int flockHangupAt = 0;  // the BBS's SIGTERM comes during this LOCK_EX call; 0 never
  int flockTries = 0;
  int transferError = 0;  // the errno of the first pread or pwrite
  std::vector<std::string> log;
  int mountInfoReads = 0;
  int fstatfsCalls = 0;
};
Script script;

int ScriptedFstatfs(int fd, struct statfs* status) {
  ++script.fstatfsCalls;
  if (script.fstatfsFails) {
    errno = EIO;
    return -1;
  }
  int result = RealSyscalls().fstatfs(fd, status);
  status->f_type = static_cast<__fsword_t>(script.magic);
  return result;
}

bool ScriptedMountInfo(std::string& text) {
  ++script.mountInfoReads;
  text = script.mountInfo;
  return script.mountInfoReadable;
}

int ScriptedFlock(int fd, int operation) {
  if (operation == LOCK_UN) {
    script.log.push_back("flock off");
    return RealSyscalls().flock(fd, operation);
  }
  script.log.push_back(operation == (LOCK_EX | LOCK_NB) ? "flock" : "flock that may block");
  if (++script.flockTries == script.flockHangupAt) HangupScope::Raise();
  if (script.flockFailures != 0) {
    if (script.flockFailures > 0) --script.flockFailures;
    errno = script.flockError;
    return -1;
  }
  return RealSyscalls().flock(fd, operation);
}

int LoggingNanosleep(const struct timespec*, struct timespec*) {
  script.log.push_back("sleep");
  return 0;
}

int LoggingFcntl(int fd, int command, void* argument) {
  if (command == F_OFD_GETLK) {
    script.log.push_back("probe");
  } else if (command == F_OFD_SETLK) {
    script.log.push_back(static_cast<struct flock*>(argument)->l_type == F_UNLCK ? "lock off"
                                                                                 : "lock");
  }
  return RealSyscalls().fcntl(fd, command, argument);
}

ssize_t ScriptedPread(int fd, void* buffer, size_t length, off_t offset) {
  script.log.push_back("read");
  if (int error = std::exchange(script.transferError, 0)) {
    errno = error;
    return -1;
  }
  return RealSyscalls().pread(fd, buffer, length, offset);
}

ssize_t ScriptedPwrite(int fd, const void* buffer, size_t length, off_t offset) {
  script.log.push_back("write");
  if (int error = std::exchange(script.transferError, 0)) {
    errno = error;
    return -1;
  }
  return RealSyscalls().pwrite(fd, buffer, length, offset);
}

int Count(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

class SharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    file = dir / "USER.SL2";
    WriteBytes(file, std::string(512, 'u'));
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    const unsigned deviceMajor = major(status.st_dev);
    const unsigned deviceMinor = minor(status.st_dev);
    device = std::to_string(deviceMajor) + ":" + std::to_string(deviceMinor);
    nextMinor = std::to_string(deviceMajor) + ":" + std::to_string(deviceMinor + 1);
    nextMajor = std::to_string(deviceMajor + 1) + ":" + std::to_string(deviceMinor);
    script = Script{};
    syscalls.Replace(&LinuxSyscalls::fstatfs, ScriptedFstatfs);
    syscalls.Replace(&LinuxSyscalls::readMountInfo, ScriptedMountInfo);
    syscalls.Replace(&LinuxSyscalls::flock, ScriptedFlock);
    syscalls.Replace(&LinuxSyscalls::nanosleep, LoggingNanosleep);
    syscalls.Replace(&LinuxSyscalls::fcntl, LoggingFcntl);
    syscalls.Replace(&LinuxSyscalls::pread, ScriptedPread);
    syscalls.Replace(&LinuxSyscalls::pwrite, ScriptedPwrite);
  }
  void TearDown() override {
    syscalls.Restore();
    for (uint16_t handle : opened) host.closeFile(handle);
  }

  // A canned mountinfo text, with @DEV@ standing for the scratch file's device, @MINOR@
  // and @MAJOR@ for the devices whose minor or major number is one higher.
  std::string WithDevice(std::string text) const {
    const std::pair<std::string, std::string> names[] = {
        {"@DEV@", device}, {"@MINOR@", nextMinor}, {"@MAJOR@", nextMajor}};
    for (const auto& [name, value] : names) {
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
        text.replace(at, name.size(), value);
      }
    }
    return text;
  }

  uint16_t Open() {
    DosOpenResult result = host.openFile(file, FileAccess::ReadWrite);
    EXPECT_EQ(result.code, 0);
    opened.push_back(result.handle);
    return result.handle;
  }
  DosCode Read(uint16_t handle, uint32_t offset, uint32_t length) {
    std::string buffer(length, '\0');
    return host.readAt(handle, offset, buffer.data(), length).code;
  }
  DosCode Write(uint16_t handle, uint32_t offset, uint32_t length) {
    std::string bytes(length, 'w');
    return host.writeAt(handle, offset, bytes.data(), length).code;
  }

  SyscallScope syscalls;
  ScratchDir dir;
  std::string file;
  std::string device;
  std::string nextMinor;
  std::string nextMajor;
  LinuxDosFiles host;
  std::vector<uint16_t> opened;
};

// ---- The rows -------------------------------------------------------------------------

constexpr const char* kOtherMounts =
    "22 1 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n";

// A cifs line for the file's device with these super options.
std::string SmbLine(const std::string& superOptions) {
  return std::string(kOtherMounts) +
         "97 25 @DEV@ / /srv/bbs rw,relatime shared:40 - cifs //nas/bbs " + superOptions + "\n";
}

// A FUSE line of this type for the file's device, as libfuse mounts it.
std::string FuseLine(const std::string& type) {
  return std::string(kOtherMounts) + "97 25 @DEV@ / /srv/bbs rw,nosuid,nodev,relatime - " + type +
         " bbs@nas:/srv/bbs rw,user_id=0,group_id=0\n";
}

// A line of this type, source and super options for the file's device.
std::string LineOf(const std::string& typeSourceAndOptions) {
  return std::string(kOtherMounts) + "97 25 @DEV@ / /srv/bbs rw,relatime - " +
         typeSourceAndOptions + "\n";
}

// Options as today's kernels show them for an SMB3 mount to a server without POSIX
// extensions: nounix and mapposix are there, and are not unix or posix.
constexpr const char* kSmb3Options =
    "rw,vers=3.1.1,cache=strict,username=bbs,uid=0,noforceuid,gid=0,noforcegid,"
    "addr=127.0.0.1,file_mode=0755,dir_mode=0755,soft,nounix,serverino,mapposix,"
    "rsize=4194304,wsize=4194304,bsize=1048576,echo_interval=60,actimeo=1";

struct RowCase {
  const char* what;
  uint32_t magic;
  std::string mountInfo;  // empty: nothing to read (neither SMB nor FUSE), or no line
  FileSystemKind kind;
  bool mountInfoReadable = true;
  // The mount's own line (id 97) decides otherwise than the device's first line, which
  // is damaged: the kernel writes no damaged line, so it is a case of the reader only.
  bool mountLineDecidesOtherwise = false;
};

void PrintTo(const RowCase& c, std::ostream* out) { *out << c.what; }

const RowCase kRowCases[] = {
    {"ext4", kExt4Magic, LineOf("ext4 /dev/sdb1 rw,errors=remount-ro"), FileSystemKind::Local},
    {"tmpfs", kTmpfsMagic, LineOf("tmpfs tmpfs rw,size=65536k"), FileSystemKind::Local},
    {"FUSE whose mountinfo is empty", kFuseMagic, "", FileSystemKind::FuseUnknown},
    {"FUSE whose mountinfo cannot be read", kFuseMagic, FuseLine("fuse.sshfs"),
     FileSystemKind::FuseUnknown, false},
    {"FUSE whose line is damaged", kFuseMagic, "97 25 @DEV@ / /srv/bbs rw -\n",
     FileSystemKind::FuseUnknown},
    {"fuse.smbnetfs", kFuseMagic, FuseLine("fuse.smbnetfs"), FileSystemKind::FuseNetwork},
    {"fuse.sshfs", kFuseMagic, FuseLine("fuse.sshfs"), FileSystemKind::FuseNetwork},
    {"fuse.rclone", kFuseMagic, FuseLine("fuse.rclone"), FileSystemKind::FuseNetwork},
    {"fuse.s3fs", kFuseMagic, FuseLine("fuse.s3fs"), FileSystemKind::FuseNetwork},
    {"fuse.gcsfuse", kFuseMagic, FuseLine("fuse.gcsfuse"), FileSystemKind::FuseNetwork},
    {"fuse.curlftpfs", kFuseMagic, FuseLine("fuse.curlftpfs"), FileSystemKind::FuseNetwork},
    {"fuse-overlayfs, which an emulator may serve", kFuseMagic, FuseLine("fuse.fuse-overlayfs"),
     FileSystemKind::Local},
    {"bindfs", kFuseMagic, FuseLine("fuse.bindfs"), FileSystemKind::Local},
    {"mergerfs", kFuseMagic, FuseLine("fuse.mergerfs"), FileSystemKind::Local},
    {"gocryptfs", kFuseMagic, FuseLine("fuse.gocryptfs"), FileSystemKind::Local},
    {"the tests' own knob_fs", kFuseMagic, FuseLine("fuse.knob_fs"), FileSystemKind::Local},
    {"fuseblk on a disk of this machine", kFuseMagic, FuseLine("fuseblk"), FileSystemKind::Local},
    {"a FUSE program nobody named", kFuseMagic, FuseLine("fuse.mystery"),
     FileSystemKind::FuseUnknown},
    {"bare fuse, no program named", kFuseMagic, FuseLine("fuse"), FileSystemKind::FuseUnknown},
    {"virtiofs, FUSE of a virtual machine's host", kFuseMagic, FuseLine("virtiofs"),
     FileSystemKind::FuseUnknown},
    {"a name that only begins like a known one", kFuseMagic, FuseLine("fuse.sshfs2"),
     FileSystemKind::FuseUnknown},
    {"another device's sshfs is not the file's", kFuseMagic,
     std::string(kOtherMounts) + "90 25 @MINOR@ / /a rw - fuse.sshfs bbs@nas:/a rw\n" +
         FuseLine("fuse.bindfs"),
     FileSystemKind::Local},
    {"a type nobody named", 0x12345678, LineOf("mysteryfs none rw"), FileSystemKind::Local},
    {"NFS", kNfsMagic, LineOf("nfs4 nas:/bbs rw,vers=4.2,rsize=1048576,hard,proto=tcp"),
     FileSystemKind::Nfs},
    {"NFS version 3", kNfsMagic, LineOf("nfs nas:/bbs rw,vers=3,hard,proto=tcp"),
     FileSystemKind::Nfs},
    {"SMB3 by its smb3 type", kSmb2Magic, LineOf("smb3 //nas/bbs rw,vers=3.1.1,posix"),
     FileSystemKind::SmbAdvisory},
    {"SMB3 without POSIX extensions", kSmb2Magic, SmbLine(kSmb3Options),
     FileSystemKind::SmbMandatory},
    {"CIFS with the Unix extensions", kCifsMagic,
     SmbLine("rw,vers=1.0,cache=strict,unix,posixpaths,serverino,acl"),
     FileSystemKind::SmbAdvisory},
    {"SMB 3.1.1 POSIX extensions", kSmb2Magic, SmbLine("rw,vers=3.1.1,posix,serverino"),
     FileSystemKind::SmbAdvisory},
    {"old smbfs with unix", kSmbfsMagic, SmbLine("rw,unix"), FileSystemKind::SmbAdvisory},
    {"unix with forcemand", kCifsMagic, SmbLine("rw,vers=1.0,unix,forcemand"),
     FileSystemKind::SmbMandatory},
    {"posix with forcemandatorylock", kSmb2Magic,
     SmbLine("rw,forcemandatorylock,vers=3.1.1,posix"), FileSystemKind::SmbMandatory},
    {"nobrl", kSmb2Magic, SmbLine("rw,vers=3.0,nobrl,serverino"), FileSystemKind::SmbNoBrl},
    {"nobrl with unix", kCifsMagic, SmbLine("rw,unix,nobrl"), FileSystemKind::SmbNoBrl},
    {"nobrl with forcemand", kCifsMagic, SmbLine("rw,forcemand,nobrl"),
     FileSystemKind::SmbNoBrl},
    {"escapes in the mount point and source", kCifsMagic,
     "97 25 @DEV@ / /srv/dos\\040bbs rw shared:4 master:2 - cifs //nas/bbs\\040files "
     "rw,unix\n",
     FileSystemKind::SmbAdvisory},
    {"damaged lines of other mounts before it", kCifsMagic,
     "garbage\n\n1 2\n7 7 x:y / / rw - ext4 /dev/x rw\n8 7 :1 / / rw - ext4 /dev/y rw\n" +
         SmbLine("rw,unix"),
     FileSystemKind::SmbAdvisory},
    {"a nearby device is not the file's", kCifsMagic,
     std::string(kOtherMounts) + "90 25 @MINOR@ / /a rw - cifs //x/a rw,unix\n" +
         "91 25 @MAJOR@ / /b rw - cifs //x/b rw,unix\n" + SmbLine(kSmb3Options),
     FileSystemKind::SmbMandatory},
    {"a damaged line of its device decides before a good one", kCifsMagic,
     "99 25 @DEV@ / /srv/bbs\n" + SmbLine("rw,unix"), FileSystemKind::SmbMandatory, true, true},
    {"mountinfo cannot be read", kCifsMagic, SmbLine("rw,unix"), FileSystemKind::SmbMandatory,
     false},
    {"mountinfo empty", kSmb2Magic, "", FileSystemKind::SmbMandatory},
    {"no line for the device", kCifsMagic, std::string(kOtherMounts),
     FileSystemKind::SmbMandatory},
    {"its line has no separator", kCifsMagic,
     "97 25 @DEV@ / /srv/bbs rw,relatime cifs //nas/bbs rw,unix\n", FileSystemKind::SmbMandatory},
    {"its line stops after the separator", kCifsMagic,
     "97 25 @DEV@ / /srv/bbs rw,relatime - cifs\n", FileSystemKind::SmbMandatory},
    {"its line has a field too many", kCifsMagic,
     "97 25 @DEV@ / /srv/bbs rw - cifs //nas/bbs rw,unix extra\n", FileSystemKind::SmbMandatory},
    {"its line is cut before the options", kCifsMagic, "97 25 @DEV@ / /srv\n",
     FileSystemKind::SmbMandatory},
};

// The rows of a local disk's rules: FUSE of every kind takes them as well.
bool TakesFlock(FileSystemKind kind) {
  return kind == FileSystemKind::Local || kind == FileSystemKind::FuseNetwork ||
         kind == FileSystemKind::FuseUnknown;
}

// What one transfer logs on the row: inside the guard and the flock where the row takes
// them.
std::vector<std::string> Guarded(FileSystemKind kind, const char* transfer) {
  const bool guard = kind != FileSystemKind::SmbMandatory;
  const bool flock = TakesFlock(kind);
  std::vector<std::string> steps;
  if (flock) steps.push_back("flock");
  if (guard) steps.push_back("lock");
  steps.push_back(transfer);
  if (guard) steps.push_back("lock off");
  if (flock) steps.push_back("flock off");
  return steps;
}

class SharingRowTest : public SharingTest, public ::testing::WithParamInterface<RowCase> {
 protected:
  // The stand-ins answer as the row's file system would.
  void AnswerAsTheRow(const RowCase& c) {
    script.magic = c.magic;
    script.mountInfo = WithDevice(c.mountInfo);
    script.mountInfoReadable = c.mountInfoReadable;
  }
};

// The row decided at the open, what the handle then holds open, and which locks one
// read of each handle takes.
TEST_P(SharingRowTest, DecidesTheRowAtTheOpenAndKeepsItsRules) {
  const RowCase& c = GetParam();
  AnswerAsTheRow(c);
  const int descriptorsBefore = OpenDescriptors();

  uint16_t handle = Open();
  const LinuxFile* entry = LinuxFileOfHandle(handle);
  ASSERT_NE(entry, nullptr);
  // fstatfs decides: the rows' text holds no line of the real mount's id. mountinfo is read
  // once, for the line of the file's mount where the scratch folder has no block device,
  // and for the device's line of the SMB and FUSE rows, the same text.
  struct stat scratch {};
  ASSERT_EQ(stat(file.c_str(), &scratch), 0);
  const bool readsMounts = major(scratch.st_dev) == 0 || c.magic == kSmb2Magic ||
                           c.magic == kCifsMagic || c.magic == kSmbfsMagic ||
                           c.magic == kFuseMagic;
  EXPECT_EQ(script.mountInfoReads, readsMounts ? 1 : 0);
  EXPECT_EQ(script.fstatfsCalls, 1);

  const bool guard = c.kind != FileSystemKind::SmbMandatory;
  const bool flock = TakesFlock(c.kind);
  // One description at the open: a guard's own waits until a guard needs it.
  EXPECT_EQ(entry->transferGuard, guard);
  EXPECT_LT(entry->guardDescriptor, 0);
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore + 1);
  EXPECT_EQ(entry->emulatorFlock, flock);
  EXPECT_EQ(entry->serverRefusesTransfers, !guard);
  // The row itself, as the same answers decide it for the file's descriptor.
  struct stat status {};
  ASSERT_EQ(fstat(entry->descriptor, &status), 0);
  FileSystemRules rules{};
  ASSERT_EQ(DecideFileSystemRules(entry->descriptor, status.st_dev, rules), 0);
  EXPECT_EQ(rules.kind, c.kind);
  EXPECT_EQ(rules.locksStayOnThisMachine,
            c.kind == FileSystemKind::SmbNoBrl || c.kind == FileSystemKind::FuseNetwork);

  // A read, the header locked, a read inside the handle's own lock (no guard is needed
  // there, so no flock either), the header unlocked. Only the lock takes the flock: a
  // lock that goes surprises no peer that looks under its own.
  ASSERT_EQ(Read(handle, 12, 256), 0);
  ASSERT_EQ(host.lockHandleRegion(0, handle, 0, 12), 0);
  ASSERT_EQ(Read(handle, 0, 12), 0);
  ASSERT_EQ(host.lockHandleRegion(1, handle, 0, 12), 0);
  std::vector<std::string> expected = Guarded(c.kind, "read");
  for (const char* step : {"lock", "read", "lock off"}) {
    const bool taken = std::string(step) == "lock";
    if (flock && taken) expected.push_back("flock");
    expected.push_back(step);
    if (flock && taken) expected.push_back("flock off");
  }
  EXPECT_EQ(script.log, expected);
  EXPECT_EQ(entry->emulatorFlock, flock) << "flock stays in use where it works";
}

// A fill of zeros takes the row's guard and flock once for its whole range, or none.
TEST_P(SharingRowTest, AFillTakesTheRowsGuardOnceForItsWholeRange) {
  const RowCase& c = GetParam();
  AnswerAsTheRow(c);
  uint16_t handle = Open();
  script.log.clear();

  ASSERT_TRUE(host.fillZeros(handle, 256, 256 + 3 * 128, 512));

  // Under the guard, a read that finds nothing past the size, then the writes.
  std::vector<std::string> expected = Guarded(c.kind, "write");
  expected.insert(std::find(expected.begin(), expected.end(), "write"), "read");
  EXPECT_EQ(script.log, expected);
  EXPECT_EQ(ReadBytes(file), std::string(256, 'u') + std::string(3 * 128, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Table, SharingRowTest, ::testing::ValuesIn(kRowCases),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p) {
                             if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// The rules that the line of the file's mount gives (its id 97 in the rows' text) are
// those that fstatfs and the device's line give, row by row, walks to a server with
// them. A row with no good line of that id (none, one damaged, mountinfo unreadable) is
// one where the open falls back to fstatfs.
TEST_F(SharingTest, TheMountsLineGivesTheRulesFstatfsGives) {
  int compared = 0;
  for (const RowCase& c : kRowCases) {
    SCOPED_TRACE(c.what);
    script.magic = c.magic;
    script.mountInfo = WithDevice(c.mountInfo);
    script.mountInfoReadable = c.mountInfoReadable;
    const uint16_t handle = Open();
    const LinuxFile* entry = LinuxFileOfHandle(handle);
    ASSERT_NE(entry, nullptr);
    struct stat status {};
    ASSERT_EQ(fstat(entry->descriptor, &status), 0);
    FileSystemRules byFstatfs{};
    ASSERT_EQ(DecideFileSystemRules(entry->descriptor, status.st_dev, byFstatfs), 0);
    host.closeFile(handle);
    opened.pop_back();
    FileSystemRules byMount{};
    if (!c.mountInfoReadable || !RulesOfMountId(script.mountInfo, 97, byMount)) continue;
    ++compared;
    if (c.mountLineDecidesOtherwise) {
      EXPECT_NE(byMount.kind, byFstatfs.kind);
      continue;
    }
    EXPECT_EQ(byMount.kind, byFstatfs.kind);
    EXPECT_EQ(byMount.kind, c.kind);
    EXPECT_EQ(byMount.transferGuard, byFstatfs.transferGuard);
    EXPECT_EQ(byMount.emulatorFlock, byFstatfs.emulatorFlock);
    EXPECT_EQ(byMount.serverRefusesTransfers, byFstatfs.serverRefusesTransfers);
    EXPECT_EQ(byMount.locksStayOnThisMachine, byFstatfs.locksStayOnThisMachine);
    EXPECT_EQ(byMount.walksAskAServer, byFstatfs.walksAskAServer);
  }
  EXPECT_GE(compared, 30) << "the rows with a good line of the mount's own";
}

// The files' device as statx tells it: an anonymous one (major 0), as NFS, SMB and FUSE
// mounts have, or a block device's (major 8); the mount that names lead to, 0 for theirs.
unsigned gDeviceMajor = 0;
uint64_t gMountOfNames = 0;
int gNamedStatx = 0;
int gNamedStatxNotSynced = 0;

int StatxOnTheDevice(int dirfd, const char* path, int flags, unsigned int mask,
                     struct statx* status) {
  const int result = RealSyscalls().statx(dirfd, path, flags, mask, status);
  if (result == 0) {
    status->stx_dev_major = gDeviceMajor;
    status->stx_dev_minor = 1;
  }
  if (path[0] != '\0') {
    ++gNamedStatx;
    if ((flags & AT_STATX_DONT_SYNC) != 0) ++gNamedStatxNotSynced;
    if (result == 0 && gMountOfNames != 0) {
      status->stx_mnt_id = gMountOfNames;
      status->stx_dev_minor = 2;
    }
  }
  return result;
}

// The open takes the rules from the line of the file's own mount, as statx names it:
// fstatfs is not asked, and the line's type decides even where fstatfs would say
// otherwise. Without the mount's line (mountinfo unreadable), and on a block device,
// where fstatfs asks nobody, fstatfs decides.
TEST_F(SharingTest, TheOpenTakesTheRulesFromItsMountsLine) {
  struct statx seen {};
  ASSERT_EQ(statx(AT_FDCWD, file.c_str(), 0, STATX_MNT_ID, &seen), 0);
  ASSERT_NE(seen.stx_mask & STATX_MNT_ID, 0u) << "a kernel before 5.8";
  const std::string id = std::to_string(seen.stx_mnt_id);
  syscalls.Replace(&LinuxSyscalls::statx, StatxOnTheDevice);
  script.magic = kExt4Magic;
  script.mountInfo = std::string(kOtherMounts) + id +
                     " 25 0:1 / /srv/bbs rw - nfs4 nas:/bbs rw,vers=4.2\n";
  struct OpenCase {
    const char* what;
    unsigned deviceMajor;
    bool mountInfoReadable;
    int fstatfsCalls;
    int mountInfoReads;
    bool flock;  // ext4's row as fstatfs tells it; NFS's takes none
  };
  const OpenCase cases[] = {
      {"the mount's line", 0, true, 0, 1, false},
      {"mountinfo unreadable", 0, false, 1, 1, true},
      {"a block device", 8, true, 1, 0, true},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetDecidedDevicesForTests();
    gDeviceMajor = c.deviceMajor;
    script.mountInfoReadable = c.mountInfoReadable;
    script.fstatfsCalls = script.mountInfoReads = 0;
    const LinuxFile* entry = LinuxFileOfHandle(Open());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(script.fstatfsCalls, c.fstatfsCalls);
    EXPECT_EQ(script.mountInfoReads, c.mountInfoReads);
    EXPECT_EQ(entry->emulatorFlock, c.flock);
    EXPECT_TRUE(entry->transferGuard);
  }
  gDeviceMajor = 0;
  ForgetDecidedDevicesForTests();
}

// A stat of a name takes the attributes that the walk of the name brought where the
// current directory's file system brings them with it (FUSE, SMB): one statx, as the
// kernel holds them. Elsewhere (NFS, a local disk) the stat asks, and so it does again
// where the name led to a mount whose walk does not bring them.
int gStats = 0;

int CountingStat(const char* path, struct stat* status) {
  ++gStats;
  return RealSyscalls().stat(path, status);
}

TEST_F(SharingTest, AStatTakesTheAttributesTheWalkBroughtWhereItBringsThem) {
  struct statx seen {};
  ASSERT_EQ(statx(AT_FDCWD, dir.path.c_str(), 0, STATX_MNT_ID, &seen), 0);
  ASSERT_NE(seen.stx_mask & STATX_MNT_ID, 0u) << "a kernel before 5.8";
  const std::string here = std::to_string(seen.stx_mnt_id) + " 25 0:1 / /srv/bbs rw - ";
  constexpr const char* kNfsElsewhere = "98 25 0:2 / /srv/nfs rw - nfs4 nas:/bbs rw\n";
  struct StatCase {
    const char* what;
    std::string line;  // the current directory's mount
    bool namesElsewhere;
    int namedStatx;
    int notSynced;
    int stats;
  };
  const StatCase cases[] = {
      {"FUSE", "fuse.sshfs bbs@nas:/srv/bbs rw,user_id=0", false, 1, 1, 0},
      {"FUSE known to serve local files", "fuse.knob_fs /real rw", false, 1, 1, 0},
      {"SMB", "cifs //nas/bbs rw,vers=3.1.1,nounix", false, 1, 1, 0},
      {"NFS", "nfs4 nas:/bbs rw,vers=4.2", false, 0, 0, 1},
      {"a local disk's device", "ext4 /dev/sdb1 rw", false, 0, 0, 1},
      {"FUSE, the name on NFS", "fuse.sshfs bbs@nas:/srv/bbs rw", true, 1, 1, 1},
  };
  char previous[4096] = {};
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  syscalls.Replace(&LinuxSyscalls::statx, StatxOnTheDevice);
  syscalls.Replace(&LinuxSyscalls::stat, CountingStat);
  for (const StatCase& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetDecidedDevicesForTests();
    script.mountInfo = std::string(kOtherMounts) + here + c.line + "\n" + kNfsElsewhere;
    gMountOfNames = c.namesElsewhere ? 98 : 0;
    gNamedStatx = gNamedStatxNotSynced = gStats = 0;
    HostEntry entry;
    EXPECT_EQ(LinuxStat("USER.SL2", entry), 0);
    EXPECT_EQ(entry.kind, HostEntryKind::File);
    EXPECT_EQ(entry.size, 512);
    EXPECT_EQ(gNamedStatx, c.namedStatx);
    EXPECT_EQ(gNamedStatxNotSynced, c.notSynced);
    EXPECT_EQ(gStats, c.stats);
    EXPECT_EQ(LinuxStat("MISSING.SL2", entry), ENOENT);
  }
  // On a block device of this machine a stat asks no server: no line is read for it.
  ForgetDecidedDevicesForTests();
  gMountOfNames = 0;
  gDeviceMajor = 8;
  script.mountInfoReads = 0;
  gNamedStatx = gStats = 0;
  HostEntry entry;
  EXPECT_EQ(LinuxStat("USER.SL2", entry), 0);
  EXPECT_EQ(gNamedStatx, 0);
  EXPECT_EQ(gStats, 1);
  EXPECT_EQ(script.mountInfoReads, 0);
  gDeviceMajor = 0;
  ForgetDecidedDevicesForTests();
  EXPECT_EQ(chdir(previous), 0);
}

// ---- Transfers that the server refuses ------------------------------------------------

struct RefusalCase {
  const char* what;
  bool write;
  int error;
  short otherLock;  // another description's lock over bytes 12 to 267, or F_UNLCK
  DosCode code;
  bool probed;
};

// The first file opened on a device decides its rules; the files opened there after it
// take them without asking the file system again, a file on another device asks anew.
TEST_F(SharingTest, DecidesTheRulesOnceForEachDevice) {
  script.magic = kNfsMagic;
  const uint16_t first = Open();
  WriteBytes(dir / "NODES.SL2", std::string(128, 'n'));
  const DosOpenResult second = host.openFile(dir / "NODES.SL2", FileAccess::ReadWrite);
  ASSERT_EQ(second.code, 0);
  opened.push_back(second.handle);
  EXPECT_EQ(script.fstatfsCalls, 1);
  // NFS's rules: a guard description, and no flock (which only the local row takes).
  for (uint16_t handle : {first, second.handle}) {
    const LinuxFile* entry = LinuxFileOfHandle(handle);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->transferGuard);
    EXPECT_FALSE(entry->emulatorFlock);
  }

  // /dev/shm, where the machine has it, is a device of its own.
  struct stat here {};
  struct stat shm {};
  ASSERT_EQ(stat(dir.path.c_str(), &here), 0);
  if (stat("/dev/shm", &shm) != 0 || shm.st_dev == here.st_dev) return;
  const std::string elsewhere = "/dev/shm/acctinfo-rules-" + std::to_string(getpid());
  WriteBytes(elsewhere, "x");
  const DosOpenResult third = host.openFile(elsewhere, FileAccess::ReadWrite);
  unlink(elsewhere.c_str());
  ASSERT_EQ(third.code, 0);
  opened.push_back(third.handle);
  EXPECT_EQ(script.fstatfsCalls, 2);
}

// A file whose file system cannot be asked its type is not opened, with nothing left
// open, and its device is not taken as decided: the next open asks again.
TEST_F(SharingTest, AFileWhoseFileSystemCannotBeAskedIsNotOpened) {
  script.fstatfsFails = true;
  const int descriptorsBefore = OpenDescriptors();
  EXPECT_EQ(host.openFile(file, FileAccess::ReadWrite).code, 5);
  EXPECT_EQ(LastDosFailure().hostError, EIO);
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);

  script.fstatfsFails = false;
  script.magic = kNfsMagic;
  const LinuxFile* entry = LinuxFileOfHandle(Open());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(script.fstatfsCalls, 2);
  EXPECT_FALSE(entry->emulatorFlock) << "NFS's rules, not those of a local disk";
}

TEST_F(SharingTest, TransfersTheServerRefusesOnTheMandatoryRow) {
  const RefusalCase cases[] = {
      {"read refused", false, EACCES, F_UNLCK, 5, false},
      {"write refused", true, EACCES, F_UNLCK, 5, false},
      {"read EIO, a write lock over it", false, EIO, F_WRLCK, 5, true},
      {"write EIO, a read lock over it", true, EIO, F_RDLCK, 5, true},
      {"read EIO, only a read lock over it", false, EIO, F_RDLCK, 30, true},
      {"read EIO, no lock", false, EIO, F_UNLCK, 30, true},
      {"write EIO, no lock", true, EIO, F_UNLCK, 29, true},
      // No guard: the local disk under the test does not enforce the lock, as a server
      // would, so the transfer goes through and shows that none was taken.
      {"read under another's lock, no fault", false, 0, F_WRLCK, 0, false},
  };
  script.magic = kSmb2Magic;
  script.mountInfo = WithDevice(SmbLine(kSmb3Options));
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    int other = -1;
    if (c.otherLock != F_UNLCK) {
      other = open(file.c_str(), O_RDWR | O_CLOEXEC);
      struct flock lock {};
      lock.l_type = c.otherLock;
      lock.l_whence = SEEK_SET;
      lock.l_start = 12;
      lock.l_len = 256;
      ASSERT_EQ(RealSyscalls().fcntl(other, F_OFD_SETLK, &lock), 0) << std::strerror(errno);
    }
    uint16_t handle = Open();
    script.log.clear();
    script.transferError = c.error;
    DosCode code = c.write ? Write(handle, 12, 256) : Read(handle, 12, 256);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(Count(script.log, "probe"), c.probed ? 1 : 0);
    EXPECT_EQ(Count(script.log, "lock") + Count(script.log, "flock"), 0);
    if (other >= 0) close(other);
  }
  EXPECT_EQ(ReadBytes(file), std::string(512, 'u')) << "no refused write moved a byte";
}

// ---- The emulator's flock -------------------------------------------------------------

enum class Op { Read, Write, Lock, Unlock };

struct FlockCase {
  const char* what;
  Op op;
  int error;
  int failures;  // -1: for ever
  DosCode code;
  int tries;     // LOCK_EX calls
  int sleeps;
  bool flockWorksAfter;
};

TEST_F(SharingTest, FlockAnswersOnALocalDisk) {
  const FlockCase cases[] = {
      {"kept for ever: the read is a conflict", Op::Read, EWOULDBLOCK, -1, 5, kFlockTries,
       kFlockTries - 1, true},
      {"kept for ever: the write is a conflict", Op::Write, EWOULDBLOCK, -1, 5, kFlockTries,
       kFlockTries - 1, true},
      {"kept for ever: the lock is refused", Op::Lock, EWOULDBLOCK, -1, 33, kFlockTries,
       kFlockTries - 1, true},
      // An unlock asks for no flock: a lock that goes can surprise no peer's look.
      {"kept for ever: the unlock goes ahead without it", Op::Unlock, EWOULDBLOCK, -1, 0, 0, 0,
       true},
      {"let go after three tries", Op::Read, EWOULDBLOCK, 3, 0, 4, 3, true},
      {"interrupted for ever", Op::Read, EINTR, -1, 5, kInterruptedCallTries, 0, true},
      {"interrupted once", Op::Write, EINTR, 1, 0, 2, 0, true},
      {"not supported", Op::Read, EOPNOTSUPP, 1, 0, 1, 0, false},
      {"no locks left", Op::Write, ENOLCK, 1, 0, 1, 0, false},
      {"invalid", Op::Lock, EINVAL, 1, 0, 1, 0, false},
  };
  for (const FlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(file, std::string(512, 'u'));
    uint16_t handle = Open();
    if (c.op == Op::Unlock) {
      ASSERT_EQ(host.lockHandleRegion(0, handle, 0, 12), 0);
    }
    script.log.clear();
    script.flockError = c.error;
    script.flockFailures = c.failures;
    DosCode code = 0;
    switch (c.op) {
      case Op::Read: code = Read(handle, 12, 256); break;
      case Op::Write: code = Write(handle, 12, 256); break;
      case Op::Lock: code = host.lockHandleRegion(0, handle, 0, 12); break;
      case Op::Unlock: code = host.lockHandleRegion(1, handle, 0, 12); break;
    }
    script.flockFailures = 0;
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(Count(script.log, "flock"), c.tries);
    EXPECT_EQ(Count(script.log, "sleep"), c.sleeps);
    EXPECT_EQ(Count(script.log, "flock that may block"), 0);
    // A refused flock leaves the call undone; one that was had is given back.
    const bool refused = c.code != 0;
    const bool transfer = c.op == Op::Read || c.op == Op::Write;
    const bool flockTaken = !refused && c.flockWorksAfter && c.tries > 0;
    EXPECT_EQ(Count(script.log, "flock off"), flockTaken ? 1 : 0);
    EXPECT_EQ(Count(script.log, "lock") + Count(script.log, "lock off"),
              refused ? 0 : (transfer ? 2 : 1));
    EXPECT_EQ(Count(script.log, "read") + Count(script.log, "write"), transfer && !refused);
    const LinuxFile* entry = LinuxFileOfHandle(handle);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->emulatorFlock, c.flockWorksAfter);
    // A refused lock is not held, a refused unlock still is.
    const bool holdsHeader = c.op == Op::Lock ? !refused : c.op == Op::Unlock && refused;
    EXPECT_EQ(entry->locks.count, holdsHeader ? 1 : 0);
    EXPECT_EQ(ReadBytes(file).substr(12, 256),
              std::string(256, c.op == Op::Write && !refused ? 'w' : 'u'));

    // The next transfer asks for the flock again only where the file system has one.
    script.log.clear();
    EXPECT_EQ(Read(handle, 12, 10), 0);
    EXPECT_EQ(Count(script.log, "flock"), c.flockWorksAfter ? 1 : 0);
    EXPECT_EQ(host.closeFile(handle), 0);
    std::erase(opened, handle);
  }
}

// A hang-up while the flock is tried ends the tries at once, whether the flock is held by
// another or the calls keep being interrupted: the transfer is kept out, and the layer
// above, which sees the hang-up, ends the program.
TEST_F(SharingTest, AHangupEndsTheFlockTries) {
  HangupScope hangups;
  for (int error : {EWOULDBLOCK, EINTR}) {
    SCOPED_TRACE(error == EINTR ? "interrupted" : "held by another");
    ForgetHangupForTests();
    uint16_t handle = Open();
    script.log.clear();
    script.flockTries = 0;
    script.flockHangupAt = 3;
    script.flockError = error;
    script.flockFailures = -1;
    EXPECT_EQ(Read(handle, 12, 256), 5);
    script.flockFailures = 0;
    EXPECT_TRUE(HangupPending());
    EXPECT_EQ(Count(script.log, "flock"), 3);
    EXPECT_EQ(Count(script.log, "sleep"), error == EWOULDBLOCK ? 2 : 0);
    EXPECT_EQ(Count(script.log, "read"), 0);
    EXPECT_EQ(host.closeFile(handle), 0);
    std::erase(opened, handle);
  }
}

// The hang-up comes while the emulator's flock of a read is being taken, with the
// header locked: the flock is had, and from then on nothing is locked or unlocked (the
// guard, the flock's release, the header's unlock), nor read. Closing the file lets
// every lock go: another description takes the whole file and its flock.
TEST_F(SharingTest, AfterAHangupNoLockOrUnlockIsAskedFor) {
  HangupScope hangups;
  uint16_t handle = Open();
  ASSERT_EQ(host.lockHandleRegion(0, handle, 0, 12), 0);
  script.log.clear();
  script.flockHangupAt = 1;
  script.flockTries = 0;

  EXPECT_EQ(Read(handle, 12, 256), 5);
  EXPECT_EQ(script.log, std::vector<std::string>{"flock"});
  EXPECT_EQ(host.lockHandleRegion(1, handle, 0, 12), 0);
  EXPECT_NE(host.writeAt(handle, 12, "x", 1).code, 0) << "nor is a write made, nor its guard";
  EXPECT_EQ(script.log, std::vector<std::string>{"flock"});
  EXPECT_EQ(host.closeFile(handle), 0);
  std::erase(opened, handle);

  const int other = open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  EXPECT_EQ(RealSyscalls().fcntl(other, F_OFD_SETLK, &whole), 0);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
  EXPECT_EQ(ReadBytes(file), std::string(512, 'u'));
}

}  // namespace
}  // namespace acctinfo
