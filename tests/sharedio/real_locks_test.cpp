// The shared file access on real files with real Linux locks: the file services of the
// Linux host behind the runtime (the console, PC and process still fake). Another node
// is either a second open file description in this process (its OFD locks conflict with
// ours just as another process's would) or the lock peer, a program of its own.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/linux/linux_host.h"
#include "sharedio/retry.h"
#include "sharedio/shared_file.h"
#include "tests/platform/linux_files_support.h"
#include "tests/sharedio/sharedio_support.h"

namespace acctinfo {
namespace {

// Counts of the host calls the tests look at, made through the Linux services.
struct HostCallCounts {
  HostServices linuxServices;
  int reads = 0;
  int locks = 0;
  int tickReadings = 0;
  uint32_t tick = 0;
  int releaseAfterWaits = -1;  // the other node lets go once this many waits have ended
  int heldFd = -1;
  LockPeer* peer = nullptr;     // or the peer, told this command then
  std::string releaseCommand;
};
HostCallCounts gCounts;

HostTransfer CountingReadAt(HostFile& file, int64_t position, void* buffer, uint32_t length) {
  ++gCounts.reads;
  return gCounts.linuxServices.readAt(file, position, buffer, length);
}

int CountingLockRange(HostFile& file, int64_t offset, int64_t length) {
  ++gCounts.locks;
  return gCounts.linuxServices.lockRange(file, offset, length);
}

int CountingUnlockRange(HostFile& file, int64_t offset, int64_t length) {
  ++gCounts.locks;
  return gCounts.linuxServices.unlockRange(file, offset, length);
}

// The tick counter moves 10 ticks a reading, so each 9-tick wait takes three readings;
// at the end of the chosen wait the other node's description is closed, its lock with
// it, or the peer is told to let go.
uint32_t SteppingTickCount() {
  ++gCounts.tickReadings;
  if (gCounts.tickReadings == 3 * gCounts.releaseAfterWaits && gCounts.heldFd >= 0) {
    close(gCounts.heldFd);
    gCounts.heldFd = -1;
  }
  if (gCounts.tickReadings == 3 * gCounts.releaseAfterWaits && gCounts.peer != nullptr) {
    EXPECT_EQ(gCounts.peer->Ask(gCounts.releaseCommand), "ok");
  }
  gCounts.tick += 10;
  return gCounts.tick;
}

std::string HeaderAndRecords() {
  std::string bytes("\x01\x00\x00\x01\x0C\x00\x00\x00\x11\x22\x33\x44", 12);
  for (char n = 1; n <= 3; ++n) bytes.append(256, n);
  return bytes;
}

// Another description of the file, holding an OFD lock of the given type.
int HoldLock(const std::string& path, short type, off_t offset, off_t length) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = offset;
  request.l_len = length;
  EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &request), 0) << std::strerror(errno);
  return fd;
}

struct RealLockTest : SharedIoTest {
  ScratchDir dir;
  std::string path = dir / "USER.SL2";
  SharedFile shared;

  RealLockTest() {
    gCounts = HostCallCounts{};
    HostServices services = Host();
    FillLinuxFileServices(services);
    gCounts.linuxServices = services;
    services.readAt = CountingReadAt;
    services.lockRange = CountingLockRange;
    services.unlockRange = CountingUnlockRange;
    InstallHost(services);
    Pc().readTickCount = SteppingTickCount;
    WriteBytes(path, HeaderAndRecords());
    SetFileOpenMode(kOpenModeReadWriteDenyNone);
    shared = SharedAccess.SharedFileTemplate;
    AssignFile(shared.file, path);
    SharedAccess.LockingEnabled = true;
  }
  ~RealLockTest() override {
    gCounts.peer = nullptr;
    if (shared.file.isOpen) CloseFile(shared.file);
    if (gCounts.heldFd >= 0) close(gCounts.heldFd);
    gCounts.heldFd = -1;
  }
  void Open() {
    ASSERT_TRUE(SharedOpen(shared));
    ASSERT_EQ(shared.recordSize, 256);
    gCounts.reads = 0;
    gCounts.locks = 0;
  }
};

TEST_F(RealLockTest, ReadWaitsWhileAnotherDescriptionHoldsTheRecordAndGoesOnAfterRelease) {
  Open();
  Multitasking.DelayMethod = 2;
  gCounts.heldFd = HoldLock(path, F_WRLCK, 12 + 256, 256);  // record 2
  gCounts.releaseAfterWaits = 2;
  uint8_t record[256] = {};
  EXPECT_EQ(RunUntilExit([&] { SharedReadRecord(shared, 2, record, sizeof record); }), -1);
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(record[255], 2);
  EXPECT_EQ(gCounts.reads, 3);
  EXPECT_EQ(gCounts.tickReadings, 6);  // two waits
  EXPECT_EQ(Output(), "");
}

