// The caller who hangs up, or whose line drops, at each stage of a run: while the door
// waits for another node's lock on USER.SL2's header, while it writes the screen, and at
// the final prompt. Every such end has exit code 1, runs the exit handlers (USER.SL2
// closed), puts the terminal back and changes no data file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>

#include "faults_support.h"
#include "multitask/waits.h"

namespace acctinfo {
namespace {

constexpr int kPlainModePolls = 19;
// The trace's words where the host names no cause.
constexpr const char* kNoHostCause = "the caller is gone";

struct HangupCase {
  const char* name;
  bool peerHoldsHeader;    // the door waits for the header lock, with the real clock
  int hangupAfterPolls;    // the hang-up signal comes after this many keyboard polls; -1 never
  int writesBeforeDrop;    // the line drops after this many writes; -1 never
  bool keyTyped;           // a key comes for the final prompt; else the line is gone there
  bool promptShown;
  // The trace's cause: the test's hang-up signal names none; the line's end, by a write
  // or by the final prompt's read, is the host's one cause for it.
  const char* cause;
};

void PrintTo(const HangupCase& c, std::ostream* out) { *out << c.name; }

const HangupCase kHangupCases[] = {
    {"HangupWhileWaitingForTheHeaderLock", true, -1, -1, true, false, kNoHostCause},
    {"HangupWhileTheScreenIsWritten", false, 5, -1, true, false, kNoHostCause},
    {"LineDropsWhileTheScreenIsWritten", false, -1, 4, true, false, kLineDroppedCause},
    {"HangupAtTheFinalPrompt", false, kPlainModePolls, -1, true, true, kNoHostCause},
    {"LineClosedAtTheFinalPrompt", false, -1, -1, false, true, kLineDroppedCause},
};

std::atomic<bool> gRefused{false};
int gHangupAfterPolls = -1;

void NoteRefusal(const std::string& file) {
  if (file == "USER.SL2") gRefused = true;
}

// The hang-up signal, as the host would report it: once the door has been refused the
// header, or once it has polled the keyboard so many times.
bool HangupArrived() {
  if (gRefused) return true;
  return gHangupAfterPolls >= 0 &&
         FakeTerminalLog("read 0 ").size() >= static_cast<size_t>(gHangupAfterPolls);
}

class HangupTest : public ::testing::TestWithParam<HangupCase> {
 protected:
  DoorOnDisk door;
  SyscallFaultScope faults;
  pid_t peer = -1;

  void SetUp() override {
    gRefused = false;
    gHangupAfterPolls = GetParam().hangupAfterPolls;
    Host().hangupRequested = HangupArrived;
  }
  void TearDown() override {
    if (peer > 0 && kill(peer, SIGKILL) == 0) waitpid(peer, nullptr, 0);
    Multitasking.DelayMethod = 0;
  }

  void LetAPeerHoldTheHeader() {
    FillLinuxClockServices(Host());
    Pc() = DosPcServices();
    Host().hangupRequested = HangupArrived;
    ConfigRecord config = DecodeConfigRecord(ReadBytes(door.bbs.root / "CONFIG.SL2"));
    config.delayMethod = 0;  // the BIOS clock: real waits
    WriteBytes(door.bbs.root / "CONFIG.SL2", EncodeConfigRecord(config));
    Faults().onLockRefused = NoteRefusal;
    peer = StartLockingPeer(door.bbs.Users(), 0, 12);
  }
};

TEST_P(HangupTest, EndsWithCodeOneAndTheUserFileClosed) {
  const HangupCase& c = GetParam();
  if (c.peerHoldsHeader) {
    LetAPeerHoldTheHeader();
    ASSERT_GT(peer, 0) << "the peer could not take its lock";
  }
  TheFakeTerminal().writesBeforeFailure = c.writesBeforeDrop;
  if (c.keyTyped) FakeType("q", kLaterKeyMilliseconds);
  const auto before = door.bbs.DataFiles();

  const auto start = std::chrono::steady_clock::now();
  const int exitCode = door.Run();
  const auto elapsed = std::chrono::steady_clock::now() - start;

  const std::string output = DoorOnDisk::Output();
  EXPECT_EQ(exitCode, 1) << output;
  EXPECT_EQ(output.find(kFinalPrompt) != std::string::npos, c.promptShown) << output;
  EXPECT_EQ(output.find("Error"), std::string::npos) << output;
  if (c.peerHoldsHeader) {
    EXPECT_TRUE(gRefused);
    EXPECT_EQ(Faults().refusedLocks["USER.SL2"], 1) << "the hang-up ended the first wait";
    EXPECT_LT(elapsed, std::chrono::seconds(5)) << "a lock wait runs 23 seconds in full";
  }
  EXPECT_FALSE(BbsFiles.userFile.isOpen);
  EXPECT_EQ(OpenFilesUnder(door.bbs.Users()), std::vector<std::string>{});
  EXPECT_FALSE(FakeTerminalLog("restore").empty()) << "the terminal is put back";
  EXPECT_EQ(door.bbs.DataFiles(), before);
  ExpectTrace(door.bbs.root, 1, (std::string("hang-up: ") + c.cause).c_str());
}

INSTANTIATE_TEST_SUITE_P(Faults, HangupTest, ::testing::ValuesIn(kHangupCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace acctinfo
