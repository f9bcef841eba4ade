// One table of host cases, run against both hosts: the Linux host on a real scratch
// folder, with tests/platform/lock_peer as the other process that holds locks, and the
// fake host with its peer locks. Every layer above the host is tested on the fake, so
// each answer here, in the host's own terms (errno values), is one that the fake must
// give exactly as Linux gives it.
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake/fake_host.h"
#include "platform/fake/fake_terminal.h"
#include "platform/linux/syscalls.h"
#include "platform/linux/terminal.h"
#include "tests/platform/linux_files_support.h"

namespace acctinfo {
namespace {

// ---- The two hosts behind one face ----------------------------------------------------

struct HostUnderTest {
  virtual ~HostUnderTest() = default;
  virtual const HostServices& Services() = 0;
  virtual std::string Name(const std::string& file) = 0;  // a path in the case's folder
  virtual void Put(const std::string& file, const std::string& bytes) = 0;
  virtual void PutFolder(const std::string& folder) = 0;
  virtual void PutDevice(const std::string& name) = 0;  // neither a file nor a folder
  virtual std::string Contents(const std::string& file) = 0;
  // Another process locks [offset, offset + length) of the file, shared or exclusive.
  virtual void PeerLock(const std::string& file, bool shared, int64_t offset,
                        int64_t length) = 0;
  // From now on the disk takes this many more bytes, then is full.
  virtual void DiskLeft(int64_t bytes) = 0;
};

int64_t gLinuxDiskLeft = 0;

// A pwrite on a disk with gLinuxDiskLeft bytes of room.
ssize_t PwriteOnSmallDisk(int fd, const void* buffer, size_t length, off_t offset) {
  if (gLinuxDiskLeft <= 0) {
    errno = ENOSPC;
    return -1;
  }
  const size_t taken = std::min<size_t>(length, static_cast<size_t>(gLinuxDiskLeft));
  const ssize_t n = RealSyscalls().pwrite(fd, buffer, taken, offset);
  if (n > 0) gLinuxDiskLeft -= n;
  return n;
}

struct LinuxHost : HostUnderTest {
  RealSyscallsAtExit restore;
  ScratchDir dir;
  HostServices services{};
  std::vector<std::unique_ptr<LockPeer>> peers;
  LinuxHost() { FillLinuxFileServices(services); }
  const HostServices& Services() override { return services; }
  std::string Name(const std::string& file) override { return dir / file; }
  void Put(const std::string& file, const std::string& bytes) override {
    WriteBytes(dir / file, bytes);
  }
  void PutFolder(const std::string& folder) override {
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
  }
  void PutDevice(const std::string& name) override {
    ASSERT_EQ(mkfifo((dir / name).c_str(), 0644), 0);
  }
  std::string Contents(const std::string& file) override { return ReadBytes(dir / file); }
  void PeerLock(const std::string& file, bool shared, int64_t offset, int64_t length) override {
    peers.push_back(std::make_unique<LockPeer>(dir / file));
    const std::string command = std::string(shared ? "rlock " : "lock ") +
                                std::to_string(offset) + " " + std::to_string(length);
    ASSERT_EQ(peers.back()->Ask(command), "ok");
  }
  void DiskLeft(int64_t bytes) override {
    gLinuxDiskLeft = bytes;
    Syscalls().pwrite = PwriteOnSmallDisk;
  }
};

struct FakeHost : HostUnderTest {
  FakeHostScope scope;
  const HostServices& Services() override { return Host(); }
  std::string Name(const std::string& file) override { return "/case/" + file; }
  void Put(const std::string& file, const std::string& bytes) override {
    AddFakeFile(Name(file), {bytes.begin(), bytes.end()});
  }
  void PutFolder(const std::string& folder) override { AddFakeFolder(Name(folder)); }
  void PutDevice(const std::string& name) override { AddFakeFile(Name(name)).device = true; }
  std::string Contents(const std::string& file) override {
    const FakeDiskFile* found = FindFakeFile(Name(file));
    if (found == nullptr) return "<missing>";
    const std::vector<uint8_t> contents = FakeFileContents(*found);
    return std::string(contents.begin(), contents.end());
  }
  void PeerLock(const std::string& file, bool shared, int64_t offset, int64_t length) override {
    FindFakeFile(Name(file))->peerLocks.push_back({offset, length, shared});
  }
  void DiskLeft(int64_t bytes) override { TheFakeDisk().freeBytes = bytes; }
};

// ---- The cases --------------------------------------------------------------------------

enum class Do {
  Open,        // slot = open(file, access): the errno
  Create,      // slot = open(file, create)
  Close,       // close(slot)
  Read,        // read(slot, offset, length): errno, lockedOut, and the bytes when given
  Write,       // write(slot, offset, bytes): errno, lockedOut, and count when given
  Size,        // size(slot): errno, and the size in count
  Lock,        // lock(slot, offset, length): errno
  Unlock,      // unlock(slot, offset, length): errno
  PeerLock,    // another process locks the file exclusively
  PeerShared,  // another process takes a shared lock
  Stat,        // stat(file): errno, kind, size in count, hidden
  SameFile,    // sameFile(slot, file): errno, and whether it is the same file in count
  List,        // listFolder(file): listed or not, and the names in bytes, sorted, by spaces
  Contents,    // the file's bytes as another program sees them, in bytes
  DiskLeft,    // the disk has room for `length` more bytes
};

struct Step {
  Do what = Do::Open;
  int slot = 0;
  const char* file = "USER.SL2";
  int64_t offset = 0;
  int64_t length = 0;
  int error = 0;
  bool lockedOut = false;
  std::string bytes;
  bool checkBytes = false;
  int64_t count = -1;  // -1: not checked
  HostAccess access = HostAccess::ReadWrite;
  HostEntryKind kind = HostEntryKind::File;
  bool hidden = false;
};

Step Make(Do what, int slot, const char* file = "USER.SL2") {
  Step s;
  s.what = what;
  s.slot = slot;
  s.file = file;
  return s;
}

struct ContractCase {
  const char* what;
  std::vector<Step> steps;
};

Step Open(int slot, int error = 0, HostAccess access = HostAccess::ReadWrite,
          const char* file = "USER.SL2") {
  Step s = Make(Do::Open, slot, file);
  s.error = error;
  s.access = access;
  return s;
}
Step OpenNamed(const char* file, int error, HostAccess access = HostAccess::ReadWrite) {
  return Open(0, error, access, file);
}
Step Create(int slot, const char* file, int error = 0) {
  Step s = Make(Do::Create, slot, file);
  s.error = error;
  return s;
}
Step Close(int slot, int error = 0) {
  Step s = Make(Do::Close, slot);
  s.error = error;
  return s;
}
Step Read(int slot, int64_t offset, int64_t length, int error, bool lockedOut = false) {
  Step s = Make(Do::Read, slot);
  s.offset = offset;
  s.length = length;
  s.error = error;
  s.lockedOut = lockedOut;
  return s;
}
Step Read(int slot, int64_t offset, int64_t length, const std::string& bytes) {
  Step s = Read(slot, offset, length, 0);
  s.bytes = bytes;
  s.checkBytes = true;
  return s;
}
Step Write(int slot, int64_t offset, const std::string& bytes, int error, int64_t count = -1,
           bool lockedOut = false) {
  Step s = Make(Do::Write, slot);
  s.offset = offset;
  s.bytes = bytes;
  s.error = error;
  s.count = count;
  s.lockedOut = lockedOut;
  return s;
}
// A transfer that a lock over its range keeps out.
Step ReadKeptOut(int slot, int64_t offset, int64_t length) {
  return Read(slot, offset, length, EAGAIN, true);
}
Step WriteKeptOut(int slot, int64_t offset, const std::string& bytes) {
  return Write(slot, offset, bytes, EAGAIN, 0, true);
}
Step Size(int slot, int64_t size, int error = 0) {
  Step s = Make(Do::Size, slot);
  s.count = size;
  s.error = error;
  return s;
}
Step Region(Do what, int slot, int64_t offset, int64_t length, int error) {
  Step s = Make(what, slot);
  s.offset = offset;
  s.length = length;
  s.error = error;
  return s;
}
Step Lock(int slot, int64_t offset, int64_t length, int error = 0) {
  return Region(Do::Lock, slot, offset, length, error);
}
Step Unlock(int slot, int64_t offset, int64_t length, int error = 0) {
  return Region(Do::Unlock, slot, offset, length, error);
}
Step Peer(int64_t offset, int64_t length, bool shared = false) {
  return Region(shared ? Do::PeerShared : Do::PeerLock, 0, offset, length, 0);
}
Step Stat(const char* file, int error, HostEntryKind kind = HostEntryKind::File,
          int64_t size = -1, bool hidden = false) {
  Step s = Make(Do::Stat, 0, file);
  s.error = error;
  s.kind = kind;
  s.count = size;
  s.hidden = hidden;
  return s;
}
Step Same(int slot, const char* file, int error, bool same = false) {
  Step s = Make(Do::SameFile, slot, file);
  s.error = error;
  s.count = same ? 1 : 0;
  return s;
}
Step List(const char* folder, bool listed, const std::string& names = "") {
  Step s = Make(Do::List, 0, folder);
  s.error = listed ? 0 : ENOENT;
  s.bytes = names;
  return s;
}
Step ContentsAre(const char* file, const std::string& bytes) {
  Step s = Make(Do::Contents, 0, file);
  s.bytes = bytes;
  s.checkBytes = true;
  return s;
}
Step DiskLeft(int64_t bytes) {
  Step s = Make(Do::DiskLeft, 0);
  s.length = bytes;
  return s;
}

// The case's folder holds USER.SL2 ("0123456789"), .hidden ("hh"), the folder SUB and
// PIPE, which is neither a file nor a folder.
const ContractCase kCases[] = {
    {"opens of what is not there, or not a file",
     {OpenNamed("MISSING.SL2", ENOENT), OpenNamed("NODIR/USER.SL2", ENOENT),
      OpenNamed("SUB", EISDIR), OpenNamed("SUB", EISDIR, HostAccess::ReadOnly),
      OpenNamed("PIPE", EACCES), OpenNamed("PIPE", EACCES, HostAccess::ReadOnly),
      Create(0, "NODIR/NEW.SL2", ENOENT), Create(0, "SUB", EISDIR)}},
    {"reads stop at the end of the file",
     {Open(0), Read(0, 0, 10, "0123456789"), Read(0, 4, 10, "456789"), Read(0, 10, 5, ""),
      Read(0, 1000, 5, ""), Read(0, 3, 0, ""), Read(0, -1, 4, "")}},
    {"writes extend the file and the size follows",
     {Open(0), Write(0, 12, "XY", 0, 2), Size(0, 14), Write(0, -4, "ZZZ", 0, 0), Close(0),
      ContentsAre("USER.SL2", std::string("0123456789\0\0XY", 14))}},
    {"a file opened read-only takes no writes",
     {Open(0, 0, HostAccess::ReadOnly), Write(0, 0, "x", EBADF, 0), Read(0, 0, 3, "012"),
      Close(0), ContentsAre("USER.SL2", "0123456789")}},
    {"a write that the disk cuts short leaves nothing of it past the old end",
     {Open(0), DiskLeft(3), Write(0, 10, "abcdef", 0, 3), Size(0, 10), Close(0),
      ContentsAre("USER.SL2", "0123456789")}},
    {"create truncates, and makes a new file",
     {Create(0, "USER.SL2"), Size(0, 0), Write(0, 0, "new", 0, 3), Close(0),
      ContentsAre("USER.SL2", "new"), Create(1, "FRESH.SL2"), Close(1),
      ContentsAre("FRESH.SL2", "")}},
    {"a closed file is no file",
     {Open(0), Close(0), Close(0, EBADF), Read(0, 0, 1, EBADF), Write(0, 0, "x", EBADF, 0),
      Size(0, 0, EBADF), Lock(0, 0, 1, EBADF)}},
    {"a peer's exclusive lock keeps transfers and locks out of it, not beside it",
     {Open(0), Peer(0, 4), ReadKeptOut(0, 0, 4), ReadKeptOut(0, 3, 2), Read(0, 4, 6, "456789"),
      WriteKeptOut(0, 2, "ab"), Lock(0, 0, 1, EAGAIN), Lock(0, 2, 6, EAGAIN), Lock(0, 4, 2),
      Close(0), ContentsAre("USER.SL2", "0123456789")}},
    {"a peer's shared lock lets reads through but no writes or locks",
     {Open(0), Peer(0, 4, true), Read(0, 0, 4, "0123"), WriteKeptOut(0, 0, "a"),
      Lock(0, 0, 4, EAGAIN)}},
    {"a lock of another file of this program keeps transfers out as a peer's does",
     {Open(0), Open(1), Lock(0, 0, 4), ReadKeptOut(1, 0, 4), WriteKeptOut(1, 2, "a"),
      Lock(1, 0, 4, EAGAIN), Read(1, 4, 2, "45"), Unlock(0, 0, 4), Read(1, 0, 4, "0123")}},
    {"a file's own lock lets its own transfers through, and only those bytes",
     {Open(0), Lock(0, 0, 4), Read(0, 0, 10, "0123456789"), Write(0, 0, "ab", 0, 2),
      Peer(6, 2, true), WriteKeptOut(0, 0, "abcdefgh"), Write(0, 0, "ab", 0, 2)}},
    {"an unlock of what is not locked is no error to the host",
     {Open(0), Unlock(0, 0, 4), Lock(0, 0, 4), Unlock(0, 0, 4), Unlock(0, 0, 4)}},
    {"closing a file frees its locks",
     {Open(0), Open(1), Lock(0, 0, 4), Close(0), Lock(1, 0, 4)}},
    {"a read-only file's lock keeps writers out",
     {Open(0, 0, HostAccess::ReadOnly), Open(1), Lock(0, 0, 4), WriteKeptOut(1, 0, "a"),
      Read(0, 0, 4, "0123"), Unlock(0, 0, 4), Write(1, 0, "a", 0, 1)}},
    {"stat tells files, folders and the rest apart, and a dot name is hidden",
     {Stat("USER.SL2", 0, HostEntryKind::File, 10), Stat("SUB", 0, HostEntryKind::Folder),
      Stat(".hidden", 0, HostEntryKind::File, 2, true), Stat("PIPE", 0, HostEntryKind::Other),
      Stat("MISSING.SL2", ENOENT), Stat("NODIR/USER.SL2", ENOENT)}},
    {"a path leads to an open file only where it leads to that very file",
     {Open(0), Open(1, 0, HostAccess::ReadOnly, ".hidden"), Same(0, "USER.SL2", 0, true),
      Same(1, ".hidden", 0, true), Same(0, ".hidden", 0, false), Same(0, "SUB", 0, false),
      Same(0, "MISSING.SL2", ENOENT), Same(0, "NODIR/USER.SL2", ENOENT), Close(0),
      Same(0, "USER.SL2", EBADF)}},
    {"a folder lists every name in it",
     {List("", true, ". .. .hidden PIPE SUB USER.SL2"), List("SUB", true, ". .."),
      List("NODIR", false)}},
};

enum class Kind { Linux, Fake };

struct HostContractTest : ::testing::TestWithParam<Kind> {};

std::unique_ptr<HostUnderTest> MakeHost(Kind kind) {
  if (kind == Kind::Linux) return std::make_unique<LinuxHost>();
  return std::make_unique<FakeHost>();
}

void AddName(const char* name, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(name);
}

void RunStep(HostUnderTest& host, const HostServices& h, const Step& s, int* slots) {
  std::string name = host.Name(s.file);
  if (name.back() == '/') name.pop_back();  // the case's folder itself
  switch (s.what) {
    case Do::Open:
    case Do::Create: {
      int file = -1;
      EXPECT_EQ(h.openFile(name.c_str(), s.access, s.what == Do::Create, file), s.error);
      if (s.error == 0) slots[s.slot] = file;
      break;
    }
    case Do::Close: EXPECT_EQ(h.closeFile(slots[s.slot]), s.error); break;
    case Do::Read: {
      std::string buffer(static_cast<size_t>(s.length), '\0');
      HostTransfer r =
          h.readAt(slots[s.slot], s.offset, buffer.data(), static_cast<uint32_t>(s.length));
      EXPECT_EQ(r.error, s.error);
      EXPECT_EQ(r.lockedOut, s.lockedOut);
      if (s.checkBytes) {
        EXPECT_EQ(buffer.substr(0, r.count), s.bytes);
      }
      break;
    }
    case Do::Write: {
      HostTransfer r = h.writeAt(slots[s.slot], s.offset, s.bytes.data(),
                                 static_cast<uint32_t>(s.bytes.size()));
      EXPECT_EQ(r.error, s.error);
      EXPECT_EQ(r.lockedOut, s.lockedOut);
      if (s.count >= 0) {
        EXPECT_EQ(r.count, s.count);
      }
      break;
    }
    case Do::Size: {
      int64_t size = -1;
      EXPECT_EQ(h.fileSize(slots[s.slot], size), s.error);
      if (s.error == 0) {
        EXPECT_EQ(size, s.count);
      }
      break;
    }
    case Do::Lock: EXPECT_EQ(h.lockRange(slots[s.slot], s.offset, s.length), s.error); break;
    case Do::Unlock: EXPECT_EQ(h.unlockRange(slots[s.slot], s.offset, s.length), s.error); break;
    case Do::PeerLock:
    case Do::PeerShared:
      host.PeerLock(s.file, s.what == Do::PeerShared, s.offset, s.length);
      break;
    case Do::Stat: {
      HostEntry entry;
      EXPECT_EQ(h.stat(name.c_str(), entry), s.error);
      if (s.error == 0) {
        EXPECT_EQ(entry.kind, s.kind);
        EXPECT_EQ(entry.hidden, s.hidden);
        if (s.count >= 0) {
          EXPECT_EQ(entry.size, s.count);
        }
      }
      break;
    }
    case Do::SameFile: {
      bool same = false;
      EXPECT_EQ(h.sameFile(slots[s.slot], name.c_str(), same), s.error);
      if (s.error == 0) {
        EXPECT_EQ(same, s.count == 1);
      }
      break;
    }
    case Do::List: {
      std::vector<std::string> names;
      EXPECT_EQ(h.listFolder(name.c_str(), AddName, &names), s.error == 0);
      std::sort(names.begin(), names.end());
      std::string joined;
      for (const std::string& n : names) joined += (joined.empty() ? "" : " ") + n;
      EXPECT_EQ(joined, s.bytes);
      break;
    }
    case Do::Contents: EXPECT_EQ(host.Contents(s.file), s.bytes); break;
    case Do::DiskLeft: host.DiskLeft(s.length); break;
  }
}

TEST_P(HostContractTest, EveryCaseAnswersAsTheTableSays) {
  for (const ContractCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<HostUnderTest> host = MakeHost(GetParam());
    host->Put("USER.SL2", "0123456789");
    host->Put(".hidden", "hh");
    host->PutFolder("SUB");
    host->PutDevice("PIPE");
    const HostServices h = host->Services();
    int slots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      RunStep(*host, h, c.steps[i], slots);
    }
    for (int file : slots) {
      if (file >= 0) h.closeFile(file);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothHosts, HostContractTest, ::testing::Values(Kind::Linux, Kind::Fake),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param == Kind::Linux ? "Linux" : "Fake");
                         });

// ---- The process's folder, the system log and the reason for a hang-up -------------------

void LogNowhere(const char*, int, int, const char*) {}

// Both hosts: the current folder as an absolute path, a line for the log that comes
// back at once, and no reason for a hang-up while the caller is there.
TEST_P(HostContractTest, FolderLogAndHangupCause) {
  HostServices services{};
  std::unique_ptr<FakeHostScope> fake;
  if (GetParam() == Kind::Linux) {
    FillLinuxProcessServices(services, 0, nullptr);
    FillLinuxTerminalServices(services);
    ResetLinuxConsoleForTests();
    Syscalls().systemLog = LogNowhere;
  } else {
    fake = std::make_unique<FakeHostScope>();
    services = Host();
  }
  const std::string folder = services.currentFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder[0], '/');
  services.systemLog(LogSeverity::Error, "node " + folder + ", exit 0: a line");
  EXPECT_EQ(services.hangupCause(), "");
  if (fake) {
    EXPECT_EQ(TheFakeProcess().systemLog,
              std::vector<std::string>{"error node " + folder + ", exit 0: a line"});
  }
  Syscalls() = RealSyscalls();
}

}  // namespace
}  // namespace acctinfo
