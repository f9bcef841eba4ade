// Lengthening NODES.SL2 and CHAT.SL2 on a real disk through the Linux host: the zero
// records go in a few large writes under one guard, with the calls that takes counted
// through the system-call table; a peer's lock over the records, a peer that appends a
// record at the last moment and a write that fails part-way each send the door back to
// writing the records one by one, and the file ends as that would leave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bbsfiles/bbs_records.h"
#include "faults_support.h"
#include "multitask/waits.h"
#include "sharedio/retry.h"

namespace acctinfo {
namespace {

constexpr size_t kSampleRecords = kSampleNodeCount + 1;  // the sample NODES.SL2
constexpr uint8_t kPeerByte = 0x5A;

// The records a file of `before` bytes keeps whole, then zeros up to `size`.
void ExpectLengthened(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                      size_t recordSize, size_t size) {
  ASSERT_EQ(after.size(), size);
  const size_t kept = before.size() / recordSize * recordSize;
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + kept, after.begin()));
  EXPECT_EQ(std::vector<uint8_t>(after.begin() + kept, after.end()),
            std::vector<uint8_t>(size - kept, 0));
}

void SetNodeCount(const DiskBbs& bbs, int16_t nodeCount) {
  ConfigRecord config = DecodeConfigRecord(ReadBytes(bbs.root / "CONFIG.SL2"));
  config.nodeCount = nodeCount;
  WriteBytes(bbs.root / "CONFIG.SL2", EncodeConfigRecord(config));
}

// ---- The calls of a lengthening -------------------------------------------------------

struct CallsCase {
  const char* name;
  size_t nodeFileBytes;
  int16_t nodeCount;
  int pwrites;  // 64 KiB each, the last one what is left
};

void PrintTo(const CallsCase& c, std::ostream* out) { *out << c.name; }

class LengthenCallsTest : public ::testing::TestWithParam<CallsCase> {
 protected:
  DoorOnDisk door;
  SyscallFaultScope faults;
};

// The size as the open brought it (asked at the very next call, it asks nothing more),
// then under one flock and one guard lock of the range the size again, one read that
// finds nothing past it, and the writes: nothing per record.
TEST_P(LengthenCallsTest, TakesTheSizeTwiceOneGuardAndAFewLargeWrites) {
  const CallsCase& c = GetParam();
  std::vector<uint8_t> before = SampleNodeFile(3);
  before.resize(c.nodeFileBytes, 0xA5);
  WriteBytes(door.bbs.Nodes(), before);
  StartBbsFiles();
  AssignFile(BbsFiles.nodeFile, "C:\\DATA\\NODES.SL2");
  ASSERT_EQ(OpenExistingFile(BbsFiles.nodeFile, 1), 0);
  BbsFiles.nodeOpen = true;
  Faults().calls.clear();

  ASSERT_EQ(RunUntilExit([&] { LengthenNodeFile(c.nodeCount); }), -1) << DoorOnDisk::Output();

  ExpectLengthened(before, ReadBytes(door.bbs.Nodes()), kNodeRecordSize,
                   (c.nodeCount + 1) * kNodeRecordSize);
  EXPECT_EQ(CallCount("NODES.SL2", Call::Fstat), 1);
  EXPECT_EQ(CallCount("NODES.SL2", Call::Flock), 2);
  EXPECT_EQ(CallCount("NODES.SL2", Call::Fcntl), 2);
  EXPECT_EQ(CallCount("NODES.SL2", Call::Pwrite), c.pwrites);
  EXPECT_EQ(CallCount("NODES.SL2", Call::Pread), 1);  // nothing past the size told
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, LengthenCallsTest,
    ::testing::Values(CallsCase{"EmptyToNodeZero", 0, 0, 1},
                      CallsCase{"TwoRecordsToFourNodes", 256, 4, 1},
                      CallsCase{"APartialRecordBecomesZeros", 300, 4, 1},
                      CallsCase{"PastOneWrite", 256, 1023, 2},
                      CallsCase{"TheLargestNodeCount", 256, INT16_MAX, 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LengthenChatTest, AMissingChatFileIsCreatedAndFilledAtOnce) {
  DoorOnDisk door;
  SyscallFaultScope faults;
  constexpr int16_t kNodeCount = 200;  // 201 records of 512 bytes: two writes
  SetNodeCount(door.bbs, kNodeCount);
  StartBbsFiles();

  ASSERT_EQ(RunUntilExit([] { EXPECT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile | kChatFile)); }),
            -1)
      << DoorOnDisk::Output();

  const std::vector<uint8_t> chat = ReadBytes(door.bbs.root / "DATA" / "CHAT.SL2");
  EXPECT_EQ(chat, std::vector<uint8_t>((kNodeCount + 1) * kChatRecordSize, 0));
  EXPECT_EQ(CallCount("CHAT.SL2", Call::Pwrite), 2);
  EXPECT_EQ(CallCount("CHAT.SL2", Call::Flock), 2);
  EXPECT_EQ(CallCount("CHAT.SL2", Call::Fcntl), 2);
  ExpectLengthened(SampleNodeFile(kSampleRecords), ReadBytes(door.bbs.Nodes()), kNodeRecordSize,
                   (kNodeCount + 1) * kNodeRecordSize);
}

