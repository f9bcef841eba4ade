// A disk that fills while the door lengthens NODES.SL2 for the configured nodes: the
// door stops with its WRITE report and exit code 2, and the node file keeps its old
// records whole and gains no half-written one.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "faults_support.h"

namespace acctinfo {
namespace {

struct DiskFullCase {
  const char* name;
  size_t nodeFileBytes;   // before the run; the door lengthens it to 5 records
  SyscallFault fault;     // on the pwrite calls of NODES.SL2
  const char* line;
  size_t bytesAfter;      // the node file's size after the stop
  const char* cause = "/DATA/NODES.SL2: short write (the disk is full) (DOS code 101)";
};

void PrintTo(const DiskFullCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kShortWriteLine = "WRITE Error 101 on file C:\\DATA\\NODES.SL2";

// A disk with room for so many bytes past the node file's end.
constexpr SyscallFault Room(int64_t bytes, int error = ENOSPC) {
  return {Call::Pwrite, "NODES.SL2", 0, error, false, -1, bytes};
}

// Records 2, 3 and 4 are first written at once; what that leaves past the old end when
// the disk fills goes again, and the records are then written in turn, one pwrite each,
// while the disk has room.
const DiskFullCase kDiskFullCases[] = {
    {"FullBeforeTheFirstRecord", 256, Room(0), kShortWriteLine, 256},
    {"FullHalfwayThroughTheSecondRecord", 256, Room(128 + 50), kShortWriteLine, 384},
    {"QuotaReachedInTheLastRecord", 256, Room(3 * 128 - 1, EDQUOT), kShortWriteLine, 512},
    {"FileTooLargeAtOnce", 256, Room(0, EFBIG), kShortWriteLine, 256},
    // The device fails after the first 178 bytes of the records, and for good.
    {"DeviceFault", 256, {Call::Pwrite, "NODES.SL2", 1, EIO, false, 178},
     "WRITE Error 29 on file C:\\DATA\\NODES.SL2", 256,
     "/DATA/NODES.SL2: write fault (DOS code 29): Input/output error"},
    // Record 2 begins inside the partial record at the end; the file was never longer
    // than 300 bytes, so the stop leaves it at 300.
    {"FullWhileOverwritingAPartialRecord", 300, Room(0), kShortWriteLine, 300},
    {"FullJustPastAPartialRecord", 300, Room(56), kShortWriteLine, 300},
};

class DiskFullTest : public ::testing::TestWithParam<DiskFullCase> {
 protected:
  DoorOnDisk door;
  SyscallFaultScope faults;
};

TEST_P(DiskFullTest, StopsWithTheWriteReportAndNoHalfRecord) {
  const DiskFullCase& c = GetParam();
  std::vector<uint8_t> nodes = SampleNodeFile(kSampleNodeCount + 1);
  nodes.resize(c.nodeFileBytes);
  WriteBytes(door.bbs.Nodes(), nodes);
  const auto before = door.bbs.DataFiles();
  faults.Arm(c.fault);

  const int exitCode = door.Run();

  const std::string output = DoorOnDisk::Output();
  EXPECT_EQ(exitCode, 2) << output;
  EXPECT_TRUE(EndsWith(output, std::string(c.line) + "\r\n")) << output;
  const std::vector<uint8_t> after = ReadBytes(door.bbs.Nodes());
  EXPECT_EQ(after.size(), c.bytesAfter);
  // The old whole records are untouched; whatever was added is whole zero records.
  const size_t oldWhole = c.nodeFileBytes / 128 * 128;
  ASSERT_GE(after.size(), oldWhole);
  EXPECT_TRUE(std::equal(nodes.begin(), nodes.begin() + oldWhole, after.begin()));
  if (after.size() > c.nodeFileBytes) {
    EXPECT_EQ(after.size() % 128, 0u) << "a half-written record was left";
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + oldWhole, after.end()),
              std::vector<uint8_t>(after.size() - oldWhole, 0));
  }
  EXPECT_EQ(door.bbs.DataFiles().at("CONFIG.SL2"), before.at("CONFIG.SL2"));
  EXPECT_EQ(door.bbs.DataFiles().at("USER.SL2"), before.at("USER.SL2"));
  EXPECT_EQ(OpenFilesUnder(door.bbs.Users()), std::vector<std::string>{});
  ExpectTrace(door.bbs.root, 2, c.cause);
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFullTest, ::testing::ValuesIn(kDiskFullCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace acctinfo
