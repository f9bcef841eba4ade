// The fake host's scripting, which the layers above and the whole-door fuzz target lean
// on: failures by kind of call, file and count; peer locks that end on the fake clock;
// trailing zeros kept as a count that read and write as the bytes they stand for; a
// hang-up at a chosen look; the PC's clocks on the fake clock alone; the clock's start
// and failures; the heap's blocks freed with the process; and the drive variables that
// every scope starts with. What each host call answers is the contract test's.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos_machine.h"
#include "platform/fake/fake_terminal.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/support/fake_host.h"
#include "tests/support/fake_pc.h"

namespace acctinfo {
namespace {

struct FakeScriptingTest : ::testing::Test {
  FakeHostScope host;

  static HostFile Open(const std::string& path) {
    HostFile file;
    EXPECT_EQ(Host().openFile(path.c_str(), FileAccess::ReadWrite, false, file), 0) << path;
    return file;
  }
  static int ReadError(HostFile& file) {
    char byte = 0;
    return Host().readAt(file, 0, &byte, 1).error;
  }
};

TEST_F(FakeScriptingTest, AFaultStrikesItsCallsFromTheNthForItsTimes) {
  AddFakeFile("/d/A", {1, 2, 3});
  AddFakeFile("/d/B", {1, 2, 3});
  TheFakeDisk().faults.push_back(FakeFault{FakeCall::Read, "/d/A", 2, EINTR, 2});
  TheFakeDisk().faults.push_back(FakeFault{FakeCall::Read, "", 5, EIO, -1});
  HostFile a = Open("/d/A");
  HostFile b = Open("/d/B");
  // Reads of A: 1 passes, 2 and 3 are interrupted; every read counts for the fault of
  // any file, which strikes from the fifth read on, for good.
  const std::vector<int> expected = {0, EINTR, EINTR, 0, EIO, EIO};
  std::vector<int> errors;
  for (int i = 0; i < 4; ++i) errors.push_back(ReadError(a));
  errors.push_back(ReadError(b));
  errors.push_back(ReadError(a));
  EXPECT_EQ(errors, expected);
}

TEST_F(FakeScriptingTest, EachKindOfCallCanBeStruck) {
  const struct {
    FakeCall call;
    int (*make)();  // the call, answering its errno (or EIO for a refused fill)
  } cases[] = {
      {FakeCall::Open,
       [] {
         HostFile f;
         return Host().openFile("/d/F", FileAccess::ReadOnly, false, f);
       }},
      {FakeCall::Close, [] { HostFile f = Open("/d/F"); return Host().closeFile(f); }},
      {FakeCall::Write,
       [] { HostFile f = Open("/d/F"); return Host().writeAt(f, 0, "x", 1).error; }},
      {FakeCall::Size, [] { HostFile f = Open("/d/F"); int64_t s; return Host().fileSize(f, s); }},
      {FakeCall::Fill,
       [] { HostFile f = Open("/d/F"); return Host().fillZeros(f, 3, 9, 3) ? 0 : EIO; }},
      {FakeCall::Lock, [] { HostFile f = Open("/d/F"); return Host().lockRange(f, 0, 1); }},
      {FakeCall::Unlock, [] { HostFile f = Open("/d/F"); return Host().unlockRange(f, 0, 1); }},
      {FakeCall::Stat, [] { HostEntry e; return Host().stat("/d/F", e); }},
      {FakeCall::List, [] { return Host().listFolder("/d", [](const char*, void*) {}, nullptr) ? 0 : EIO; }},
  };
  for (const auto& c : cases) {
    ResetFakeDisk();
    AddFakeFile("/d/F", {1, 2, 3});
    TheFakeDisk().faults.push_back(FakeFault{c.call, "", 1, EIO, 1});
    EXPECT_EQ(c.make(), EIO) << static_cast<int>(c.call);
    if (c.call == FakeCall::Close) {
      EXPECT_TRUE(TheFakeDisk().openFiles.empty()) << "closed all the same";
    }
  }
}

TEST_F(FakeScriptingTest, APeerLockEndsWhenTheClockReachesItsEnd) {
  FakeDiskFile& file = AddFakeFile("/d/F", {1, 2, 3});
  FakeRegion lock{0, 3};
  lock.heldUntil = 5000;
  file.peerLocks.push_back(lock);
  HostFile f = Open("/d/F");
  EXPECT_EQ(ReadError(f), EAGAIN);
  Host().idle(4);
  EXPECT_EQ(ReadError(f), EAGAIN) << "still held at 4 ms";
  Host().idle(1);
  EXPECT_EQ(ReadError(f), 0);
  EXPECT_EQ(Host().lockRange(f, 0, 3), 0);
}

TEST_F(FakeScriptingTest, TrailingZerosReadAndWriteAsTheBytesTheyStandFor) {
  const int64_t kRun = 3 * TheFakeDisk().longZeroRun;
  AddFakeFile("/d/F", {7, 7});
  HostFile f = Open("/d/F");
  // A long fill past the end keeps no bytes; a short one on a file with a run joins it.
  ASSERT_TRUE(Host().fillZeros(f, 1, kRun, 2));
  FakeDiskFile& file = *FindFakeFile("/d/F");
  EXPECT_EQ(file.bytes, (std::vector<uint8_t>{7, 0})) << "the fill overwrites from 1";
  EXPECT_EQ(FakeFileSize(file), kRun);
  const std::vector<uint8_t> zeros(16, 0);
  EXPECT_EQ(Host().writeAt(f, kRun, zeros.data(), 16).count, 16u);
  EXPECT_EQ(file.bytes.size(), 2u);
  // Other bytes written into the run are kept, the zeros before them too.
  EXPECT_EQ(Host().writeAt(f, 10, "ab\0\0", 4).count, 4u);
  EXPECT_EQ(file.bytes.size(), 12u);
  EXPECT_EQ(FakeFileSize(file), kRun + 16);
  std::vector<uint8_t> expected(static_cast<size_t>(kRun + 16), 0);
  expected[0] = 7;
  expected[10] = 'a';
  expected[11] = 'b';
  EXPECT_EQ(FakeFileContents(file), expected);
  std::vector<uint8_t> read(4, 0xFF);
  EXPECT_EQ(Host().readAt(f, 10, read.data(), 4).count, 4u);
  EXPECT_EQ(read, (std::vector<uint8_t>{'a', 'b', 0, 0}));
  // A short lengthening of a file without a run stays in its bytes.
  AddFakeFile("/d/G", {1});
  HostFile g = Open("/d/G");
  ASSERT_TRUE(Host().fillZeros(g, 1, 100, 1));
  EXPECT_EQ(FindFakeFile("/d/G")->bytes.size(), 100u);
  EXPECT_EQ(FindFakeFile("/d/G")->trailingZeros, 0);
}

TEST_F(FakeScriptingTest, TheCallerHangsUpAtTheChosenLook) {
  TheFakeTerminal().hangupAtLook = 3;
  FakeType("abc");
  EXPECT_FALSE(Host().hangupRequested());
  EXPECT_EQ(Host().readInput(0).status, InputStatus::Byte) << "the read's look is the second";
  EXPECT_EQ(Host().readInput(0).status, InputStatus::Closed);
  EXPECT_TRUE(Host().hangupRequested());
}

TEST_F(FakeScriptingTest, TheMachineClocksAnswerWhenTheScriptRunsDry) {
  TheFakePc().machineClocks = true;
  FakePcScriptTickCounts({42});
  EXPECT_EQ(Pc().readTickCount(), 42u);
  EXPECT_EQ(Pc().readTickCount(), 0u) << "midnight of the fake day";
  Host().idle(1000);
  EXPECT_EQ(Pc().readTickCount(), 18u);
}

TEST_F(FakeScriptingTest, TheClocksStartAtTheChosenTimeAndCanFail) {
  FakeProcess& process = TheFakeProcess();
  process.startSecond = 23 * 3600 + 59 * 60 + 58;
  HostWallTime wall{};
  ASSERT_TRUE(Host().wallClockNow(wall));
  HostLocalTime local{};
  ASSERT_TRUE(Host().localTime(wall, local));
  EXPECT_EQ(local.hour * 10000 + local.minute * 100 + local.second, 235958);
  EXPECT_EQ(local.day, process.today.day);
  process.monotonicFails = process.wallClockFails = process.localTimeFails = true;
  int64_t now = 0;
  EXPECT_FALSE(Host().monotonicNow(now));
  EXPECT_FALSE(Host().wallClockNow(wall));
  EXPECT_FALSE(Host().localTime(wall, local));
}

// A stop in the middle of a piece of work leaves its blocks to the end of the process;
// the fake's end frees them (under the sanitizers a block left would be a leak).
TEST_F(FakeScriptingTest, TheHeapsBlocksGoWithTheProcess) {
  void* kept = Host().allocate(10);
  void* released = Host().allocate(20);
  ASSERT_NE(kept, nullptr);
  Host().release(released);
  EXPECT_EQ(TheFakeProcess().heapBlocks.size(), 1u);
  ResetFakeProcess();
  EXPECT_TRUE(TheFakeProcess().heapBlocks.empty());
}

// The fake process alone keeps no environment; the scope gives every test the drive
// variables alone, each drive letter X the folder /X, whatever was done to the
// environment in the scope before it or between the two.
TEST_F(FakeScriptingTest, EveryScopeStartsWithTheDriveVariablesAlone) {
  using Environment = std::map<std::string, std::string>;
  const struct {
    const char* name;
    void (*change)(Environment&);
  } cases[] = {
      {"unchanged", [](Environment&) {}},
      {"one erased", [](Environment& variables) { variables.erase("ACCTINFO_DRIVE_Q"); }},
      {"one moved", [](Environment& variables) { variables["ACCTINFO_DRIVE_C"] = "/srv"; }},
      {"one added", [](Environment& variables) { variables["ACCTINFO_NODE"] = "1"; }},
      {"all gone", [](Environment& variables) { variables.clear(); }},
  };
  Environment expected;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    expected[std::string("ACCTINFO_DRIVE_") + letter] = std::string("/") + letter;
  }
  for (const auto& each : cases) {
    {
      FakeHostScope before;
      each.change(TheFakeProcess().environment);
    }
    EXPECT_EQ(TheFakeProcess().environment, expected) << each.name << ", after the scope";
    each.change(TheFakeProcess().environment);
    FakeHostScope next;
    EXPECT_EQ(TheFakeProcess().environment, expected) << each.name;
    EXPECT_EQ(Host().environmentValue("ACCTINFO_DRIVE_C"), "/C") << each.name;
  }
  ResetFakeProcess();
  EXPECT_TRUE(TheFakeProcess().environment.empty());
}

}  // namespace
}  // namespace acctinfo