// ---- Back to one record at a time -----------------------------------------------------

// The sample NODES.SL2 holds records 0 to 4; with eight nodes the door adds 5 to 8.
constexpr int16_t kMoreNodes = 8;
constexpr off_t kRecord6 = 6 * kNodeRecordSize;
constexpr const char* kLockedWriteLine = "WRITE Error 5 on file C:\\DATA\\NODES.SL2";

std::atomic<int> gNodeRefusals{0};

void CountNodeRefusal(const std::string& file) {
  if (file == "NODES.SL2") ++gNodeRefusals;
}

class LengthenFallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNodeCount(door.bbs, kMoreNodes);
    gNodeRefusals = 0;
    Faults().onLockRefused = CountNodeRefusal;
    FakeType("q", kLaterKeyMilliseconds);
  }
  void TearDown() override {
    if (peer > 0 && kill(peer, SIGKILL) == 0) waitpid(peer, nullptr, 0);
    Multitasking.DelayMethod = 0;
  }

  DoorOnDisk door;
  SyscallFaultScope faults;
  pid_t peer = -1;
};

// Another node keeps record 6 locked: the guard of the records is refused, record 5 is
// written alone, and record 6 meets the lock on each of its 121 tries.
TEST_F(LengthenFallbackTest, APeersLockOverTheRecordsEndsInTheWriteReport) {
  peer = StartLockingPeer(door.bbs.Nodes(), kRecord6, kNodeRecordSize);
  ASSERT_GT(peer, 0) << "the peer could not take its lock";

  EXPECT_EQ(door.Run(), 2);

  const std::string output = DoorOnDisk::Output();
  EXPECT_TRUE(EndsWith(output, std::string(kLockedWriteLine) + "\r\n")) << output;
  EXPECT_EQ(gNodeRefusals, 1 + kTransferConflictLimit + 1);
  EXPECT_EQ(CallCount("NODES.SL2", Call::Pwrite), 1);
  ExpectLengthened(SampleNodeFile(kSampleRecords), ReadBytes(door.bbs.Nodes()), kNodeRecordSize,
                   6 * kNodeRecordSize);
}

// The same lock, let go while the door waits after record 6's first refusal: the try
// after that one wait goes through, as it would have without the guard of the records.
TEST_F(LengthenFallbackTest, APeersLockLetGoIsWaitedOutOnce) {
  FillLinuxClockServices(Host());
    Pc() = DosPcServices();
  ConfigRecord config = DecodeConfigRecord(ReadBytes(door.bbs.root / "CONFIG.SL2"));
  config.delayMethod = 0;  // the BIOS clock, so that the wait lasts long enough to kill
  WriteBytes(door.bbs.root / "CONFIG.SL2", EncodeConfigRecord(config));
  peer = StartLockingPeer(door.bbs.Nodes(), kRecord6, kNodeRecordSize);
  ASSERT_GT(peer, 0) << "the peer could not take its lock";
  std::thread killer([pid = peer] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (gNodeRefusals < 2 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  });

  const int exitCode = door.Run();
  killer.join();
  peer = -1;

  const std::string output = DoorOnDisk::Output();
  EXPECT_EQ(exitCode, 0) << output;
  EXPECT_TRUE(HasLine(output, "User Name:          Jane Caller")) << output;
  EXPECT_EQ(gNodeRefusals, 2) << "the guard of the records, then record 6 once";
  EXPECT_EQ(CallCount("NODES.SL2", Call::Pwrite), 4);
  ExpectLengthened(SampleNodeFile(kSampleRecords), ReadBytes(door.bbs.Nodes()), kNodeRecordSize,
                   (kMoreNodes + 1) * kNodeRecordSize);
}

