// Another node that dies (SIGKILL) while it holds USER.SL2's header or the caller's
// record locked: its lock dies with it, and the door, waiting with the real clock and
// the real time-slice release, goes on at its next try, one wait later.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "faults_support.h"
#include "multitask/waits.h"

namespace acctinfo {
namespace {

constexpr uint8_t kBiosClockWaits = 0;

// Atomic because the door's run sets it through the lock hook while the killer thread polls it.
std::atomic<bool> gDoorRefused{false};

void NoteRefusal(const std::string& file) {
  if (file == "USER.SL2") gDoorRefused = true;
}

struct PeerCase {
  const char* name;
  // Byte range the peer locks: 0 and 12 cover the header; the caller's record 2 starts at 12 + (2
  // - 1) * 256 = 268 and ends before 524.
  off_t offset;
  off_t length;
};

void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.name; }

class DeadPeerTest : public ::testing::TestWithParam<PeerCase> {
 protected:
  DoorOnDisk door;
  // Declared after the door, so it is destroyed first: the real system calls are back before the
  // door's destructor closes its files.
  SyscallFaultScope faults;
  pid_t peer = -1;

  void SetUp() override {
    // Replaces the fake clock that the door's fixture installed, so this must run after the
    // members are built.
    FillLinuxClockServices(Host());
    Pc() = DosPcServices();
    ConfigRecord config = DecodeConfigRecord(ReadBytes(door.bbs.root / "CONFIG.SL2"));
    config.delayMethod = kBiosClockWaits;
    WriteBytes(door.bbs.root / "CONFIG.SL2", EncodeConfigRecord(config));
    gDoorRefused = false;
    Faults().onLockRefused = NoteRefusal;
  }
  void TearDown() override {
    // The guard matters: kill with pid -1 would signal every process this one may signal.
    if (peer > 0 && kill(peer, SIGKILL) == 0) waitpid(peer, nullptr, 0);
    Multitasking.DelayMethod = 0;
  }
};

TEST_P(DeadPeerTest, TheLockGoesWithThePeerAndTheDoorGoesOnAfterOneWait) {
  // The peer opens the file itself after the fork, so no descriptor here shares its lock and its
  // death releases it.
  peer = StartLockingPeer(door.bbs.Users(), GetParam().offset, GetParam().length);
  ASSERT_GT(peer, 0) << "the peer could not take its lock";
  const auto before = door.bbs.DataFiles();
  // The peer is killed while the door waits after its first refusal.
  std::thread killer([pid = peer] {
    // The limit lets join return, and the peer still die, when the door never meets the lock.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gDoorRefused && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  });
  FakeType("q", kLaterKeyMilliseconds);

  const auto start = std::chrono::steady_clock::now();
  const int exitCode = door.Run();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  killer.join();
  // The killer has already reaped this pid, which the system may reuse, so TearDown must not
  // signal it.
  peer = -1;

  const std::string output = DoorOnDisk::Output();
  EXPECT_EQ(exitCode, 0) << output;
  EXPECT_TRUE(gDoorRefused) << "the peer's lock was never met";
  // The first try is refused and counted; the second succeeds, so the count stays at 1.
  EXPECT_EQ(Faults().refusedLocks["USER.SL2"], 1) << "the try after one wait got through";
  EXPECT_EQ(output.find("Error"), std::string::npos) << output;
  EXPECT_TRUE(HasLine(output, "User Name:          Jane Caller")) << output;
  EXPECT_EQ(door.bbs.DataFiles(), before);
  EXPECT_LT(elapsed, std::chrono::seconds(20));
  ExpectTrace(door.bbs.root, 0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Faults, DeadPeerTest,
                         ::testing::Values(PeerCase{"HeaderLocked", 0, 12},
                                           PeerCase{"CallerRecordLocked", kCallerRecordOffset, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace acctinfo
