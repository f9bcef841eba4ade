// Fault injection: one system call of the table fails with a chosen errno at its Nth
// call (or moves only a few bytes per call), and the file services answer with the DOS
// code the layers above act on, without leaking descriptors or recording a lock that
// was not taken.
#include <dirent.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/hangup_scope.h"
#include "tests/platform/linux_files_support.h"

namespace acctinfo {
namespace {

enum class Slot { Open, Pread, Pwrite, Fcntl, Fstat, Statx, Close, Stat, Fstatfs, Getdents };

// The slot whose calls fail, and at most how many bytes a pread or pwrite of it moves.
struct Fault {
  Slot slot = Slot::Open;
  size_t chunk = SIZE_MAX;
};
Fault fault;

ssize_t FaultyPread(int fd, void* buffer, size_t length, off_t offset) {
  if (SyscallScope::Strikes<&LinuxSyscalls::pread>()) return -1;
  return RealSyscalls().pread(fd, buffer, std::min(length, fault.chunk), offset);
}
ssize_t FaultyPwrite(int fd, const void* buffer, size_t length, off_t offset) {
  if (SyscallScope::Strikes<&LinuxSyscalls::pwrite>()) return -1;
  return RealSyscalls().pwrite(fd, buffer, std::min(length, fault.chunk), offset);
}
int FaultyClose(int fd) {
  // Linux closes the descriptor even when close reports an error.
  RealSyscalls().close(fd);
  return SyscallScope::Strikes<&LinuxSyscalls::close>() ? -1 : 0;
}

// Only the nth call fails; 0 for none.
CallFault NthCall(int nth, int error) { return CallFault{.nth = nth, .last = nth, .error = error}; }

// Every call fails from the first on, up to the last (0: for ever), and the BBS's SIGTERM
// comes during the call hangupAt.
CallFault Interrupted(int error, int hangupAt, int last = 0) {
  return CallFault{.nth = 1, .last = last, .error = error, .hookAt = hangupAt,
                   .hook = HangupScope::Raise};
}

void Install(SyscallScope& syscalls, Slot slot, const CallFault& calls, size_t chunk = SIZE_MAX) {
  fault = Fault{slot, chunk};
  switch (slot) {
    case Slot::Open: syscalls.Fail<&LinuxSyscalls::open>(calls); break;
    case Slot::Pread:
      syscalls.Schedule<&LinuxSyscalls::pread>(calls);
      syscalls.Replace(&LinuxSyscalls::pread, FaultyPread);
      break;
    case Slot::Pwrite:
      syscalls.Schedule<&LinuxSyscalls::pwrite>(calls);
      syscalls.Replace(&LinuxSyscalls::pwrite, FaultyPwrite);
      break;
    case Slot::Fcntl: syscalls.Fail<&LinuxSyscalls::fcntl>(calls); break;
    case Slot::Fstat: syscalls.Fail<&LinuxSyscalls::fstat>(calls); break;
    case Slot::Statx: syscalls.Fail<&LinuxSyscalls::statx>(calls); break;
    case Slot::Close:
      syscalls.Schedule<&LinuxSyscalls::close>(calls);
      syscalls.Replace(&LinuxSyscalls::close, FaultyClose);
      break;
    case Slot::Stat: syscalls.Fail<&LinuxSyscalls::stat>(calls); break;
    case Slot::Fstatfs:
      // With no mountinfo to read, fstatfs decides the file-system rules at the open.
      syscalls.Fail<&LinuxSyscalls::fstatfs>(calls);
      syscalls.Replace(&LinuxSyscalls::readMountInfo, [](std::string&) { return false; });
      break;
    case Slot::Getdents: syscalls.Fail<&LinuxSyscalls::getdents64>(calls); break;
  }
}

int CallsOf(Slot slot) {
  switch (slot) {
    case Slot::Open: return SyscallScope::Calls<&LinuxSyscalls::open>();
    case Slot::Pread: return SyscallScope::Calls<&LinuxSyscalls::pread>();
    case Slot::Pwrite: return SyscallScope::Calls<&LinuxSyscalls::pwrite>();
    case Slot::Fcntl: return SyscallScope::Calls<&LinuxSyscalls::fcntl>();
    case Slot::Fstat: return SyscallScope::Calls<&LinuxSyscalls::fstat>();
    case Slot::Statx: return SyscallScope::Calls<&LinuxSyscalls::statx>();
    case Slot::Close: return SyscallScope::Calls<&LinuxSyscalls::close>();
    case Slot::Stat: return SyscallScope::Calls<&LinuxSyscalls::stat>();
    case Slot::Fstatfs: return SyscallScope::Calls<&LinuxSyscalls::fstatfs>();
    case Slot::Getdents: return SyscallScope::Calls<&LinuxSyscalls::getdents64>();
  }
  return 0;
}

enum class Op { Open, Create, Read, ReadBesideLock, Write, Size, Lock, Close };

struct FaultCase {
  const char* what;
  Slot slot;
  int nth;
  int error;
  Op op;
  DosCode code;
  int64_t count;  // bytes moved or size; -1 when not checked
  size_t chunk = SIZE_MAX;
};

const FaultCase kFaultCases[] = {
    {"open: too many files", Slot::Open, 1, EMFILE, Op::Open, 4, -1},
    {"open: system table full", Slot::Open, 1, ENFILE, Op::Open, 4, -1},
    {"open: permission", Slot::Open, 1, EACCES, Op::Open, 5, -1},
    {"open: one description only", Slot::Open, 2, EMFILE, Op::Open, 0, -1},
    {"open: interrupted, retried", Slot::Open, 1, EINTR, Op::Open, 0, -1},
    {"open: the look at the opened file fails", Slot::Statx, 1, EIO, Op::Open, 5, -1},
    {"create: read-only file system", Slot::Open, 1, EROFS, Op::Create, 5, -1},
    {"create: one description only", Slot::Open, 2, ENFILE, Op::Create, 0, -1},
    // A guard that cannot be taken fails the transfer as the disk's.
    {"read beside a lock: guard description fails", Slot::Open, 1, EMFILE, Op::ReadBesideLock,
     30, 0},
    {"read beside a lock: the look at the guard description fails", Slot::Statx, 1, EIO,
     Op::ReadBesideLock, 30, 0},
    {"read: device fault", Slot::Pread, 1, EIO, Op::Read, 30, -1},
    {"read: bad descriptor", Slot::Pread, 1, EBADF, Op::Read, 6, -1},
    {"read: interrupted, retried", Slot::Pread, 1, EINTR, Op::Read, 0, 10},
    {"read: partial transfers joined", Slot::Pread, 0, 0, Op::Read, 0, 10, 3},
    {"read: fault after a partial transfer", Slot::Pread, 2, EIO, Op::Read, 30, -1, 3},
    {"read: guard lock refused", Slot::Fcntl, 1, EAGAIN, Op::Read, 5, 0},
    {"read: guard lock refused (EACCES)", Slot::Fcntl, 1, EACCES, Op::Read, 5, 0},
    {"read: no locking on this file system", Slot::Fcntl, 1, EINVAL, Op::Read, 0, 10},
    {"read: kernel lock table full", Slot::Fcntl, 1, ENOLCK, Op::Read, 36, 0},
    {"read: guard lock interrupted, retried", Slot::Fcntl, 1, EINTR, Op::Read, 0, 10},
    {"write: disk full is a short write", Slot::Pwrite, 1, ENOSPC, Op::Write, 0, 0},
    {"write: quota is a short write", Slot::Pwrite, 1, EDQUOT, Op::Write, 0, 0},
    {"write: too large a file is a short write", Slot::Pwrite, 1, EFBIG, Op::Write, 0, 0},
    {"write: fault after a partial transfer", Slot::Pwrite, 2, EIO, Op::Write, 29, -1, 4},
    {"write: full after a partial transfer", Slot::Pwrite, 2, ENOSPC, Op::Write, 0, 4, 4},
    {"write: device fault", Slot::Pwrite, 1, EIO, Op::Write, 29, -1},
    {"write: interrupted, retried", Slot::Pwrite, 1, EINTR, Op::Write, 0, 10},
    {"write: partial transfers joined", Slot::Pwrite, 0, 0, Op::Write, 0, 10, 3},
    {"write: guard lock refused", Slot::Fcntl, 1, EAGAIN, Op::Write, 5, 0},
    // A guard lock that fails for no other holder's lock is the disk's failure, at once.
    {"read: guard lock, server gone", Slot::Fcntl, 1, ENOTCONN, Op::Read, 30, 0},
    {"read: guard lock, stale handle", Slot::Fcntl, 1, ESTALE, Op::Read, 30, 0},
    {"read: guard lock, no device", Slot::Fcntl, 1, ENODEV, Op::Read, 30, 0},
    {"read: guard lock, no such device", Slot::Fcntl, 1, ENXIO, Op::Read, 30, 0},
    {"read: guard lock, device fault", Slot::Fcntl, 1, EIO, Op::Read, 30, 0},
    {"write: guard lock, server gone", Slot::Fcntl, 1, ENOTCONN, Op::Write, 29, 0},
    {"write: guard lock, stale handle", Slot::Fcntl, 1, ESTALE, Op::Write, 29, 0},
    {"write: guard lock, device fault", Slot::Fcntl, 1, EIO, Op::Write, 29, 0},
    {"size: device fault", Slot::Fstat, 1, EIO, Op::Size, 30, -1},
    {"size: bad descriptor", Slot::Fstat, 1, EBADF, Op::Size, 6, -1},
    {"lock: kernel lock table full", Slot::Fcntl, 1, ENOLCK, Op::Lock, 36, -1},
    {"lock: no locking (EINVAL)", Slot::Fcntl, 1, EINVAL, Op::Lock, 1, -1},
    {"lock: no locking (EOPNOTSUPP)", Slot::Fcntl, 1, EOPNOTSUPP, Op::Lock, 1, -1},
    {"lock: no locking (ENOSYS)", Slot::Fcntl, 1, ENOSYS, Op::Lock, 1, -1},
    {"lock: bad descriptor", Slot::Fcntl, 1, EBADF, Op::Lock, 6, -1},
    {"lock: held by another", Slot::Fcntl, 1, EAGAIN, Op::Lock, 33, -1},
    {"lock: server gone, retried as any other code", Slot::Fcntl, 1, ENOTCONN, Op::Lock, 33, -1},
    {"lock: interrupted, retried", Slot::Fcntl, 1, EINTR, Op::Lock, 0, -1},
    {"close: device fault", Slot::Close, 1, EIO, Op::Close, 29, -1},
    {"close: interrupted is closed", Slot::Close, 1, EINTR, Op::Close, 0, -1},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

// USER.SL2 of ten bytes in a scratch folder, under the DOS file services of the Linux
// host, the real system calls put back at the end.
class ScratchUserFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    file = dir / "USER.SL2";
    WriteBytes(file, "0123456789");
  }
  SyscallScope syscalls;
  ScratchDir dir;
  std::string file;
  LinuxDosFiles host;
};

class LinuxFileFaultsTest : public ScratchUserFileTest,
                            public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LinuxFileFaultsTest, GivesTheDosCode) {
  const FaultCase& c = GetParam();
  int descriptorsBefore = OpenDescriptors();
  uint16_t handle = 0;
  if (c.op != Op::Open && c.op != Op::Create) {
    DosOpenResult opened = host.openFile(file, FileAccess::ReadWrite);
    ASSERT_EQ(opened.code, 0);
    handle = opened.handle;
    // The size asked right after the open is the open's own: the one under test asks.
    if (c.op == Op::Size) {
      ASSERT_EQ(host.fileSize(handle).code, 0);
    }
  }
  Install(syscalls, c.slot, NthCall(c.nth, c.error), c.chunk);
  DosCode code = 0;
  int64_t count = -1;
  char buffer[10] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
  switch (c.op) {
    case Op::Open:
    case Op::Create: {
      DosOpenResult opened =
          c.op == Op::Open ? host.openFile(file, FileAccess::ReadWrite) : host.createFile(file);
      code = opened.code;
      handle = opened.code == 0 ? opened.handle : 0;
      break;
    }
    case Op::Read: {
      DosTransferResult r = host.readAt(handle, 0, buffer, 10);
      code = r.code;
      count = r.count;
      if (code == 0) {
        EXPECT_EQ(std::string(buffer, r.count), std::string("0123456789", r.count));
      }
      break;
    }
    case Op::ReadBesideLock: {
      // Bytes 0 and 1 held by the handle: the guard of the rest wants a description of
      // its own.
      syscalls.Restore();
      ASSERT_EQ(host.lockHandleRegion(0, handle, 0, 2), 0);
      Install(syscalls, c.slot, NthCall(c.nth, c.error), c.chunk);
      DosTransferResult r = host.readAt(handle, 0, buffer, 10);
      code = r.code;
      count = r.count;
      break;
    }
    case Op::Write: {
      DosTransferResult r = host.writeAt(handle, 0, buffer, 10);
      code = r.code;
      count = r.count;
      break;
    }
    case Op::Size: {
      DosSizeResult r = host.fileSize(handle);
      code = r.code;
      count = r.size;
      break;
    }
    case Op::Lock: code = host.lockHandleRegion(0, handle, 0, 12); break;
    case Op::Close: code = host.closeFile(handle); break;
  }
  syscalls.Restore();
  EXPECT_EQ(code, c.code);
  if (c.count >= 0) {
    EXPECT_EQ(count, c.count);
  }
  if (c.op == Op::Lock) {
    // A refused lock is not in the handle's table: locking the region again works.
    EXPECT_EQ(host.lockHandleRegion(0, handle, 0, 12), c.code == 0 ? 33 : 0);
  }
  if (c.op == Op::Close) {
    EXPECT_EQ(host.fileSize(handle).code, 6);  // freed whatever close said
  } else if (handle != 0) {
    EXPECT_EQ(host.closeFile(handle), 0);
  }
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
}