TEST_F(RealLockTest, ReadThatConflictsEveryTimeIsTried121TimesThenReported) {
  Open();
  gCounts.heldFd = HoldLock(path, F_WRLCK, 0, 0);  // the whole file
  uint8_t record[256];
  Multitasking.DelayMethod = 2;
  EXPECT_EQ(RunUntilExit([&] { SharedReadRecord(shared, 1, record, sizeof record); }), 2);
  EXPECT_EQ(gCounts.reads, 121);
  EXPECT_EQ(gCounts.tickReadings, 3 * 121);  // a wait after every try, the last one too
  EXPECT_EQ(Output(), "READ Error 5 on file " + path + "\r\n");
}

TEST_F(RealLockTest, PeerReadLockKeepsAWriteOutButLetsAReadIn) {
  Open();
  LockPeer peer(path);
  ASSERT_EQ(peer.Ask("rlock 0 12"), "ok");
  uint8_t header[12] = {};
  EXPECT_EQ(RunUntilExit([&] { ReadBlockRetry(shared.file, header, 0, 12); }), -1);
  EXPECT_EQ(header[8], 0x11);
  EXPECT_EQ(Output(), "");

  EXPECT_EQ(RunUntilExit([&] { WriteBlockRetry(shared.file, header, 4, 4); }), 2);
  EXPECT_EQ(Output(), "WRITE Error 5 on file " + path + "\r\n");
  EXPECT_EQ(ReadBytes(path), HeaderAndRecords());
}

// The header lock refused for all its attempts is reported, and the header is read all
// the same without it: a node that keeps the header ends the run in the READ report...
TEST_F(RealLockTest, HeaderKeptByAnotherNodeIsReportedThenItsReadEndsTheRun) {
  LockPeer peer(path);
  ASSERT_EQ(peer.Ask("lock 0 12"), "ok");
  EXPECT_EQ(RunUntilExit([&] { SharedOpen(shared); }), 2);
  EXPECT_EQ(gCounts.locks, 46);
  EXPECT_EQ(gCounts.reads, 121);
  EXPECT_EQ(shared.lockDepth, 0);
  EXPECT_EQ(Output(), "LOCK Error 33 on file " + path + "\r\nREAD Error 5 on file " + path + "\r\n");
}

// ...and one that lets go meanwhile gives the true header, and the open succeeds.
TEST_F(RealLockTest, HeaderLetGoAfterTheLockWasGivenUpIsReadTrue) {
  Multitasking.DelayMethod = 2;
  gCounts.heldFd = HoldLock(path, F_WRLCK, 0, 12);
  gCounts.releaseAfterWaits = 46 + 1;  // the first unlocked read meets it once more
  EXPECT_EQ(RunUntilExit([&] { ASSERT_TRUE(SharedOpen(shared)); }), -1);
  EXPECT_EQ(gCounts.locks, 46);
  EXPECT_EQ(gCounts.reads, 2);
  EXPECT_EQ(shared.recordSize, 256);
  EXPECT_EQ(shared.dataOffset, 12);
  EXPECT_EQ(shared.header[11], 0x44);
  EXPECT_EQ(shared.lockDepth, 0);
  EXPECT_EQ(Output(), "LOCK Error 33 on file " + path + "\r\n");
}

TEST_F(RealLockTest, OwnHeaderLockDoesNotBlockOwnReadsButKeepsOthersOut) {
  Open();
  ASSERT_TRUE(SharedLock(shared));
  LockPeer peer(path);
  EXPECT_EQ(peer.Ask("lock 0 12"), "err 11");
  uint8_t header[12] = {};
  EXPECT_EQ(RunUntilExit([&] { SharedReadHeader(shared, header); }), -1);
  EXPECT_EQ(header[11], 0x44);
  EXPECT_EQ(shared.lockDepth, 1);
  EXPECT_EQ(Output(), "");
  SharedUnlock(shared);
  EXPECT_EQ(peer.Ask("lock 0 12"), "ok");
}

