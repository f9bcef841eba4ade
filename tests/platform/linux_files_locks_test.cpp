// Real region locks: against another description of the same file in this process,
// against a peer process (tests/platform/lock_peer, started by exec) holding OFD or
// classic locks, and the DOS rules the handle's region table adds to Linux's.
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/linux_files_support.h"

namespace acctinfo {
namespace {

constexpr int kFileSize = 512;

// True only when the peer's answer starts with "err ", so "ok" and an empty answer both count as
// not refused.
bool Refused(const std::string& answer) { return answer.rfind("err ", 0) == 0; }

class LinuxLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    file = dir / "USER.SL2";
    WriteBytes(file, std::string(kFileSize, 'u'));
  }
  // Closes what the test left open while the host and the scratch folder still exist, since
  // members are destroyed only after TearDown.
  void TearDown() override {
    for (uint16_t handle : opened) host.closeFile(handle);
  }

  // An empty name stands for the scratch file. Each handle is remembered for TearDown.
  uint16_t Open(FileAccess access = FileAccess::ReadWrite, const std::string& name = "") {
    DosOpenResult result = host.openFile(name.empty() ? file : name, access);
    EXPECT_EQ(result.code, 0);
    opened.push_back(result.handle);
    return result.handle;
  }
  // Forgets the handle as well, so that TearDown does not close it a second time.
  void Close(uint16_t handle) {
    EXPECT_EQ(host.closeFile(handle), 0);
    std::erase(opened, handle);
  }
  DosCode ReadCode(uint16_t handle, uint32_t offset, uint32_t length) {
    std::string buffer(length, '\0');
    return host.readAt(handle, offset, buffer.data(), length).code;
  }
  // Writes 'w' over a file filled with 'u', so a write that should have been refused shows in the
  // file's bytes.
  DosCode WriteCode(uint16_t handle, uint32_t offset, uint32_t length) {
    std::string bytes(length, 'w');
    return host.writeAt(handle, offset, bytes.data(), length).code;
  }

  ScratchDir dir;
  std::string file;
  LinuxDosFiles host;
  std::vector<uint16_t> opened;
};

enum class Op { Read, Write, Lock };

// The peer runs its command first, then the operation is tried here on offset and length.
struct PeerCase {
  const char* what;
  const char* peerCommand;
  Op op;
  uint32_t offset, length;
  DosCode expected;
};

// A peer lock of "0 12" covers bytes 0 to 11: a read of 4 bytes at 11 meets it, a read at 12 does
// not. A conflict is 5 for a transfer and 33 for a lock. A peer's read lock lets reads through but
// keeps out writes and region locks.
const PeerCase kPeerCases[] = {
    {"read into a write lock", "lock 0 12", Op::Read, 0, 12, 5},
    {"read over its last byte", "lock 0 12", Op::Read, 11, 4, 5},
    {"read just after it", "lock 0 12", Op::Read, 12, 20, 0},
    {"read spanning a lock", "lock 100 256", Op::Read, 0, 200, 5},
    {"read past the end into a lock there", "lock 600 10", Op::Read, 590, 20, 5},
    {"write into a write lock", "lock 0 12", Op::Write, 0, 12, 5},
    {"read in a read lock", "rlock 100 256", Op::Read, 100, 10, 0},
    {"write into a read lock", "rlock 100 256", Op::Write, 100, 10, 5},
    {"lock meeting a lock", "lock 0 12", Op::Lock, 0, 12, 33},
    {"lock overlapping a lock", "lock 0 12", Op::Lock, 8, 8, 33},
    {"lock meeting a read lock", "rlock 0 12", Op::Lock, 0, 12, 33},
    {"lock beside a lock", "lock 0 12", Op::Lock, 12, 12, 0},
    {"read into a classic lock", "classic-lock 0 12", Op::Read, 0, 12, 5},
    {"write into a classic lock", "classic-lock 0 12", Op::Write, 4, 4, 5},
    {"lock meeting a classic lock", "classic-lock 0 12", Op::Lock, 0, 12, 33},
};