// A file opened only for reading is read whole where a short read ends at the size its
// open saw: no further call to find the end. A read cut short before it (a server's
// partial read) goes on, and so does one past it, into bytes another program appended
// since the open. A file opened for writing, shared with nodes that lengthen it, always
// reads on to the end.
TEST_F(ScratchUserFileTest, AReadThatComesShortAtTheEndAsksNoFurther) {
  DosOpenResult reading = host.openFile(file, FileAccess::ReadOnly);
  ASSERT_EQ(reading.code, 0);
  DosOpenResult writing = host.openFile(file, FileAccess::ReadWrite);
  ASSERT_EQ(writing.code, 0);
  struct ReadCase {
    const char* what;
    uint16_t handle;
    size_t chunk;
    int preads;
  };
  const ReadCase before[] = {
      {"read-only, whole", reading.handle, SIZE_MAX, 1},
      {"read-only, in pieces", reading.handle, 4, 3},  // 4 + 4 + 2
      {"read/write, whole", writing.handle, SIZE_MAX, 2},  // 10, then the end
  };
  const ReadCase after[] = {
      {"read-only, appended since", reading.handle, 4, 5},  // 4 + 4 + 4 + 1, the end
  };
  char buffer[32] = {};
  auto check = [&](const ReadCase& c, const std::string& bytes) {
    SCOPED_TRACE(c.what);
    Install(syscalls, Slot::Pread, NthCall(0, 0), c.chunk);
    DosTransferResult read = host.readAt(c.handle, 0, buffer, sizeof buffer);
    const int preads = CallsOf(Slot::Pread);
    syscalls.Restore();
    EXPECT_EQ(read.code, 0);
    EXPECT_EQ(std::string(buffer, read.count), bytes);
    EXPECT_EQ(preads, c.preads);
  };
  for (const ReadCase& c : before) check(c, "0123456789");
  {
    // Another program's append, on the same file.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
  }
  for (const ReadCase& c : after) check(c, "0123456789abc");
  EXPECT_EQ(host.closeFile(reading.handle), 0);
  EXPECT_EQ(host.closeFile(writing.handle), 0);
}