TEST_F(RealLockTest, ClosingTheResyncSecondHandleKeepsTheHeaderLocked) {
  Open();
  ASSERT_TRUE(SharedLock(shared));
  LockPeer peer(path);
  ASSERT_EQ(peer.Ask("append 0405060708"), "ok");

  uint8_t tail[5] = {};
  EXPECT_EQ(RunUntilExit([&] {
              ResyncFileSize(shared.file);
              ReadBlockRetry(shared.file, tail, 12 + 3 * 256, 5);
            }),
            -1);
  EXPECT_EQ(tail[0], 0x04);
  EXPECT_EQ(tail[4], 0x08);
  // A read past the end runs the re-synchronisation's open and close once more.
  EXPECT_EQ(RunUntilExit([&] { ReadBlockRetry(shared.file, tail, 12 + 3 * 256 + 1, 5); }), 2);
  EXPECT_EQ(Output(), "READ Error 100 on file " + path + "\r\n");

  EXPECT_EQ(peer.Ask("lock 0 12"), "err 11");
  SharedClose(shared);
  EXPECT_EQ(peer.Ask("lock 0 12"), "ok");
}

// A DOS node under an emulator on this machine (the lock peer in that role) checks for
// locks under flock before each of its transfers: it meets the door's real DOS lock, the
// header's, and nothing else of the door's.
TEST_F(RealLockTest, AnEmulatedDosNodeIsRefusedInsideTheHeaderLockOnly) {
  Open();
  LockPeer peer(path);
  ASSERT_TRUE(SharedLock(shared));
  EXPECT_EQ(peer.Ask("dos-read 0 12"), "refused");
  EXPECT_EQ(peer.Ask("dos-write 4 4"), "refused");
  EXPECT_EQ(peer.Ask("dos-lock 0 12"), "err 11");
  EXPECT_EQ(peer.Ask("dos-read 12 256"), "ok");
  EXPECT_EQ(peer.Ask("dos-write 12 256"), "ok");
  uint8_t header[12] = {};
  EXPECT_EQ(RunUntilExit([&] { SharedReadHeader(shared, header); }), -1);
  EXPECT_EQ(header[11], 0x44);
  SharedUnlock(shared);
  EXPECT_EQ(peer.Ask("dos-read 0 12"), "ok");
  EXPECT_EQ(peer.Ask("dos-write 0 12"), "ok");
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(ReadBytes(path), HeaderAndRecords());
}

// The emulated node's own DOS locks still refuse the door's transfers and its header
// lock, which wait them out and go on once it lets go.
TEST_F(RealLockTest, TheDoorWaitsOutAnEmulatedDosNodesLocksThenGoesOn) {
  Open();
  Multitasking.DelayMethod = 2;
  LockPeer peer(path);
  ASSERT_EQ(peer.Ask("dos-lock 268 256"), "ok");  // record 2
  gCounts.peer = &peer;
  gCounts.releaseCommand = "dos-unlock 268 256";
  gCounts.releaseAfterWaits = 2;
  uint8_t record[256] = {};
  EXPECT_EQ(RunUntilExit([&] { SharedReadRecord(shared, 2, record, sizeof record); }), -1);
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(gCounts.reads, 3);

  ASSERT_EQ(peer.Ask("dos-lock 0 12"), "ok");
  gCounts.releaseCommand = "dos-unlock 0 12";
  gCounts.tickReadings = 0;
  EXPECT_EQ(RunUntilExit([&] { EXPECT_TRUE(SharedLock(shared)); }), -1);
  EXPECT_EQ(gCounts.locks, 3);
  EXPECT_EQ(peer.Ask("dos-read 0 12"), "refused");
  SharedUnlock(shared);
  EXPECT_EQ(Output(), "");
}

// The emulated node's flock kept past the door's bound (about a tick of tries) is a
// sharing conflict: a transfer's, waited out as such, and a region lock's.
TEST_F(RealLockTest, AFlockKeptByAnEmulatedNodeIsWaitedOutAsAConflict) {
  Open();
  Multitasking.DelayMethod = 2;
  LockPeer peer(path);
  ASSERT_EQ(peer.Ask("flock"), "ok");
  gCounts.peer = &peer;
  gCounts.releaseCommand = "funlock";
  gCounts.releaseAfterWaits = 1;
  uint8_t record[256] = {};
  EXPECT_EQ(RunUntilExit([&] { SharedReadRecord(shared, 1, record, sizeof record); }), -1);
  EXPECT_EQ(record[255], 1);
  EXPECT_EQ(gCounts.reads, 2);

  ASSERT_EQ(peer.Ask("flock"), "ok");
  gCounts.tickReadings = 0;
  gCounts.releaseAfterWaits = 2;
  EXPECT_EQ(RunUntilExit([&] { EXPECT_TRUE(SharedLock(shared)); }), -1);
  EXPECT_EQ(gCounts.locks, 3);
  SharedUnlock(shared);
  EXPECT_EQ(Output(), "");
}

}  // namespace
}  // namespace acctinfo