// The node file's size cannot be had: the size that its open brought answers the first
// query, so the first to fail is the fill's, under its guard, and the query after it
// ends the run with the size report; nothing is written.
TEST_F(LengthenFallbackTest, ASizeThatCannotBeHadEndsTheRunWithItsReport) {
  faults.Arm({Call::Fstat, "NODES.SL2", 2, EIO, true});

  EXPECT_EQ(door.Run(), 30);

  const std::string output = DoorOnDisk::Output();
  EXPECT_TRUE(EndsWith(output, "Runtime error 030 at size of C:\\DATA\\NODES.SL2.\r\n"))
      << output;
  EXPECT_EQ(CallCount("NODES.SL2", Call::Pwrite), 0);
  EXPECT_EQ(ReadBytes(door.bbs.Nodes()), SampleNodeFile(kSampleRecords));
}

// Another node appends record 5 after the door took the size and before its guard: the
// size under the guard has moved, record 5 stays the other node's, and the records after
// it go in one piece from the file's new end.
std::filesystem::path gPeerAppendsTo;

void AppendPeerRecordAtTheFirstLock(Call call, const std::string& file) {
  if (call != Call::Fcntl || file != "NODES.SL2" || gPeerAppendsTo.empty()) return;
  const std::string record(kNodeRecordSize, static_cast<char>(kPeerByte));
  std::ofstream(gPeerAppendsTo, std::ios::binary | std::ios::app) << record;
  gPeerAppendsTo.clear();
}

TEST_F(LengthenFallbackTest, ARecordAppendedBeforeTheGuardIsKept) {
  gPeerAppendsTo = door.bbs.Nodes();
  Faults().beforeCall = AppendPeerRecordAtTheFirstLock;

  EXPECT_EQ(door.Run(), 0) << DoorOnDisk::Output();

  std::vector<uint8_t> expected = SampleNodeFile(kSampleRecords);
  expected.resize(6 * kNodeRecordSize, kPeerByte);
  expected.resize((kMoreNodes + 1) * kNodeRecordSize, 0);
  EXPECT_EQ(ReadBytes(door.bbs.Nodes()), expected);
  EXPECT_EQ(CallCount("NODES.SL2", Call::Pwrite), 1) << "records 6, 7 and 8 at once";
}

struct FailedFillCase {
  const char* name;
  int16_t nodeCount;
  SyscallFault fault;
  int pwrites;  // the fill's, then one a record
};

void PrintTo(const FailedFillCase& c, std::ostream* out) { *out << c.name; }

// Whatever the fill wrote past the old end goes again, so the records are all written one
// by one from there (records 5 to nodeCount).
const FailedFillCase kFailedFillCases[] = {
    {"TheOnlyWriteFails", kMoreNodes, {Call::Pwrite, "NODES.SL2", 1, EIO}, 1 + 4},
    {"TheSecondOfTwoWritesFails", 1023, {Call::Pwrite, "NODES.SL2", 2, EIO}, 2 + 1019},
    // The fill tries the flock once and gives way at once, where a transfer would have
    // tried again and had it; the records then have it at once.
    {"AnEmulatorHoldsTheFlockAMoment", kMoreNodes, {Call::Flock, "NODES.SL2", 1, EWOULDBLOCK},
     4},
};

class FailedFillTest : public LengthenFallbackTest,
                       public ::testing::WithParamInterface<FailedFillCase> {};

TEST_P(FailedFillTest, WritesTheRecordsOneByOne) {
  const FailedFillCase& c = GetParam();
  SetNodeCount(door.bbs, c.nodeCount);
  faults.Arm(c.fault);

  EXPECT_EQ(door.Run(), 0) << DoorOnDisk::Output();

  EXPECT_EQ(Faults().injected, 1);
  EXPECT_EQ(CallCount("NODES.SL2", Call::Pwrite), c.pwrites);
  ExpectLengthened(SampleNodeFile(kSampleRecords), ReadBytes(door.bbs.Nodes()), kNodeRecordSize,
                   (c.nodeCount + 1) * kNodeRecordSize);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedFillTest, ::testing::ValuesIn(kFailedFillCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace acctinfo
