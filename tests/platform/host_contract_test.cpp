// The contract of every host entry, run against both hosts: tables of file and folder
// cases and of terminal cases, and the clocks and process entries, on the Linux host
// (a real scratch folder with tests/platform/lock_peer as the other process that holds
// locks, a real pseudo-terminal as the caller's line) and on the fake host (its disk
// with its peer locks, its scripted terminal and process). Every layer above the host is
// tested on the fake, so each answer here, in the host's own terms (errno values, input
// statuses), is one that the fake must give exactly as Linux gives it.
#include <poll.h>
#include <pty.h>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake/fake_terminal.h"
#include "platform/linux/syscalls.h"
#include "platform/linux/terminal.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/hangup_scope.h"
#include "tests/platform/linux_files_support.h"
#include "tests/platform/linux_terminal_child.h"
#include "tests/support/fake_host.h"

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
  // Another program adds the bytes at the end of the file.
  virtual void Append(const std::string& file, const std::string& bytes) = 0;
  // The file is made that long with a hole: zeros that take no room.
  virtual void Hole(const std::string& file, int64_t size) = 0;
  // The file may only be read by this program.
  virtual void MakeReadOnly(const std::string& file) = 0;
  // The last peer that locked lets go of the range.
  virtual void PeerUnlock(const std::string& file, int64_t offset, int64_t length) = 0;
};

int64_t gLinuxDiskLeft = 0;

// A pwrite on a disk with gLinuxDiskLeft bytes of room: as on a real disk, bytes that
// overwrite the file's own need none, and a write that finds no room fails with ENOSPC.
ssize_t PwriteOnSmallDisk(int fd, const void* buffer, size_t length, off_t offset) {
  struct stat status {};
  if (RealSyscalls().fstat(fd, &status) != 0) return -1;
  const int64_t room = std::max<int64_t>(0, status.st_size - offset) + gLinuxDiskLeft;
  if (room <= 0) {
    errno = ENOSPC;
    return -1;
  }
  const size_t taken = std::min<size_t>(length, static_cast<size_t>(room));
  const ssize_t n = RealSyscalls().pwrite(fd, buffer, taken, offset);
  if (n > 0) gLinuxDiskLeft -= std::max<int64_t>(0, offset + n - status.st_size);
  return n;
}