// Another process holds the range, and the file's server has gone meanwhile: the one
// fstat after the refusal tells, and the transfer fails as the disk's, not as a lock that
// a minute's wait might see go. Where fstat still answers, the refusal stays one.
struct ServerGoneCase {
  const char* what;
  Op op;
  int fstatError;  // 0: the fstat answers
  DosCode code;
};

class ServerGoneBehindALockTest : public ScratchUserFileTest,
                                  public ::testing::WithParamInterface<ServerGoneCase> {};

TEST_P(ServerGoneBehindALockTest, TheFstatAfterTheRefusalDecides) {
  const ServerGoneCase& c = GetParam();
  LockPeer peer(file);
  ASSERT_EQ(peer.Ask("lock 0 12"), "ok");
  DosOpenResult opened = host.openFile(file, FileAccess::ReadWrite);
  ASSERT_EQ(opened.code, 0);
  if (c.fstatError != 0) Install(syscalls, Slot::Fstat, NthCall(1, c.fstatError));
  char buffer[10] = {};
  const DosTransferResult moved = c.op == Op::Read ? host.readAt(opened.handle, 0, buffer, 10)
                                                   : host.writeAt(opened.handle, 0, buffer, 10);
  syscalls.Restore();
  EXPECT_EQ(moved.code, c.code);
  EXPECT_EQ(moved.count, 0u);
  EXPECT_EQ(ReadBytes(file), "0123456789");
  EXPECT_EQ(host.closeFile(opened.handle), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerGoneBehindALockTest,
    ::testing::Values(ServerGoneCase{"read_server_there", Op::Read, 0, 5},
                      ServerGoneCase{"read_server_gone", Op::Read, ENOTCONN, 30},
                      ServerGoneCase{"read_handle_stale", Op::Read, ESTALE, 30},
                      ServerGoneCase{"write_server_there", Op::Write, 0, 5},
                      ServerGoneCase{"write_server_gone", Op::Write, ENOTCONN, 29},
                      ServerGoneCase{"fstat_interrupted_is_still_a_refusal", Op::Read, EINTR, 5}),
    [](const auto& info) { return std::string(info.param.what); });

// A call that is interrupted every time: without a hang-up it is made the bounded number
// of times and fails with EINTR's code; with a hang-up that comes during its third try it
// is made no more; with one already pending it is not made at all. None of them waits.
struct InterruptedCase {
  const char* what;
  Slot slot;
  Op op;
  DosCode code;         // what EINTR is to the DOS layer there
  DosCode pendingCode;  // and what the operation answers, without a call, on a hang-up
};

const InterruptedCase kInterruptedCases[] = {
    {"open", Slot::Open, Op::Open, 5, 5},
    {"read", Slot::Pread, Op::Read, 30, 30},
    {"write", Slot::Pwrite, Op::Write, 29, 29},
    // The guard's lock refused is the transfer kept out: access denied, which the layer
    // above waits out and tries again.
    {"the guard lock of a read", Slot::Fcntl, Op::Read, 5, 30},
    {"a region lock", Slot::Fcntl, Op::Lock, 33, 33},
};

class InterruptedForEverTest : public ScratchUserFileTest {
 protected:
  HangupScope hangups;
};

// What an interrupted call may fail with: EINTR, and the kernel's restart codes
// ERESTARTSYS, ERESTARTNOINTR and ERESTARTNOHAND where a file system lets them out.
constexpr int kInterruptedErrors[] = {EINTR, 512, 513, 514};

TEST_F(InterruptedForEverTest, EndsBoundedOrAtTheHangup) {
  for (const InterruptedCase& c : kInterruptedCases) {
    for (int error : kInterruptedErrors) {
    for (int hangupAt : {-1, 3, 0}) {
      SCOPED_TRACE(std::string(c.what) + ", errno " + std::to_string(error) +
                   ", hang-up at call " + std::to_string(hangupAt));
      ForgetHangupForTests();
      uint16_t handle = 0;
      if (c.op != Op::Open) {
        DosOpenResult opened = host.openFile(file, FileAccess::ReadWrite);
        ASSERT_EQ(opened.code, 0);
        handle = opened.handle;
      }
      if (hangupAt == 0) HangupScope::Raise();
      Install(syscalls, c.slot, Interrupted(error, hangupAt));
      char buffer[10] = {};
      DosCode code = 0;
      switch (c.op) {
        case Op::Open: code = host.openFile(file, FileAccess::ReadWrite).code; break;
        case Op::Read: code = host.readAt(handle, 0, buffer, 10).code; break;
        case Op::Write: code = host.writeAt(handle, 0, buffer, 10).code; break;
        case Op::Lock: code = host.lockHandleRegion(0, handle, 0, 12); break;
        default: FAIL() << "no such case";
      }
      const int calls = CallsOf(c.slot);
      syscalls.Restore();
      EXPECT_EQ(code, hangupAt == 0 ? c.pendingCode : c.code);
      EXPECT_EQ(calls, hangupAt < 0 ? kInterruptedCallTries : hangupAt);
      EXPECT_EQ(LastDosFailure().hostError, EINTR) << "the layer above sees why";
      EXPECT_EQ(HangupPending(), hangupAt >= 0);
      if (handle != 0) {
        EXPECT_EQ(host.closeFile(handle), 0) << "a close still closes on a hang-up";
      }
      EXPECT_EQ(ReadBytes(file), "0123456789");
    }
    }
  }
}

// The host's looks at paths, folders and open files, interrupted: five times and then
// answering, they answer as if never interrupted; interrupted every time they fail with
// EINTR after the bounded tries, or at the try that a hang-up comes in. An open fails
// when its file's file system cannot be asked what it is.
enum class Look { Stat, List, Size, Open, SameFile };

struct LookCase {
  const char* what;
  Slot slot;
  Look look;
};

const LookCase kLookCases[] = {
    {"stat of a path", Slot::Stat, Look::Stat},
    {"open of a folder for its listing", Slot::Open, Look::List},
    {"getdents64 of a folder", Slot::Getdents, Look::List},
    {"fstat for the size", Slot::Fstat, Look::Size},
    {"statx at the open", Slot::Statx, Look::Open},
    {"fstatfs at the open", Slot::Fstatfs, Look::Open},
    {"statx of a path against an open file", Slot::Statx, Look::SameFile},
};

void NoteName(const char* name, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(name);
}

class InterruptedLookTest : public ScratchUserFileTest {
 protected:
  HangupScope hangups;

  // 0 when the look answered as it should, else its error (EIO: a wrong answer).
  int Look(Look look, HostFile& open) {
    switch (look) {
      case Look::Stat: {
        HostEntry entry;
        const int error = Host().stat(file.c_str(), entry);
        return error != 0 ? error : entry.size == 10 ? 0 : EIO;
      }
      case Look::List: {
        std::vector<std::string> names;
        if (!Host().listFolder(dir.path.c_str(), NoteName, &names)) return EINTR;
        return std::count(names.begin(), names.end(), "USER.SL2") == 1 ? 0 : EIO;
      }
      case Look::Size: {
        int64_t size = 0;
        const int error = Host().fileSize(open, size);
        return error != 0 ? error : size == 10 ? 0 : EIO;
      }
      case Look::Open: {
        HostFile opened;
        const int error = Host().openFile(file.c_str(), FileAccess::ReadWrite, false, opened);
        if (error == 0) Host().closeFile(opened);
        return error;
      }
      case Look::SameFile: {
        bool same = false;
        const int error = Host().sameFile(open, file.c_str(), same);
        return error != 0 ? error : same ? 0 : EIO;
      }
    }
    return EIO;
  }
};

TEST_F(InterruptedLookTest, AnswersAfterInterruptionsAndFailsBounded) {
  for (const LookCase& c : kLookCases) {
    for (int error : kInterruptedErrors) {
      for (int hangupAt : {0, -1, 3}) {
        const bool answers = hangupAt == 0;
        SCOPED_TRACE(std::string(c.what) + ", errno " + std::to_string(error) +
                     (answers ? ", five times" : ", hang-up at call " + std::to_string(hangupAt)));
        ForgetHangupForTests();
        HostFile open;
        ASSERT_EQ(Host().openFile(file.c_str(), FileAccess::ReadWrite, false, open), 0);
        // The size asked right after the open is the open's own: the one under test asks.
        int64_t sizeAtOpen = 0;
        ASSERT_EQ(Host().fileSize(open, sizeAtOpen), 0);
        ForgetDecidedDevicesForTests();  // so that the open looked at asks fstatfs
        const int descriptorsBefore = OpenDescriptors();
        Install(syscalls, c.slot, Interrupted(error, hangupAt, answers ? 5 : 0));
        const int answer = Look(c.look, open);
        const int calls = CallsOf(c.slot);
        syscalls.Restore();
        if (answers) {
          EXPECT_EQ(answer, 0);
          EXPECT_GT(calls, 5);
        } else {
          EXPECT_EQ(answer, EINTR);
          EXPECT_EQ(calls, hangupAt < 0 ? kInterruptedCallTries : hangupAt);
        }
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
        EXPECT_EQ(Host().closeFile(open), 0);
      }
    }
  }
}

// A folder's listing read by batches of records: split into a record a batch it still
// names every entry; a batch that fails, before the names or after them, or whose records
// do not fit in it, is no listing, and nothing is left open.
enum class Batches { Real, OneRecordEach, FailFirst, FailAfterNames, ZeroLength, PastTheEnd,
                     NameUnended };

Batches gBatches = Batches::Real;
char gRealBatch[32768];
size_t gRealBatchSize = 0;
size_t gHandedOut = 0;

ssize_t ScriptedGetdents64(int fd, void* buffer, size_t length) {
  if (SyscallScope::Strikes<&LinuxSyscalls::getdents64>()) return -1;
  if (gBatches == Batches::Real) return RealSyscalls().getdents64(fd, buffer, length);
  if (gRealBatchSize == 0) {
    const ssize_t got = RealSyscalls().getdents64(fd, gRealBatch, sizeof gRealBatch);
    if (got <= 0) return got;
    gRealBatchSize = static_cast<size_t>(got);
    gHandedOut = 0;
  }
  if (gHandedOut == gRealBatchSize) return 0;
  char* out = static_cast<char*>(buffer);
  unsigned short record = 0;
  std::memcpy(&record, gRealBatch + gHandedOut + offsetof(struct dirent64, d_reclen),
              sizeof record);
  const size_t nameAt = offsetof(struct dirent64, d_name);
  switch (gBatches) {
    case Batches::OneRecordEach:
      std::memcpy(out, gRealBatch + gHandedOut, record);
      gHandedOut += record;
      return record;
    case Batches::ZeroLength: record = 0; break;
    case Batches::PastTheEnd: record = static_cast<unsigned short>(gRealBatchSize + 8); break;
    case Batches::NameUnended: {
      // One record whose name fills it to its end, with no NUL.
      std::memcpy(out, gRealBatch, nameAt);
      record = static_cast<unsigned short>(nameAt + 8);
      std::memcpy(out + offsetof(struct dirent64, d_reclen), &record, sizeof record);
      std::memset(out + nameAt, 'A', 8);
      gHandedOut = gRealBatchSize;
      return record;
    }
    default: break;
  }
  std::memcpy(out, gRealBatch, gRealBatchSize);
  std::memcpy(out + offsetof(struct dirent64, d_reclen), &record, sizeof record);
  gHandedOut = gRealBatchSize;
  return static_cast<ssize_t>(gRealBatchSize);
}

TEST_F(ScratchUserFileTest, AListingIsWholeOrNone) {
  WriteBytes(dir / "NODES.SL2", "nodes");
  struct ListingCase {
    const char* what;
    Batches batches;
    int failAt;  // the getdents64 call that fails with EIO; 0 for none
    const char* names;  // sorted, or "none"
  };
  const ListingCase cases[] = {
      {"in one batch", Batches::Real, 0, ". .. NODES.SL2 USER.SL2"},
      {"a record a batch", Batches::OneRecordEach, 0, ". .. NODES.SL2 USER.SL2"},
      {"the first batch fails", Batches::Real, 1, "none"},
      {"the end fails after the names", Batches::Real, 2, "none"},
      {"a record of no length", Batches::ZeroLength, 0, "none"},
      {"a record past the batch", Batches::PastTheEnd, 0, "none"},
      {"a name with no end", Batches::NameUnended, 0, "none"},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.what);
    gBatches = c.batches;
    gRealBatchSize = 0;
    const int descriptorsBefore = OpenDescriptors();
    syscalls.Schedule<&LinuxSyscalls::getdents64>(NthCall(c.failAt, EIO));
    syscalls.Replace(&LinuxSyscalls::getdents64, ScriptedGetdents64);
    std::vector<std::string> names;
    const bool listed = Host().listFolder(dir.path.c_str(), NoteName, &names);
    const int calls = CallsOf(Slot::Getdents);
    syscalls.Restore();
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    EXPECT_EQ(listed ? joined : std::string("none"), c.names);
    EXPECT_LE(calls, 6) << "one call a batch, and the end";
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
  }
  gBatches = Batches::Real;
}

INSTANTIATE_TEST_SUITE_P(Table, LinuxFileFaultsTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p) {
                             if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
}  // namespace acctinfo