TEST_F(LinuxLocksTest, PeerProcessLocksGiveTheDosCodes) {
  for (const PeerCase& c : kPeerCases) {
    SCOPED_TRACE(c.what);
    // A peer for each row, because an earlier lock would spoil later ones: "read in a read lock"
    // expects 0 at byte 100, which an earlier row has write-locked.
    LockPeer peer(file);
    ASSERT_EQ(peer.Ask(c.peerCommand), "ok");
    uint16_t handle = Open();
    DosCode code = 0;
    switch (c.op) {
      case Op::Read: code = ReadCode(handle, c.offset, c.length); break;
      case Op::Write: code = WriteCode(handle, c.offset, c.length); break;
      case Op::Lock: code = host.lockHandleRegion(0, handle, c.offset, c.length); break;
    }
    EXPECT_EQ(code, c.expected);
    Close(handle);
  }
  // No refused write moved a byte.
  EXPECT_EQ(ReadBytes(file), std::string(kFileSize, 'u'));
}

TEST_F(LinuxLocksTest, AnotherDescriptionInThisProcessConflictsToo) {
  uint16_t holder = Open();
  uint16_t other = Open();
  // Operation 0 locks and 1 unlocks. Classic locks belong to the process and would not conflict
  // between these two handles; open file description locks do.
  ASSERT_EQ(host.lockHandleRegion(0, holder, 0, 12), 0);
  EXPECT_EQ(ReadCode(other, 0, 12), 5);
  EXPECT_EQ(WriteCode(other, 6, 1), 5);
  EXPECT_EQ(host.lockHandleRegion(0, other, 0, 12), 33);
  EXPECT_EQ(ReadCode(other, 12, 10), 0);
  ASSERT_EQ(host.lockHandleRegion(1, holder, 0, 12), 0);
  EXPECT_EQ(ReadCode(other, 0, 12), 0);
}

TEST_F(LinuxLocksTest, OwnLockDoesNotBlockOwnTransfersButTheRestIsStillGuarded) {
  LockPeer peer(file);
  uint16_t handle = Open();
  ASSERT_EQ(host.lockHandleRegion(0, handle, 0, 12), 0);
  EXPECT_EQ(ReadCode(handle, 0, 12), 0);
  EXPECT_EQ(WriteCode(handle, 0, 12), 0);
  EXPECT_EQ(ReadCode(handle, 0, 100), 0);
  // Bytes 50 to 59 lie outside the own lock but inside the 100-byte write below. A read lock is
  // enough to stop a write.
  ASSERT_EQ(peer.Ask("rlock 50 10"), "ok");
  EXPECT_EQ(WriteCode(handle, 0, 100), 5);  // the part beyond the own lock meets the peer
  EXPECT_EQ(WriteCode(handle, 0, 12), 0);
  // The transfers left the handle's own lock whole.
  EXPECT_TRUE(Refused(peer.Ask("lock 0 1")));
  EXPECT_TRUE(Refused(peer.Ask("lock 11 1")));
}

TEST_F(LinuxLocksTest, OwnOverlapsAndInexactUnlocksAreRefusedAsDosDoes) {
  LockPeer peer(file);
  uint16_t handle = Open();
  ASSERT_EQ(host.lockHandleRegion(0, handle, 0, 12), 0);
  struct Case {
    uint8_t operation;
    uint32_t offset, length;
  };
  // With bytes 0 to 11 held, the first three are locks that touch them, and the rest are unlocks
  // that do not match offset and length exactly. Linux alone would merge an owner's overlapping
  // locks and split a lock on a partial unlock, so these refusals must come from the handle's own
  // table.
  const Case refused[] = {{0, 0, 12}, {0, 6, 12}, {0, 11, 1}, {1, 0, 6},
                          {1, 0, 13}, {1, 1, 11}, {1, 100, 12}};
  for (const Case& c : refused) {
    EXPECT_EQ(host.lockHandleRegion(c.operation, handle, c.offset, c.length), 33)
        << int(c.operation) << " " << c.offset << " " << c.length;
  }
  // Neither a refused lock nor a refused unlock changed what Linux holds for us.
  EXPECT_TRUE(Refused(peer.Ask("lock 0 1")));
  EXPECT_TRUE(Refused(peer.Ask("lock 6 1")));
  // Had the refused lock of 12 bytes at 6 reached Linux, bytes 12 to 17 would be held and this
  // would fail.
  EXPECT_EQ(peer.Ask("lock 12 8"), "ok");
  EXPECT_EQ(host.lockHandleRegion(1, handle, 0, 12), 0);
  // The region left the table with the first unlock, so a second finds no match.
  EXPECT_EQ(host.lockHandleRegion(1, handle, 0, 12), 33);
  EXPECT_EQ(peer.Ask("lock 0 12"), "ok");
}