struct LinuxHost : HostUnderTest {
  SyscallScope syscalls;
  ScratchDir dir;
  HostServices services{};
  std::vector<std::unique_ptr<LockPeer>> peers;
  bool asNobody = false;
  LinuxHost() { FillLinuxFileServices(services); }
  ~LinuxHost() override {
    if (asNobody) setfsuid(0);
  }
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
    syscalls.Replace(&LinuxSyscalls::pwrite, PwriteOnSmallDisk);
  }
  void Append(const std::string& file, const std::string& bytes) override {
    const int fd = open((dir / file).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  void Hole(const std::string& file, int64_t size) override {
    ASSERT_EQ(truncate((dir / file).c_str(), static_cast<off_t>(size)), 0);
  }
  // Root may open any file for writing, whatever its permission bits say: the rest of
  // the case then runs with the file-system rights of nobody (setfsuid, this thread's
  // alone), as a BBS's door user without write permission runs.
  void MakeReadOnly(const std::string& file) override {
    ASSERT_EQ(chmod((dir / file).c_str(), 0444), 0);
    if (geteuid() != 0 || asNobody) return;
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    setfsuid(65534);
    asNobody = setfsuid(static_cast<uid_t>(-1)) == 65534;
    ASSERT_TRUE(asNobody);
  }
  void PeerUnlock(const std::string&, int64_t offset, int64_t length) override {
    ASSERT_FALSE(peers.empty());
    EXPECT_EQ(peers.back()->Ask("unlock " + std::to_string(offset) + " " + std::to_string(length)),
              "ok");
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
  void Append(const std::string& file, const std::string& bytes) override {
    FakeDiskFile& found = *FindFakeFile(Name(file));
    found.bytes = FakeFileContents(found);
    found.trailingZeros = 0;
    found.bytes.insert(found.bytes.end(), bytes.begin(), bytes.end());
  }
  void Hole(const std::string& file, int64_t size) override {
    FakeDiskFile& found = *FindFakeFile(Name(file));
    found.trailingZeros = size - static_cast<int64_t>(found.bytes.size());
  }
  void MakeReadOnly(const std::string& file) override { FindFakeFile(Name(file))->readOnly = true; }
  void PeerUnlock(const std::string& file, int64_t offset, int64_t length) override {
    std::vector<FakeRegion>& locks = FindFakeFile(Name(file))->peerLocks;
    std::erase_if(locks,
                  [&](const FakeRegion& r) { return r.offset == offset && r.length == length; });
  }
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
  SameOpen,    // sameOpenFile(slot, other): errno, and whether they are one file in count
  List,        // listFolder(file): listed or not, and the names in bytes, sorted, by spaces
  Contents,    // the file's bytes as another program sees them, in bytes
  DiskLeft,    // the disk has room for `length` more bytes
  Fill,        // fillZeros(slot, offset, length as the end, count as the size): filled or not
  Append,      // another program adds the bytes at the end of the file
  Hole,        // the file is made `length` bytes long with a hole
  ReadOnly,    // the file may only be read from now on
  PeerUnlock,  // the last peer lets go of the range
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
  FileAccess access = FileAccess::ReadWrite;
  HostEntryKind kind = HostEntryKind::File;
  bool hidden = false;
  int other = 0;  // the second slot of a SameOpen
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

Step Open(int slot, int error = 0, FileAccess access = FileAccess::ReadWrite,
          const char* file = "USER.SL2") {
  Step s = Make(Do::Open, slot, file);
  s.error = error;
  s.access = access;
  return s;
}
Step OpenNamed(const char* file, int error, FileAccess access = FileAccess::ReadWrite) {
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
Step SameOpen(int slot, int other, int error, bool same = false) {
  Step s = Make(Do::SameOpen, slot);
  s.other = other;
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
Step OfLength(Do what, int64_t length) {
  Step s = Make(what, 0);
  s.length = length;
  return s;
}
Step DiskLeft(int64_t bytes) { return OfLength(Do::DiskLeft, bytes); }

Step Fill(int slot, int64_t from, int64_t to, int64_t size, bool filled) {
  Step s = Make(Do::Fill, slot);
  s.offset = from;
  s.length = to;
  s.count = size;
  s.error = filled ? 0 : 1;
  return s;
}
Step Append(const std::string& bytes) {
  Step s = Make(Do::Append, 0);
  s.bytes = bytes;
  return s;
}
Step Hole(int64_t size) { return OfLength(Do::Hole, size); }
Step PeerLetsGo(int64_t offset, int64_t length) {
  return Region(Do::PeerUnlock, 0, offset, length, 0);
}

constexpr int64_t kFourGiB = int64_t{1} << 32;

// The case's folder holds USER.SL2 ("0123456789"), .hidden ("hh"), the folder SUB and
// PIPE, which is neither a file nor a folder.
const ContractCase kCases[] = {
    {"opens of what is not there, or not a file",
     {OpenNamed("MISSING.SL2", ENOENT), OpenNamed("NODIR/USER.SL2", ENOENT),
      OpenNamed("SUB", EISDIR), OpenNamed("SUB", EISDIR, FileAccess::ReadOnly),
      OpenNamed("PIPE", EACCES), OpenNamed("PIPE", EACCES, FileAccess::ReadOnly),
      Create(0, "NODIR/NEW.SL2", ENOENT), Create(0, "SUB", EISDIR)}},
    {"reads stop at the end of the file",
     {Open(0), Read(0, 0, 10, "0123456789"), Read(0, 4, 10, "456789"), Read(0, 10, 5, ""),
      Read(0, 1000, 5, ""), Read(0, 3, 0, ""), Read(0, -1, 4, "")}},
    {"writes extend the file and the size follows",
     {Open(0), Write(0, 12, "XY", 0, 2), Size(0, 14), Write(0, -4, "ZZZ", 0, 0), Close(0),
      ContentsAre("USER.SL2", std::string("0123456789\0\0XY", 14))}},
    {"a file opened read-only takes no writes",
     {Open(0, 0, FileAccess::ReadOnly), Write(0, 0, "x", EBADF, 0), Read(0, 0, 3, "012"),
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
    {"a peer's shared lock lets reads through but no writes or exclusive locks",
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
     {Open(0, 0, FileAccess::ReadOnly), Open(1), Lock(0, 0, 4), WriteKeptOut(1, 0, "a"),
      Read(0, 0, 4, "0123"), Unlock(0, 0, 4), Write(1, 0, "a", 0, 1)}},
    // A file open for reading only takes a shared lock, one open for writing too an
    // exclusive one, whichever file of this program or of another takes it.
    {"two read-only files lock the same bytes, and the second reads them",
     {Open(0, 0, FileAccess::ReadOnly), Open(1, 0, FileAccess::ReadOnly), Lock(0, 0, 12),
      Lock(1, 0, 12), Read(1, 0, 12, "0123456789"), Read(0, 2, 4, "2345")}},
    {"a shared lock lets readers and shared lockers in, and keeps writers and exclusive "
     "lockers out",
     {Open(0, 0, FileAccess::ReadOnly), Open(1), Open(2, 0, FileAccess::ReadOnly),
      Lock(0, 2, 4), Read(1, 0, 10, "0123456789"), WriteKeptOut(1, 5, "ab"), Lock(1, 0, 3, EAGAIN),
      Lock(2, 4, 4), Lock(1, 6, 4, EAGAIN), Lock(1, 8, 2), Unlock(0, 2, 4), Unlock(2, 4, 4),
      Lock(1, 0, 8), Write(1, 0, "ab", 0, 2)}},
    {"an exclusive lock keeps shared lockers out as well as readers",
     {Open(0), Open(1, 0, FileAccess::ReadOnly), Lock(0, 2, 4), Lock(1, 5, 2, EAGAIN),
      ReadKeptOut(1, 0, 3), Read(1, 6, 4, "6789"), Lock(1, 6, 4), Unlock(0, 2, 4),
      Lock(1, 0, 6), Read(1, 0, 10, "0123456789")}},
    {"a peer's shared lock lets a shared lock in, a peer's exclusive one keeps it out",
     {Open(0, 0, FileAccess::ReadOnly), Peer(0, 4, true), Lock(0, 0, 4), Peer(6, 2),
      Lock(0, 5, 2, EAGAIN), Lock(0, 4, 2)}},
    {"a file's several locks keep another file out of each, not of the bytes between",
     {Open(0), Open(1), Lock(0, 0, 2), Lock(0, 4, 2), Lock(0, 8, 2), Read(1, 2, 2, "23"),
      Write(1, 6, "xy", 0, 2), ReadKeptOut(1, 3, 2), WriteKeptOut(1, 6, "xyz"),
      Write(0, 0, "abcdefghij", 0, 10), Unlock(0, 4, 2), Read(1, 2, 6, "cdefgh"),
      ReadKeptOut(1, 7, 2)}},
    {"a file holds eight locks at most",
     {Open(0), Lock(0, 0, 1), Lock(0, 1, 1), Lock(0, 2, 1), Lock(0, 3, 1), Lock(0, 4, 1),
      Lock(0, 5, 1), Lock(0, 6, 1), Lock(0, 7, 1), Lock(0, 8, 1, ENOLCK), Open(1),
      Lock(1, 8, 1), Unlock(0, 3, 1), Lock(0, 9, 1)}},
    // A fill of zeros lengthens the file at once, from where the caller saw its end.
    {"a fill writes zeros from a partial last record on to the end of its range",
     {Open(0), Fill(0, 8, 16, 10, true), Size(0, 16), Fill(0, 16, 16, 16, true), Close(0),
      ContentsAre("USER.SL2", std::string("01234567\0\0\0\0\0\0\0\0", 16))}},
    {"a fill only grows the file from the size it was given: bytes past it stay",
     {Open(0), Append("AB"), Fill(0, 10, 16, 10, false), Fill(0, 8, 16, 10, false), Size(0, 12),
      Open(1, 0, FileAccess::ReadOnly), Fill(1, 12, 16, 12, false), Close(0),
      ContentsAre("USER.SL2", "0123456789AB")}},
    {"a lock inside the new range refuses the fill, and nothing is written",
     {Open(0), Open(1), Lock(1, 12, 2), Fill(0, 10, 16, 10, false), Unlock(1, 12, 2),
      Peer(13, 1, true), Fill(0, 10, 16, 10, false), Size(0, 10), Close(0),
      ContentsAre("USER.SL2", "0123456789")}},
    {"a file's own lock over the new range lets its fill through",
     {Open(0), Lock(0, 10, 6), Fill(0, 10, 16, 10, true), Size(0, 16)}},
    // The zeros over a partial last record need no room, and stay: the ordinary writes
    // that follow a refused fill write zero records over that record too.
    {"a fill that the disk cuts short part-way keeps nothing past the old size",
     {Open(0), DiskLeft(3), Fill(0, 10, 16, 10, false), Size(0, 10),
      ContentsAre("USER.SL2", "0123456789"), DiskLeft(1), Fill(0, 8, 16, 10, false),
      Size(0, 10), Close(0), ContentsAre("USER.SL2", std::string("01234567\0\0", 10))}},
    // States the fake's knobs make, where a real folder makes them too.
    {"another program's append shows at once in an open file's size and reads",
     {Open(0), Read(0, 0, 1, "0"), Append("AB"), Size(0, 12), Read(0, 9, 4, "9AB"),
      Stat("USER.SL2", 0, HostEntryKind::File, 12)}},
    {"a hole at the end of a file reads as zeros and counts in its size",
     {Hole(kFourGiB + 16), Open(0), Size(0, kFourGiB + 16),
      Read(0, 8, 4, std::string("89\0\0", 4)), Read(0, kFourGiB + 8, 16, std::string(8, '\0')),
      Stat("USER.SL2", 0, HostEntryKind::File, kFourGiB + 16)}},
    {"a file that may only be read opens for reading only",
     {Make(Do::ReadOnly, 0), OpenNamed("USER.SL2", EACCES), Create(0, "USER.SL2", EACCES),
      Open(1, 0, FileAccess::ReadOnly), Read(1, 0, 4, "0123"), Close(1),
      ContentsAre("USER.SL2", "0123456789")}},
    {"a peer that lets go lets transfers and locks in",
     {Open(0), Peer(0, 4), ReadKeptOut(0, 0, 4), PeerLetsGo(0, 4), Read(0, 0, 4, "0123"),
      Lock(0, 0, 4)}},
    {"stat tells files, folders and the rest apart, and a dot name is hidden",
     {Stat("USER.SL2", 0, HostEntryKind::File, 10), Stat("SUB", 0, HostEntryKind::Folder),
      Stat(".hidden", 0, HostEntryKind::File, 2, true), Stat("PIPE", 0, HostEntryKind::Other),
      Stat("MISSING.SL2", ENOENT), Stat("NODIR/USER.SL2", ENOENT)}},
    {"two open files are one only where both opens found that very file",
     {Open(0), Open(1, 0, FileAccess::ReadOnly), Open(2, 0, FileAccess::ReadOnly, ".hidden"),
      SameOpen(0, 1, 0, true), SameOpen(1, 0, 0, true), SameOpen(2, 2, 0, true),
      SameOpen(0, 2, 0, false), Close(1), SameOpen(0, 1, EBADF), SameOpen(1, 0, EBADF)}},
    {"a path leads to an open file only where it leads to that very file",
     {Open(0), Open(1, 0, FileAccess::ReadOnly, ".hidden"), Same(0, "USER.SL2", 0, true),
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

void RunStep(HostUnderTest& host, const HostServices& h, const Step& s, HostFile* slots) {
  std::string name = host.Name(s.file);
  if (name.back() == '/') name.pop_back();  // the case's folder itself
  switch (s.what) {
    case Do::Open:
    case Do::Create: {
      EXPECT_EQ(h.openFile(name.c_str(), s.access, s.what == Do::Create, slots[s.slot]), s.error);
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
    case Do::SameOpen: {
      bool same = false;
      EXPECT_EQ(h.sameOpenFile(slots[s.slot], slots[s.other], same), s.error);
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
    case Do::Fill:
      EXPECT_EQ(h.fillZeros(slots[s.slot], s.offset, s.length, s.count), s.error == 0);
      break;
    case Do::Append: host.Append(s.file, s.bytes); break;
    case Do::Hole: host.Hole(s.file, s.length); break;
    case Do::ReadOnly: host.MakeReadOnly(s.file); break;
    case Do::PeerUnlock: host.PeerUnlock(s.file, s.offset, s.length); break;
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
    HostFile slots[8];
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      RunStep(*host, h, c.steps[i], slots);
    }
    for (HostFile& file : slots) {
      if (file.descriptor >= 0) h.closeFile(file);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothHosts, HostContractTest, ::testing::Values(Kind::Linux, Kind::Fake),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param == Kind::Linux ? "Linux" : "Fake");
                         });

// ---- The terminal, the clocks and the process -------------------------------------------

// The Linux host reads standard input and writes standard output; here both are the
// slave side of a real pseudo-terminal, as a caller's line is, reached through the
// system-call table so that the test's own standard descriptors stay as they are.
int gPtySlave = -1;
std::vector<std::string> gLinuxLog;

int OnPty(int fd) { return fd == STDIN_FILENO || fd == STDOUT_FILENO ? gPtySlave : fd; }
ssize_t PtyRead(int fd, void* buffer, size_t length) {
  return RealSyscalls().read(OnPty(fd), buffer, length);
}
ssize_t PtyWrite(int fd, const void* bytes, size_t length) {
  return RealSyscalls().write(OnPty(fd), bytes, length);
}
int PtyPoll(struct pollfd* fds, nfds_t count, int timeoutMilliseconds) {
  struct pollfd mapped[4];
  if (count > 4) {
    errno = EINVAL;
    return -1;
  }
  for (nfds_t i = 0; i < count; ++i) mapped[i] = {OnPty(fds[i].fd), fds[i].events, 0};
  const int ready = RealSyscalls().poll(mapped, count, timeoutMilliseconds);
  for (nfds_t i = 0; i < count; ++i) fds[i].revents = mapped[i].revents;
  return ready;
}
int PtyIsatty(int fd) { return RealSyscalls().isatty(OnPty(fd)); }
int PtyGetSettings(int fd, struct termios* settings) {
  return RealSyscalls().tcgetattr(OnPty(fd), settings);
}
int PtySetSettings(int fd, int when, const struct termios* settings) {
  return RealSyscalls().tcsetattr(OnPty(fd), when, settings);
}
void LogInto(const char*, int, int priority, const char* line) {
  gLinuxLog.push_back((priority == LOG_ERR ? "error " : "notice ") + std::string(line));
}

struct MachineUnderTest {
  virtual ~MachineUnderTest() = default;
  virtual const HostServices& Services() = 0;
  virtual void Type(const std::string& bytes) = 0;  // the caller types
  // Whether exactly these bytes reached the caller since the last look.
  virtual bool Received(const std::string& bytes) = 0;
  virtual void DropLine() = 0;  // the caller's side of the line closes
  virtual void Signal() = 0;    // the BBS's SIGTERM
  virtual bool Raw() = 0;       // the line's settings are the raw ones
  // exitProcess(code) in a process of its own: the code its parent sees.
  virtual int ExitCode(int code) = 0;
  virtual std::vector<std::string> Logged() = 0;  // the system log's lines, severity first
};

// The command line both machines are given: the program, then the BBS's two parameters.
const char* const kArguments[] = {"acctinfo", "C", "C:\\BBS\\ACCTINFO\\"};
constexpr const char* kVariable = "ACCTINFO_CONTRACT_VALUE";

struct LinuxMachine : MachineUnderTest {
  SyscallScope syscalls;
  HangupScope hangups;
  int master = -1;
  HostServices services{};
  char* argv[3] = {const_cast<char*>(kArguments[0]), const_cast<char*>(kArguments[1]),
                   const_cast<char*>(kArguments[2])};
  LinuxMachine() {
    EXPECT_EQ(openpty(&master, &gPtySlave, nullptr, nullptr, nullptr), 0);
    syscalls.Replace(&LinuxSyscalls::read, PtyRead);
    syscalls.Replace(&LinuxSyscalls::write, PtyWrite);
    syscalls.Replace(&LinuxSyscalls::poll, PtyPoll);
    syscalls.Replace(&LinuxSyscalls::isatty, PtyIsatty);
    syscalls.Replace(&LinuxSyscalls::tcgetattr, PtyGetSettings);
    syscalls.Replace(&LinuxSyscalls::tcsetattr, PtySetSettings);
    syscalls.Replace(&LinuxSyscalls::systemLog, LogInto);
    gLinuxLog.clear();
    ResetLinuxConsoleForTests();
    FillLinuxTerminalServices(services);
    FillLinuxClockServices(services);
    FillLinuxProcessServices(services, 3, argv);
    setenv(kVariable, "one value", 1);
  }
  ~LinuxMachine() override {
    services.restoreTerminal();
    ResetLinuxConsoleForTests();
    unsetenv(kVariable);
    if (master >= 0) close(master);
    close(gPtySlave);
    gPtySlave = -1;
  }
  const HostServices& Services() override { return services; }
  void Type(const std::string& bytes) override {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool Received(const std::string& bytes) override {
    std::string seen;
    testing::ReadUntil(master, seen, bytes, 5000);
    return seen == bytes;
  }
  void DropLine() override {
    close(master);
    master = -1;
  }
  void Signal() override { HangupScope::Raise(); }
  bool Raw() override {
    struct termios settings {};
    return tcgetattr(gPtySlave, &settings) == 0 && (settings.c_lflag & ICANON) == 0;
  }
  int ExitCode(int code) override {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      services.exitProcess(code);
      _exit(127);
    }
    return testing::Reap(child, 5000).exitCode;
  }
  std::vector<std::string> Logged() override { return gLinuxLog; }
};

struct FakeMachine : MachineUnderTest {
  FakeHostScope scope;
  FakeMachine() {
    TheFakeProcess().parameters = {kArguments[1], kArguments[2]};
    // What a fuzz input makes of a variable: bytes past a NUL, which no environment
    // holds.
    TheFakeProcess().environment[kVariable] = std::string("one value\0and more", 18);
  }
  const HostServices& Services() override { return Host(); }
  void Type(const std::string& bytes) override { FakeType(bytes); }
  bool Received(const std::string& bytes) override {
    return std::exchange(TheFakeTerminal().output, std::string()) == bytes;
  }
  void DropLine() override { DropFakeLine(); }
  void Signal() override {
    TheFakeTerminal().hangupRequested = true;
    TheFakeTerminal().hangupCause = "SIGTERM";
  }
  bool Raw() override { return TheFakeTerminal().raw; }
  int ExitCode(int code) override {
    return RunUntilExit([&] { Host().exitProcess(code); });
  }
  std::vector<std::string> Logged() override { return TheFakeProcess().systemLog; }
};

std::unique_ptr<MachineUnderTest> MakeMachine(Kind kind) {
  if (kind == Kind::Linux) return std::make_unique<LinuxMachine>();
  return std::make_unique<FakeMachine>();
}

enum class Line {
  Start,       // startTerminal
  Restore,     // restoreTerminal
  IsTerminal,  // outputIsTerminal: yes
  Raw,         // the line's settings are raw: yes
  Type,        // the caller types the bytes
  Read,        // readInput(timeout): status, and the byte when it is one
  Write,       // writeOutput(bytes): yes
  Received,    // the caller has received exactly the bytes
  Drop,        // the caller's side of the line closes
  Signal,      // the BBS's SIGTERM
  Gone,        // hangupRequested: yes
  Cause,       // hangupCause: the bytes
};

struct LineStep {
  Line what;
  std::string bytes;
  bool yes = true;
  int timeout = 0;
  InputStatus status = InputStatus::Byte;
};

LineStep Do(Line what, bool yes = true) { return {what, "", yes}; }
LineStep With(Line what, const std::string& bytes, bool yes = true) { return {what, bytes, yes}; }
LineStep ReadByte(char byte) {
  return {Line::Read, std::string(1, byte), true, 1000, InputStatus::Byte};
}
LineStep ReadNone(int timeout, InputStatus status) {
  return {Line::Read, "", true, timeout, status};
}

struct LineCase {
  const char* what;
  std::vector<LineStep> steps;
};

const LineCase kLineCases[] = {
    {"raw from the start to the restore, and a second restore changes nothing",
     {Do(Line::IsTerminal), Do(Line::Raw, false), Do(Line::Start), Do(Line::Raw),
      Do(Line::Restore), Do(Line::Raw, false), Do(Line::Restore), Do(Line::Raw, false)}},
    {"typed bytes arrive one at a time as typed, Ctrl-C and CR among them",
     {Do(Line::Start), With(Line::Type, "a\x03\r\n"), ReadByte('a'), ReadByte('\x03'),
      ReadByte('\r'), ReadByte('\n'), ReadNone(50, InputStatus::Timeout),
      ReadNone(0, InputStatus::Timeout), Do(Line::Gone, false), With(Line::Cause, "")}},
    {"written bytes reach the caller as they stand",
     {Do(Line::Start), With(Line::Write, "AB\r\n\x1b[1;37m\xb0\xdb\n"),
      With(Line::Received, "AB\r\n\x1b[1;37m\xb0\xdb\n")}},
    {"the line drops: the caller is gone, every read is closed and a write fails",
     {Do(Line::Start), Do(Line::Drop), Do(Line::Gone), ReadNone(1000, InputStatus::Closed),
      ReadNone(0, InputStatus::Closed), With(Line::Write, "x", false),
      With(Line::Cause, "the line dropped")}},
    // One event, one cause, whichever call meets it first.
    {"the line drops and a read meets it first",
     {Do(Line::Start), Do(Line::Drop), ReadNone(1000, InputStatus::Closed),
      With(Line::Cause, "the line dropped")}},
    {"the line drops and a write meets it first",
     {Do(Line::Start), Do(Line::Drop), With(Line::Write, "x", false),
      With(Line::Cause, "the line dropped")}},
    {"a hang-up signal: the caller is gone at once, keys typed or not",
     {Do(Line::Start), With(Line::Type, "k"), Do(Line::Signal), Do(Line::Gone),
      ReadNone(1000, InputStatus::Closed), With(Line::Cause, "SIGTERM")}},
};

void RunLineStep(MachineUnderTest& machine, const HostServices& h, const LineStep& s) {
  switch (s.what) {
    case Line::Start: h.startTerminal(); break;
    case Line::Restore: h.restoreTerminal(); break;
    case Line::IsTerminal: EXPECT_EQ(h.outputIsTerminal(), s.yes); break;
    case Line::Raw: EXPECT_EQ(machine.Raw(), s.yes); break;
    case Line::Type: machine.Type(s.bytes); break;
    case Line::Read: {
      const InputResult got = h.readInput(s.timeout);
      EXPECT_EQ(got.status, s.status);
      if (s.status == InputStatus::Byte) {
        EXPECT_EQ(got.byte, static_cast<uint8_t>(s.bytes[0]));
      }
      break;
    }
    case Line::Write: EXPECT_EQ(h.writeOutput(s.bytes.data(), s.bytes.size()), s.yes); break;
    case Line::Received: EXPECT_TRUE(machine.Received(s.bytes)); break;
    case Line::Drop: machine.DropLine(); break;
    case Line::Signal: machine.Signal(); break;
    case Line::Gone: EXPECT_EQ(h.hangupRequested(), s.yes); break;
    case Line::Cause: EXPECT_EQ(h.hangupCause(), s.bytes); break;
  }
}

TEST_P(HostContractTest, TheTerminalAnswersAsTheTableSays) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<MachineUnderTest> machine = MakeMachine(GetParam());
    const HostServices h = machine->Services();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      RunLineStep(*machine, h, c.steps[i]);
    }
  }
}

// The steady clock never goes back and an idle pause moves it by the pause at least; the
// wall clock and its local calendar give values in their ranges, a minute later a minute
// on.
TEST_P(HostContractTest, TheClocksAndTheIdlePause) {
  std::unique_ptr<MachineUnderTest> machine = MakeMachine(GetParam());
  const HostServices h = machine->Services();
  int64_t before = 0;
  int64_t now = 0;
  ASSERT_TRUE(h.monotonicNow(before));
  ASSERT_TRUE(h.monotonicNow(now));
  EXPECT_GE(now, before);
  for (int pause : {0, 30}) {
    ASSERT_TRUE(h.monotonicNow(before));
    h.idle(pause);
    ASSERT_TRUE(h.monotonicNow(now));
    EXPECT_GE(now - before, int64_t{pause} * 1000) << pause << " ms";
  }

  HostWallTime wall{};
  ASSERT_TRUE(h.wallClockNow(wall));
  EXPECT_GE(wall.seconds, 0);
  EXPECT_GE(wall.nanoseconds, 0);
  EXPECT_LT(wall.nanoseconds, 1000000000);
  HostLocalTime local{};
  HostLocalTime later{};
  ASSERT_TRUE(h.localTime(wall, local));
  ASSERT_TRUE(h.localTime(HostWallTime{wall.seconds + 60, 0}, later));
  for (const HostLocalTime& t : {local, later}) {
    EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31) << t.month << t.day;
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59) << t.hour;
    EXPECT_TRUE(t.second >= 0 && t.second <= 60) << t.second;
  }
  const auto secondOfDay = [](const HostLocalTime& t) {
    return t.hour * 3600 + t.minute * 60 + t.second;
  };
  EXPECT_EQ((secondOfDay(later) - secondOfDay(local) + 86400) % 86400, 60);
}

// The command line as the BBS passed it, the environment, the heap, the current folder, a
// line for the system log that comes back at once, and the end of the process with its
// code.
TEST_P(HostContractTest, TheProcessEntries) {
  std::unique_ptr<MachineUnderTest> machine = MakeMachine(GetParam());
  const HostServices h = machine->Services();
  EXPECT_EQ(h.parameterCount(), 2);
  EXPECT_EQ(h.parameter(1), kArguments[1]);
  EXPECT_EQ(h.parameter(2), kArguments[2]);
  EXPECT_EQ(h.parameter(3), "");
  EXPECT_EQ(h.environmentValue(kVariable), "one value");
  EXPECT_EQ(h.environmentValue("ACCTINFO_CONTRACT_UNSET"), "");

  for (size_t bytes : {size_t{0}, size_t{100}}) {
    void* block = h.allocate(bytes);
    ASSERT_NE(block, nullptr) << bytes;
    std::memset(block, 0xA5, bytes);
    h.release(block);
  }

  const std::string folder = h.currentFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder[0], '/');
  h.systemLog(LogSeverity::Error, "node " + folder + ", exit 0: a line");
  h.systemLog(LogSeverity::Notice, "hang-up: the line dropped");
  const std::vector<std::string> logged = {"error node " + folder + ", exit 0: a line",
                                           "notice hang-up: the line dropped"};
  EXPECT_EQ(machine->Logged(), logged);

  EXPECT_EQ(machine->ExitCode(7), 7);
  EXPECT_EQ(machine->ExitCode(0), 0);
}

}  // namespace
}  // namespace acctinfo
