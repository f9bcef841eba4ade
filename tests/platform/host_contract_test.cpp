// One table of host cases, run against both hosts: the Linux host on a real scratch
// folder, with tests/platform/lock_peer as the other process that holds locks, and the
// fake host with its peer locks. Every layer above the host is tested on the fake, so
// each answer here is one that the fake must give exactly as Linux gives it.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake/fake_host.h"
#include "tests/platform/linux_files_support.h"

namespace acctinfo {
namespace {

// ---- The two hosts behind one face ----------------------------------------------------

struct HostUnderTest {
  virtual ~HostUnderTest() = default;
  virtual const HostServices& Services() = 0;
  virtual std::string Name(const std::string& file) = 0;  // a file of the case's folder
  virtual void Put(const std::string& file, const std::string& bytes) = 0;
  virtual void PutFolder(const std::string& folder) = 0;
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
  HostServices services = LinuxFileServices();
  std::vector<std::unique_ptr<LockPeer>> peers;
  const HostServices& Services() override { return services; }
  std::string Name(const std::string& file) override { return dir / file; }
  void Put(const std::string& file, const std::string& bytes) override {
    WriteBytes(dir / file, bytes);
  }
  void PutFolder(const std::string& folder) override {
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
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
  std::string Name(const std::string& file) override { return "C:\\CASE\\" + file; }
  void Put(const std::string& file, const std::string& bytes) override {
    AddFakeFile(Name(file), {bytes.begin(), bytes.end()});
  }
  void PutFolder(const std::string& folder) override {
    AddFakeFile(Name(folder)).attributes = kAttrDirectory;
  }
  std::string Contents(const std::string& file) override {
    const FakeDiskFile* found = FindFakeFile(Name(file));
    return found == nullptr ? "<missing>" : std::string(found->bytes.begin(), found->bytes.end());
  }
  void PeerLock(const std::string& file, bool shared, int64_t offset, int64_t length) override {
    FindFakeFile(Name(file))->peerLocks.push_back({offset, length, shared});
  }
  void DiskLeft(int64_t bytes) override { TheFakeDisk().freeBytes = bytes; }
};

// ---- The cases --------------------------------------------------------------------------

enum class Do {
  Open,        // slot = open(file, access); code, and the handle number when `handle`
  Create,      // slot = create(file)
  Close,       // close(slot)
  Read,        // read(slot, offset, length): code, and the bytes when `bytes`
  Write,       // write(slot, offset, bytes): code, and count
  Size,        // size(slot): code, and the size in count
  Lock,        // lock(slot, offset, length): code
  Unlock,      // unlock(slot, offset, length): code
  BadLockOp,   // function 5Ch with operation 2
  PeerLock,    // another process locks the file exclusively
  PeerShared,  // another process takes a shared lock
  Find,        // findFirst(file, mask): code, and the size in count
  Contents,    // the file's bytes as another program sees them, in bytes
  DiskLeft,    // the disk has room for `length` more bytes
};

struct Step {
  Do what = Do::Open;
  int slot = 0;
  const char* file = "USER.SL2";
  int64_t offset = 0;
  int64_t length = 0;
  DosCode code = 0;
  std::string bytes;
  bool checkBytes = false;
  int64_t count = -1;  // -1: not checked
  int handle = 0;      // 0: not checked
  FileAccess access = FileAccess::ReadWrite;
  uint8_t mask = 0x20;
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

Step Open(int slot, DosCode code = 0, int handle = 0,
          FileAccess access = FileAccess::ReadWrite, const char* file = "USER.SL2") {
  Step s = Make(Do::Open, slot, file);
  s.code = code;
  s.handle = handle;
  s.access = access;
  return s;
}
Step OpenNamed(const char* file, DosCode code, FileAccess access = FileAccess::ReadWrite) {
  return Open(0, code, 0, access, file);
}
Step Create(int slot, const char* file, DosCode code = 0) {
  Step s = Make(Do::Create, slot, file);
  s.code = code;
  return s;
}
Step Close(int slot, DosCode code = 0) {
  Step s = Make(Do::Close, slot);
  s.code = code;
  return s;
}
Step Read(int slot, int64_t offset, int64_t length, DosCode code) {
  Step s = Make(Do::Read, slot);
  s.offset = offset;
  s.length = length;
  s.code = code;
  return s;
}
Step Read(int slot, int64_t offset, int64_t length, DosCode code, const std::string& bytes) {
  Step s = Read(slot, offset, length, code);
  s.bytes = bytes;
  s.checkBytes = true;
  return s;
}
Step Write(int slot, int64_t offset, const std::string& bytes, DosCode code,
           int64_t count = -1) {
  Step s = Make(Do::Write, slot);
  s.offset = offset;
  s.bytes = bytes;
  s.code = code;
  s.count = count;
  return s;
}
Step Size(int slot, int64_t size, DosCode code = 0) {
  Step s = Make(Do::Size, slot);
  s.count = size;
  s.code = code;
  return s;
}
Step Region(Do what, int slot, int64_t offset, int64_t length, DosCode code) {
  Step s = Make(what, slot);
  s.offset = offset;
  s.length = length;
  s.code = code;
  return s;
}
Step Lock(int slot, int64_t offset, int64_t length, DosCode code = 0) {
  return Region(Do::Lock, slot, offset, length, code);
}
Step Unlock(int slot, int64_t offset, int64_t length, DosCode code = 0) {
  return Region(Do::Unlock, slot, offset, length, code);
}
Step Peer(int64_t offset, int64_t length, bool shared = false) {
  return Region(shared ? Do::PeerShared : Do::PeerLock, 0, offset, length, 0);
}
Step Find(const char* file, uint8_t mask, DosCode code, int64_t size = -1) {
  Step s = Make(Do::Find, 0, file);
  s.mask = mask;
  s.code = code;
  s.count = size;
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

// USER.SL2 holds "0123456789" at the start of every case; SUB is a folder, .hidden a
// file whose name makes it hidden.
const ContractCase kCases[] = {
    {"handles are the lowest free numbers from 5, and a closed one is invalid",
     {Open(0, 0, 5), Open(1, 0, 6), Open(2, 0, 7), Close(1), Open(3, 0, 6), Close(0),
      Close(0, 6), Read(0, 0, 1, 6), Write(0, 0, "x", 6), Size(0, 0, 6), Lock(0, 0, 1, 6),
      Open(4, 0, 5)}},
    {"opens of what is not there, or not a file",
     {OpenNamed("MISSING.SL2", 2), OpenNamed("NODIR/USER.SL2", 3), OpenNamed("SUB", 5),
      OpenNamed("SUB", 5, FileAccess::ReadOnly), Create(0, "NODIR/NEW.SL2", 3)}},
    {"reads stop at the end of the file",
     {Open(0), Read(0, 0, 10, 0, "0123456789"), Read(0, 4, 10, 0, "456789"),
      Read(0, 10, 5, 0, ""), Read(0, 1000, 5, 0, ""), Read(0, 3, 0, 0, ""),
      Read(0, -1, 4, 0, "")}},
    {"writes extend the file and the size follows",
     {Open(0), Write(0, 12, "XY", 0, 2), Size(0, 14), Write(0, -4, "ZZZ", 0, 0),
      Close(0), ContentsAre("USER.SL2", std::string("0123456789\0\0XY", 14))}},
    {"a read-only handle refuses writes",
     {Open(0, 0, 0, FileAccess::ReadOnly), Write(0, 0, "x", 5, 0), Read(0, 0, 3, 0, "012"),
      Close(0), ContentsAre("USER.SL2", "0123456789")}},
    {"a write that the disk cuts short leaves nothing of it past the old end",
     {Open(0), DiskLeft(3), Write(0, 10, "abcdef", 0, 3), Size(0, 10), Close(0),
      ContentsAre("USER.SL2", "0123456789")}},
    {"create truncates, and makes a new file",
     {Create(0, "USER.SL2"), Size(0, 0), Write(0, 0, "new", 0, 3), Close(0),
      ContentsAre("USER.SL2", "new"), Create(1, "FRESH.SL2"), Close(1),
      ContentsAre("FRESH.SL2", "")}},
    {"a peer's exclusive lock refuses reads, writes and locks over it, not beside it",
     {Open(0), Peer(0, 4), Read(0, 0, 4, 5), Read(0, 3, 2, 5), Read(0, 4, 6, 0, "456789"),
      Write(0, 2, "ab", 5, 0), Lock(0, 0, 1, 33), Lock(0, 2, 6, 33), Lock(0, 4, 2, 0),
      Close(0), ContentsAre("USER.SL2", "0123456789")}},
    {"a peer's shared lock lets reads through but no writes or locks",
     {Open(0), Peer(0, 4, true), Read(0, 0, 4, 0, "0123"), Write(0, 0, "a", 5, 0),
      Lock(0, 0, 4, 33)}},
    {"a lock of another handle of this program refuses as a peer's does",
     {Open(0), Open(1), Lock(0, 0, 4), Read(1, 0, 4, 5), Write(1, 2, "a", 5, 0),
      Lock(1, 0, 4, 33), Read(1, 4, 2, 0, "45"), Unlock(0, 0, 4), Read(1, 0, 4, 0, "0123")}},
    {"a handle's own lock lets its own transfers through",
     {Open(0), Lock(0, 0, 4), Read(0, 0, 10, 0, "0123456789"), Write(0, 0, "ab", 0, 2),
      Peer(6, 2, true), Write(0, 0, "abcdefgh", 5, 0), Write(0, 0, "ab", 0, 2)}},
    {"overlapping locks and inexact unlocks of one handle are refused",
     {Open(0), Lock(0, 0, 4), Lock(0, 0, 4, 33), Lock(0, 2, 4, 33), Unlock(0, 0, 2, 33),
      Unlock(0, 0, 5, 33), Unlock(0, 1, 3, 33), Unlock(0, 0, 4), Unlock(0, 0, 4, 33),
      Lock(0, 0, 4)}},
    {"a lock of no bytes locks nothing, and there is no third operation",
     {Open(0), Lock(0, 2, 0), Unlock(0, 2, 0), Open(1), Lock(1, 0, 10),
      Region(Do::BadLockOp, 0, 0, 4, 1)}},
    {"closing a handle frees its locks",
     {Open(0), Open(1), Lock(0, 0, 4), Close(0), Lock(1, 0, 4)}},
    {"a read-only handle's lock keeps writers out",
     {Open(0, 0, 0, FileAccess::ReadOnly), Open(1), Lock(0, 0, 4), Write(1, 0, "a", 5, 0),
      Read(0, 0, 4, 0, "0123"), Unlock(0, 0, 4), Write(1, 0, "a", 0, 1)}},
    {"find-first admits by the mask as DOS does",
     {Find("USER.SL2", 0x20, 0, 10), Find("USER.SL2", 0x00, 0, 10), Find("SUB", 0x20, 2),
      Find("SUB", 0x10, 0, 0), Find(".hidden", 0x20, 2), Find(".hidden", 0x02, 0, 2),
      Find("MISSING.SL2", 0x20, 2), Find("NODIR/USER.SL2", 0x20, 3)}},
};

enum class Kind { Linux, Fake };

struct HostContractTest : ::testing::TestWithParam<Kind> {};

std::unique_ptr<HostUnderTest> MakeHost(Kind kind) {
  if (kind == Kind::Linux) return std::make_unique<LinuxHost>();
  return std::make_unique<FakeHost>();
}

void RunStep(HostUnderTest& host, const HostServices& h, const Step& s, uint16_t* slots) {
  const std::string name = host.Name(s.file);
  switch (s.what) {
    case Do::Open:
    case Do::Create: {
      HostOpenResult opened = s.what == Do::Open ? h.openFile(name, s.access) : h.createFile(name);
      EXPECT_EQ(opened.code, s.code);
      if (opened.code == 0) slots[s.slot] = opened.handle;
      if (s.handle != 0) {
        EXPECT_EQ(opened.handle, s.handle);
      }
      break;
    }
    case Do::Close: EXPECT_EQ(h.closeFile(slots[s.slot]), s.code); break;
    case Do::Read: {
      std::string buffer(static_cast<size_t>(s.length), '\0');
      HostTransferResult r =
          h.readAt(slots[s.slot], s.offset, buffer.data(), static_cast<uint32_t>(s.length));
      EXPECT_EQ(r.code, s.code);
      if (s.checkBytes) {
        EXPECT_EQ(buffer.substr(0, r.count), s.bytes);
      }
      break;
    }
    case Do::Write: {
      HostTransferResult r = h.writeAt(slots[s.slot], s.offset, s.bytes.data(),
                                       static_cast<uint32_t>(s.bytes.size()));
      EXPECT_EQ(r.code, s.code);
      if (s.count >= 0) {
        EXPECT_EQ(r.count, s.count);
      }
      break;
    }
    case Do::Size: {
      HostSizeResult r = h.fileSize(slots[s.slot]);
      EXPECT_EQ(r.code, s.code);
      if (s.code == 0) {
        EXPECT_EQ(r.size, s.count);
      }
      break;
    }
    case Do::Lock:
    case Do::Unlock:
    case Do::BadLockOp: {
      const uint8_t operation = s.what == Do::Lock ? 0 : s.what == Do::Unlock ? 1 : 2;
      EXPECT_EQ(h.lockRegion(operation, slots[s.slot], static_cast<uint32_t>(s.offset),
                             static_cast<uint32_t>(s.length)),
                s.code);
      break;
    }
    case Do::PeerLock:
    case Do::PeerShared:
      host.PeerLock(s.file, s.what == Do::PeerShared, s.offset, s.length);
      break;
    case Do::Find: {
      HostFoundFile found = h.findFirst(name, s.mask);
      EXPECT_EQ(found.code, s.code);
      if (s.count >= 0) {
        EXPECT_EQ(found.size, s.count);
      }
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
    const HostServices h = host->Services();
    uint16_t slots[8] = {};
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      RunStep(*host, h, c.steps[i], slots);
    }
    for (uint16_t handle : slots) {
      if (handle != 0) h.closeFile(handle);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothHosts, HostContractTest, ::testing::Values(Kind::Linux, Kind::Fake),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param == Kind::Linux ? "Linux" : "Fake");
                         });

}  // namespace
}  // namespace acctinfo
