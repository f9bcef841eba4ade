// The retrying transfers on the fake disk: conflicts waited out and counted, the give-up
// after 121 tries, codes reported at once, positions before the start, and the catching
// up with a file that another node lengthened.
#include "sharedio/retry.h"

#include <cstring>

#include "tests/fake_disk_by_dos_name.h"
#include "tests/sharedio/sharedio_support.h"

namespace acctinfo {
namespace {

// The expected reports below spell this name out instead of using the constant, so a change here
// has to be made in them too.
constexpr const char* kNodeFileName = "C:\\BBS\\NODES.SL2";

// The constructor's own open is in the fake disk's log, so a test that counts "open " starts from
// one: a count of 2 means that a second handle was tried.
struct RetryTest : SharedIoTest {
  RecordFile file;
  // The length matters to the tests below: 1016 + 16, 1100 and 1500 are chosen to cross or pass
  // the end at 1024.
  std::vector<uint8_t> original = CountingBytes(1024);
  RetryTest() {
    AddFakeFile(kNodeFileName, original);
    file = OpenFake(kNodeFileName);
  }
  FakeDiskFile& disk() { return *FindFakeFile(kNodeFileName); }
};

enum class Direction { Read, Write };

struct ConflictCase {
  Direction direction;
  int error;  // the host's answer to the transfer
  // The report up to the code; the test adds the file name and line end.
  const char* report;
};

// Runs the same checks for both directions, on bytes 128 to 255 of the file, well inside its 1024
// bytes, so that a conflict is the sole reason for a transfer to fail.
struct TransferConflictTest : RetryTest, ::testing::WithParamInterface<ConflictCase> {
  void Transfer(uint8_t* buffer) {
    if (GetParam().direction == Direction::Read) {
      ReadBlockRetry(file, buffer, 128, 128);
    } else {
      WriteBlockRetry(file, buffer, 128, 128);
    }
  }
  // The next `times` transfers of the case's direction answer the error.
  void Answer(int error, int times) {
    const FakeCall call = GetParam().direction == Direction::Read ? FakeCall::Read : FakeCall::Write;
    TheFakeDisk().faults.push_back({call, "", 1, error, times});
  }
  int Attempts() { return CountFakeLog(GetParam().direction == Direction::Read ? "read " : "write "); }
};

TEST_P(TransferConflictTest, TwoConflictsAreWaitedOutAndTheThirdTryGoesThrough) {
  Answer(GetParam().error, 2);
  ScriptWaits(2);
  uint8_t buffer[128];
  // The fill serves both directions: a read must replace it with the file's bytes, a write must
  // leave it on the disk at both ends of the range.
  std::memset(buffer, 0xAB, sizeof buffer);
  // RunUntilExit gives -1 when the body returns normally, otherwise the program's exit code, which
  // is 2 after a READ or WRITE report.
  EXPECT_EQ(RunUntilExit([&] { Transfer(buffer); }), -1);
  EXPECT_EQ(Attempts(), 3);
  EXPECT_EQ(WaitsMade(), 2u);
  EXPECT_EQ(Output(), "");
  if (GetParam().direction == Direction::Read) {
    EXPECT_EQ(0, std::memcmp(buffer, original.data() + 128, 128));
  } else {
    EXPECT_EQ(disk().bytes[128], 0xAB);
    EXPECT_EQ(disk().bytes[255], 0xAB);
  }
}

TEST_P(TransferConflictTest, EndlessConflictIsTried121TimesEachFollowedByAWait) {
  // 200 refusals outlast the 121 tries, so it is the limit that ends the loop and not a transfer
  // that goes through.
  Answer(GetParam().error, 200);
  ScriptWaits(121);
  uint8_t buffer[128] = {};
  EXPECT_EQ(RunUntilExit([&] { Transfer(buffer); }), 2);
  EXPECT_EQ(Attempts(), 121);
  EXPECT_EQ(WaitsMade(), 121u);
  // No scripted tick reading is left over, so the last try was followed by its wait as well.
  EXPECT_TRUE(TheFakePc().tickCounts.empty());
  EXPECT_EQ(Output(), std::string(GetParam().report) + " on file C:\\BBS\\NODES.SL2\r\n");
}

// Both host errors that mean a conflict must come out as code 5, whichever way the bytes go.
INSTANTIATE_TEST_SUITE_P(
    Codes, TransferConflictTest,
    ::testing::Values(ConflictCase{Direction::Read, EAGAIN, "READ Error 5"},
                      ConflictCase{Direction::Read, EACCES, "READ Error 5"},
                      ConflictCase{Direction::Write, EAGAIN, "WRITE Error 5"},
                      ConflictCase{Direction::Write, EACCES, "WRITE Error 5"}));

TEST_F(RetryTest, PeerLockOverTheBytesKeepsAReadOutToTheEnd) {
  // One locked byte inside the range 128 to 255 is enough to refuse the whole transfer.
  disk().peerLocks.push_back({200, 1});
  uint8_t buffer[128];
  EXPECT_EQ(RunUntilExit([&] { ReadBlockRetry(file, buffer, 128, 128); }), 2);
  EXPECT_EQ(CountFakeLog("read "), 121);
  EXPECT_EQ(Output(), "READ Error 5 on file C:\\BBS\\NODES.SL2\r\n");
}

struct ImmediateCase {
  Direction direction;
  int error;  // the host's answer to the transfer
  const char* report;
};

struct ImmediateReportTest : RetryTest, ::testing::WithParamInterface<ImmediateCase> {};

TEST_P(ImmediateReportTest, OtherCodesAreReportedAfterOneTryWithoutAWait) {
  const ImmediateCase& c = GetParam();
  Multitasking.DelayMethod = 2;  // nothing scripted: a wait would throw
  // The fault hits the first transfer alone. A mistaken retry would go through and return -1,
  // which the exit code check catches.
  TheFakeDisk().faults.push_back(
      {c.direction == Direction::Read ? FakeCall::Read : FakeCall::Write, "", 1, c.error});
  uint8_t buffer[16] = {};
  int exitCode = RunUntilExit([&] {
    if (c.direction == Direction::Read) {
      ReadBlockRetry(file, buffer, 0, 16);
    } else {
      WriteBlockRetry(file, buffer, 0, 16);
    }
  });
  EXPECT_EQ(exitCode, 2);
  EXPECT_EQ(CountFakeLog(c.direction == Direction::Read ? "read " : "write "), 1);
  EXPECT_EQ(Output(), std::string(c.report) + " on file C:\\BBS\\NODES.SL2\r\n");
}

// EBADF gives 6 in both directions, while EIO depends on the direction: 30 for a read, 29 for a
// write.
INSTANTIATE_TEST_SUITE_P(Codes, ImmediateReportTest,
                         ::testing::Values(ImmediateCase{Direction::Read, EBADF, "READ Error 6"},
                                           ImmediateCase{Direction::Write, EBADF, "WRITE Error 6"},
                                           ImmediateCase{Direction::Read, EIO, "READ Error 30"},
                                           ImmediateCase{Direction::Write, EIO, "WRITE Error 29"}));

TEST_F(RetryTest, ShortWriteIsReportedAtOnce) {
  // The write covers 1000 to 1063 and so needs 40 bytes beyond the end at 1024, more than the 10
  // that are free.
  TheFakeDisk().freeBytes = 10;
  uint8_t buffer[64] = {};
  EXPECT_EQ(RunUntilExit([&] { WriteBlockRetry(file, buffer, 1000, 64); }), 2);
  EXPECT_EQ(CountFakeLog("write "), 1);
  EXPECT_EQ(Output(), "WRITE Error 101 on file C:\\BBS\\NODES.SL2\r\n");
}

TEST_F(RetryTest, TransferOfLengthZeroSeeksAndReturns) {
  uint8_t buffer[1] = {0x5A};
  EXPECT_EQ(RunUntilExit([&] {
              ReadBlockRetry(file, buffer, 4000, 0);
              WriteBlockRetry(file, buffer, 4000, 0);
            }),
            -1);
  // 4000 lies far past the end, yet nothing is reported and the file is not lengthened: a zero
  // length moves the position and transfers nothing.
  EXPECT_EQ(file.position, 4000);
  EXPECT_EQ(buffer[0], 0x5A);
  EXPECT_EQ(disk().bytes, original);
  EXPECT_EQ(Output(), "");
}

TEST_F(RetryTest, PositionBeforeTheStartFailsWithAReportNotACrash) {
  uint8_t buffer[12] = {};
  // -244 is where record 0 falls with 256-byte records starting at byte 12: 12 + (0 - 1) * 256.
  EXPECT_EQ(RunUntilExit([&] { ReadBlockRetry(file, buffer, -244, 12); }), 2);
  EXPECT_EQ(Output(), "READ Error 100 on file C:\\BBS\\NODES.SL2\r\n");
  // The first short read tried the re-synchronisation, which found nothing new.
  EXPECT_EQ(CountFakeLog("open "), 2);
  EXPECT_EQ(CountFakeLog("write "), 0);

  // Drops the READ report so that the next check sees the WRITE report alone.
  TheFakeTerminal().output.clear();
  EXPECT_EQ(RunUntilExit([&] { WriteBlockRetry(file, buffer, -1, 12); }), 2);
  EXPECT_EQ(Output(), "WRITE Error 101 on file C:\\BBS\\NODES.SL2\r\n");
  EXPECT_EQ(disk().bytes, original);
}

TEST_F(RetryTest, ReadOfBytesAppendedSinceTheOpenCopiesTheTailThrough) {
  // Must be set before the reopening below, so that the new handle keeps the size it saw then
  // while the disk file grows.
  disk().handlesSeeSizeAtOpen = true;
  file = OpenFake(kNodeFileName);  // this handle sees 1024 bytes
  // Taken after the reopening, so that a second handle left open by the read would show as one
  // more.
  const size_t handlesOpen = TheFakeDisk().openFiles.size();
  std::vector<uint8_t> appended = CountingBytes(300, 77);
  disk().bytes.insert(disk().bytes.end(), appended.begin(), appended.end());
  const std::vector<uint8_t> whole = disk().bytes;

  uint8_t buffer[128];
  // Bytes 1100 to 1227 exist on the disk, but this handle still ends at 1024. The first read comes
  // up short, the tail is copied through the handle, and the second read succeeds.
  EXPECT_EQ(RunUntilExit([&] { ReadBlockRetry(file, buffer, 1100, 128); }), -1);
  EXPECT_EQ(0, std::memcmp(buffer, whole.data() + 1100, 128));
  EXPECT_EQ(disk().bytes, whole);
  // The tail, 300 bytes from 1024, is written through the lagging handle with the values it
  // already has, which moves that handle's end to 1324 and leaves the contents unchanged.
  EXPECT_EQ(CountFakeLog("write " + std::to_string(DosHostFile(file.handle)) + " 1024 300"), 1);
  EXPECT_EQ(CountFakeLog("read " + std::to_string(DosHostFile(file.handle)) + " 1100 128"), 2);
  EXPECT_EQ(TheFakeDisk().openFiles.size(), handlesOpen);  // the second one was closed
  EXPECT_EQ(Output(), "");
}

TEST_F(RetryTest, ShortReadAfterAConflictIsReportedWithoutAResync) {
  // A conflict, then a read that meets the end of the file.
  TheFakeDisk().faults.push_back({FakeCall::Read, "", 1, EAGAIN});
  ScriptWaits(1);
  uint8_t buffer[16];
  // The read wants bytes 1016 to 1031 and the file ends at 1024. A short first read would bring a
  // second handle into play; after a conflict it is reported directly.
  EXPECT_EQ(RunUntilExit([&] { ReadBlockRetry(file, buffer, 1016, 16); }), 2);
  EXPECT_EQ(CountFakeLog("read "), 2);
  EXPECT_EQ(CountFakeLog("open "), 1) << "no second handle";
  EXPECT_EQ(Output(), "READ Error 100 on file C:\\BBS\\NODES.SL2\r\n");
}

TEST_F(RetryTest, BytesAppendedWhileTheSizeIsCheckedAreNeverWrittenBack) {
  // This handle sees the true size; another node appends just as the second handle
  // opens. Its bytes are no lagging tail, and writing them back could undo its next
  // change to them.
  TheFakeDisk().afterOpen = [&](const std::string&) {
    TheFakeDisk().afterOpen = nullptr;
    std::vector<uint8_t> appended = CountingBytes(256, 9);
    disk().bytes.insert(disk().bytes.end(), appended.begin(), appended.end());
  };
  uint8_t buffer[128];
  // The first read stops at the end, 1024. Opening the second handle then sets off the append to
  // 1280, and the repeated read finds 1100 to 1227 through the original handle without any
  // copying.
  EXPECT_EQ(RunUntilExit([&] { ReadBlockRetry(file, buffer, 1100, 128); }), -1);
  EXPECT_EQ(CountFakeLog("write "), 0);
  EXPECT_EQ(0, std::memcmp(buffer, disk().bytes.data() + 1100, 128));
}

TEST_F(RetryTest, ReadPastTheTrueEndFindsNoTailAndReports100) {
  disk().handlesSeeSizeAtOpen = true;
  file = OpenFake(kNodeFileName);
  uint8_t buffer[128];
  EXPECT_EQ(RunUntilExit([&] { ReadBlockRetry(file, buffer, 1000, 128); }), 2);
  // The second handle sees the same 1024 bytes, so the read is repeated once and its second
  // shortfall is reported.
  EXPECT_EQ(CountFakeLog("read " + std::to_string(DosHostFile(file.handle)) + " 1000 128"), 2);
  EXPECT_EQ(CountFakeLog("write "), 0);
  EXPECT_EQ(disk().bytes, original);
  EXPECT_EQ(Output(), "READ Error 100 on file C:\\BBS\\NODES.SL2\r\n");
}

TEST_F(RetryTest, ResyncWithoutASecondHandleIsSilentAndTheReadReports100) {
  disk().handlesSeeSizeAtOpen = true;
  file = OpenFake(kNodeFileName);
  disk().bytes.resize(2048);
  // Set after the reopening, so that it meets the second handle's open. That failure leaves no
  // report of its own; the user sees just the read's code 100.
  disk().openError = EMFILE;  // too many open files: the second handle cannot be had
  uint8_t buffer[16];
  EXPECT_EQ(RunUntilExit([&] { ReadBlockRetry(file, buffer, 1500, 16); }), 2);
  EXPECT_EQ(Output(), "READ Error 100 on file C:\\BBS\\NODES.SL2\r\n");
}

TEST_F(RetryTest, TailOf70000BytesMovesInBlocksOfAtMost65535) {
  disk().handlesSeeSizeAtOpen = true;
  file = OpenFake(kNodeFileName);
  std::vector<uint8_t> appended = CountingBytes(70000, 3);
  disk().bytes.insert(disk().bytes.end(), appended.begin(), appended.end());
  const std::vector<uint8_t> whole = disk().bytes;

  uint8_t buffer[16];
  // These are the last 10 bytes of the file, 71014 to 71023, so they can be read only if the whole
  // tail was moved, the second block included.
  EXPECT_EQ(RunUntilExit([&] { ReadBlockRetry(file, buffer, 1024 + 69990, 10); }), -1);
  EXPECT_EQ(0, std::memcmp(buffer, whole.data() + 1024 + 69990, 10));
  EXPECT_EQ(disk().bytes, whole);
  const std::string h = std::to_string(DosHostFile(file.handle));
  EXPECT_EQ(CountFakeLog("write " + h + " 1024 65535"), 1);
  // The second block starts at 1024 + 65535 = 66559 and holds the remaining 70000 - 65535 = 4465
  // bytes.
  EXPECT_EQ(CountFakeLog("write " + h + " 66559 4465"), 1);
  EXPECT_EQ(CountFakeLog("write "), 2);
  EXPECT_EQ(Output(), "");
}

TEST_F(RetryTest, ResyncStopsWithTheRuntimeErrorWhenTheSizeCannotBeHad) {
  CloseFile(file);
  // Asking a closed file for its size fails with 103, which ends the program as a runtime error
  // with that exit code, unlike a failed transfer's report and exit code 2.
  EXPECT_EQ(RunUntilExit([&] { ResyncFileSize(file); }), 103);
  EXPECT_NE(Output().find("Runtime error 103"), std::string::npos);
}

}  // namespace
}  // namespace acctinfo