// To Linux a length of 0 means up to the end of the file and beyond. Passed on as it is, it would
// hold everything from byte 100, which the peer's lock of 1000 bytes there would meet.
TEST_F(LinuxLocksTest, LengthZeroLocksNothing) {
  LockPeer peer(file);
  uint16_t handle = Open();
  EXPECT_EQ(host.lockHandleRegion(0, handle, 100, 0), 0);
  EXPECT_EQ(host.lockHandleRegion(1, handle, 100, 0), 0);
  EXPECT_EQ(peer.Ask("lock 100 1000"), "ok");
  EXPECT_EQ(host.lockHandleRegion(2, handle, 0, 12), 1);  // no such operation
}

// With classic locks, closing any descriptor of a file drops all the process's locks on it.
TEST_F(LinuxLocksTest, ClosingASecondHandleOfTheFileKeepsTheLock) {
  LockPeer peer(file);
  uint16_t handle = Open();
  ASSERT_EQ(host.lockHandleRegion(0, handle, 0, 12), 0);
  // What the size re-check does while the header may be locked.
  uint16_t second = Open(FileAccess::ReadWrite, dir / "user.sl2");
  EXPECT_EQ(host.fileSize(second).size, kFileSize);
  Close(second);
  EXPECT_TRUE(Refused(peer.Ask("lock 0 12")));
  // Closing the handle itself does release it.
  Close(handle);
  EXPECT_EQ(peer.Ask("lock 0 12"), "ok");
}

TEST_F(LinuxLocksTest, TransfersLeaveNoLockBehind) {
  LockPeer peer(file);
  uint16_t handle = Open();
  EXPECT_EQ(ReadCode(handle, 0, 64), 0);
  EXPECT_EQ(peer.Ask("lock 0 64"), "ok");
  // The peer must let go first, or the write below would meet its lock and answer 5.
  EXPECT_EQ(peer.Ask("unlock 0 64"), "ok");
  EXPECT_EQ(WriteCode(handle, 0, 64), 0);
  EXPECT_EQ(peer.Ask("lock 0 64"), "ok");
}

// Linux grants a write lock only through a descriptor open for writing. What counts here is the
// outcome: the peer's write lock is refused until the unlock.
TEST_F(LinuxLocksTest, ReadOnlyHandleLockKeepsWritersOut) {
  LockPeer peer(file);
  uint16_t handle = Open(FileAccess::ReadOnly);
  ASSERT_EQ(host.lockHandleRegion(0, handle, 0, 12), 0);
  EXPECT_TRUE(Refused(peer.Ask("lock 0 12")));
  EXPECT_EQ(ReadCode(handle, 0, 12), 0);
  EXPECT_EQ(host.lockHandleRegion(1, handle, 0, 12), 0);
  EXPECT_EQ(peer.Ask("lock 0 12"), "ok");
}

// Another program's append shows in reads and in every size asked after them. The size
// asked at the very call after the open is the one the open saw: the door has done
// nothing since that any program could tell from an append made just after the answer.
TEST_F(LinuxLocksTest, PeerAppendShowsInSizeAndReads) {
  LockPeer peer(file);
  uint16_t handle = Open();
  ASSERT_EQ(peer.Ask("append 414243"), "ok");
  EXPECT_EQ(host.fileSize(handle).size, kFileSize) << "the size the open saw";
  char tail[8] = {};
  DosTransferResult read = host.readAt(handle, kFileSize, tail, 8);
  EXPECT_EQ(read.code, 0);
  EXPECT_EQ(std::string(tail, read.count), "ABC");
  EXPECT_EQ(host.fileSize(handle).size, kFileSize + 3);
  ASSERT_EQ(peer.Ask("append 44"), "ok");
  EXPECT_EQ(host.fileSize(handle).size, kFileSize + 4) << "asked again, not the open's";
}

}  // namespace
}  // namespace acctinfo
