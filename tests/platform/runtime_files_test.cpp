// Record files and text files of the runtime, on the in-memory disk: the codes that the
// layers above rely on (100 short read, 101 short write, 103 not open), and the DOS
// text-file line rules with the Linux lone-LF line end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record_file.h"
#include "platform/runtime.h"
#include "platform/text_file.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/support/fake_host.h"

namespace acctinfo {
namespace {

// Exercises record files and text files against the in-memory disk, with a new FakeHostScope for
// each test. The record tests give a file its DOS name, open it with a record size, and compare
// the returned codes and counts with the bytes on the disk. The text tests push one content per
// case through open, line reads and close, then count the host reads in the disk's log. A name is
// assigned before any other operation on a file.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class RecordFileTest : public ::testing::Test {
 protected:
  FakeHostScope fakes;
  RecordFile file;

  // Returns void because ASSERT_EQ needs it; a failed open ends this helper, not the calling test.
  void OpenWithBytes(const std::string& content, uint16_t recordSize) {
    AddFakeFile("DATA.BIN", Bytes(content));
    AssignFile(file, "DATA.BIN");
    ASSERT_EQ(OpenExistingFile(file, recordSize), 0);
  }
};

TEST_F(RecordFileTest, WholeRecordsReadAndShortReadIs100) {
  OpenWithBytes("abcdefghij", 4);
  char buffer[8] = {};
  EXPECT_EQ(ReadRecords(file, buffer, 2), 0);
  EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
  EXPECT_EQ(ReadRecords(file, buffer, 1), 100);  // only "ij" is left
  // The code of the failed read is both returned and kept until it is asked for.
  EXPECT_EQ(ReadAndClearIoResult(), 100);
  EXPECT_EQ(ReadAndClearIoResult(), 0) << "the query clears the code";
}

TEST_F(RecordFileTest, SeekIsInRecordsAndSizeCountsWholeRecords) {
  OpenWithBytes("0123456789", 3);
  int32_t records = -1;
  EXPECT_EQ(FileSizeInRecords(file, records), 0);
  // Ten bytes hold three whole records of 3; the tenth byte is not counted.
  EXPECT_EQ(records, 3);
  // Records are numbered from zero, so record 2 starts at byte 6.
  ASSERT_EQ(SeekRecord(file, 2), 0);
  char buffer[3];
  EXPECT_EQ(ReadRecords(file, buffer, 1), 0);
  EXPECT_EQ(std::string(buffer, 3), "678");
}

// The cap applies to the record count, not to the byte size: 2^32 + 128 bytes give INT32_MAX in
// records of 1, where a 32-bit wrap would give 128, but exactly 2^25 + 1 in records of 128.
TEST_F(RecordFileTest, ASizeBeyondA32BitCountIsTheLargestCountNotAWrappedOne) {
  const struct {
    int64_t size;
    uint16_t recordSize;
    int32_t records;
  } cases[] = {
      {(int64_t{1} << 31) - 1, 1, INT32_MAX},
      {(int64_t{1} << 31), 1, INT32_MAX},
      {(int64_t{1} << 32) + 128, 1, INT32_MAX},
      {(int64_t{1} << 32) + 128, 128, (1 << 25) + 1},
  };
  for (const auto& c : cases) {
    OpenWithBytes("", c.recordSize);
    FindFakeFile("DATA.BIN")->trailingZeros = c.size;
    int32_t records = 0;
    EXPECT_EQ(FileSizeInRecords(file, records), 0);
    EXPECT_EQ(records, c.records) << c.size << " bytes in records of " << c.recordSize;
    // The next pass assigns and opens this same variable again.
    CloseFile(file);
  }
}

TEST_F(RecordFileTest, PositionBeforeTheStartGivesShortTransfers) {
  OpenWithBytes("0123456789", 1);
  // The seek itself succeeds; the bad position shows only in the transfers.
  ASSERT_EQ(SeekRecord(file, -4), 0);
  char buffer[4];
  EXPECT_EQ(ReadRecords(file, buffer, 4), 100);
  EXPECT_EQ(WriteRecords(file, "wxyz", 4), 101);
  EXPECT_EQ(FindFakeFile("DATA.BIN")->bytes, Bytes("0123456789")) << "nothing written";
}

TEST_F(RecordFileTest, WriteThatTheDiskCannotHoldIsShort101) {
  OpenWithBytes("", 1);
  TheFakeDisk().freeBytes = 3;
  EXPECT_EQ(WriteRecords(file, "abcdef", 6), 101);
}

TEST_F(RecordFileTest, EveryOperationOnAClosedFileIs103) {
  AssignFile(file, "DATA.BIN");
  char buffer[4];
  int32_t records = 0;
  // The file has a name but was never opened. A braced list is evaluated left to right, so the
  // calls run in the order written.
  const DosCode codes[] = {SeekRecord(file, 0), ReadRecords(file, buffer, 1),
                           WriteRecords(file, buffer, 1), FileSizeInRecords(file, records),
                           CloseFile(file)};
  for (DosCode code : codes) EXPECT_EQ(code, 103);
  EXPECT_EQ(CountFakeLog("read"), 0) << "nothing reaches the host";
}

TEST_F(RecordFileTest, MissingFileKeepsTheHostsCodeAndStaysClosed) {
  AssignFile(file, "NOWHERE.SL2");
  EXPECT_EQ(OpenExistingFile(file, 1), 2);
  EXPECT_FALSE(file.isOpen);
}

TEST_F(RecordFileTest, OpenModeChoosesTheAccess) {
  AddFakeFile("RO.SL2", Bytes("x")).readOnly = true;
  AssignFile(file, "RO.SL2");
  // The mode is no argument of the open: it governs the opens that follow. The same file gives 5,
  // then 0, with only the mode changed.
  SetFileOpenMode(kOpenModeReadWriteDenyNone);
  EXPECT_EQ(OpenExistingFile(file, 1), 5) << "read/write open of a read-only file";
  SetFileOpenMode(kOpenModeReadOnly);
  EXPECT_EQ(OpenExistingFile(file, 1), 0);
  SetFileOpenMode(kOpenModeReadWriteDenyNone);
}

TEST_F(RecordFileTest, CreateTruncates) {
  OpenWithBytes("old contents", 1);
  // Without the truncation the three bytes written below would leave "new contents".
  ASSERT_EQ(CreateFile(file, 1), 0);
  EXPECT_EQ(WriteRecords(file, "new", 3), 0);
  EXPECT_EQ(FindFakeFile("DATA.BIN")->bytes, Bytes("new"));
}

struct TextCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

class TextFileRules : public ::testing::TestWithParam<TextCase> {
 protected:
  FakeHostScope fakes;
};

TEST_P(TextFileRules, ReadsTheLinesDosWouldShow) {
  const TextCase& c = GetParam();
  AddFakeFile("MSG.TXT", Bytes(c.content));
  TextFile text;
  AssignText(text, "MSG.TXT");
  ASSERT_EQ(OpenTextForReading(text), 0);
  std::vector<std::string> lines;
  std::string line;
  // The bound of 100 lines turns a reader that never advances into a failed comparison instead of
  // an endless loop.
  while (!TextAtEnd(text) && lines.size() < 100) {
    ASSERT_EQ(ReadTextLine(text, line, 80), 0);
    lines.push_back(line);
  }
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(CloseText(text), 0);
  // Reads of 4096 bytes: a shorter one has met the end, and no read is made only to find
  // nothing more there.
  size_t reads = 0;
  // Counts only entries that begin with "read "; each comparison adds 0 or 1.
  for (const std::string& entry : TheFakeDisk().log) reads += entry.rfind("read ", 0) == 0;
  // Empty content takes one read; the 5006 bytes of the longest case take two, 4096 and then 910.
  EXPECT_EQ(reads, c.content.size() / 4096 + 1);
}

const std::string k81(81, 'x');
const std::string k80(80, 'x');
const std::string kLongThenNext = std::string(5000, 'y') + "\r\nnext";

// Ctrl-Z ends the text even inside a line, so "tw" is kept and "three" is never seen. The literal
// before "after" is split because a and f would otherwise be read as more hex digits. In the
// 5000-character line the end lies beyond the first 4096 bytes, so the cut tail must be skipped
// across a load.
INSTANTIATE_TEST_SUITE_P(
    Lines, TextFileRules,
    ::testing::Values(
        TextCase{"Empty", "", {}}, TextCase{"CtrlZFirst", "\x1a" "after", {}},
        TextCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
        TextCase{"CrAlone", "one\rtwo", {"one", "two"}},
        TextCase{"LfAlone", "one\ntwo\n", {"one", "two"}},
        TextCase{"LastLineWithoutEnd", "one\r\ntwo", {"one", "two"}},
        TextCase{"EmptyLines", "\r\n\r\nx", {"", "", "x"}},
        TextCase{"CtrlZInside", "one\r\ntw\x1ao\r\nthree", {"one", "tw"}},
        TextCase{"CrThenCrLf", "a\r\r\nb", {"a", "", "b"}},
        TextCase{"ExactlyEighty", k80 + "\r\n", {k80}},
        TextCase{"LongerLineCut", k81 + "\r\nnext", {k80, "next"}},
        TextCase{"LineAcrossBufferLoads", kLongThenNext, {std::string(80, 'y'), "next"}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(TextFile, MissingFileGivesTheHostsCode) {
  FakeHostScope fakes;
  TextFile text;
  AssignText(text, "ACCTINFO.MES");
  EXPECT_EQ(OpenTextForReading(text), 2);
  EXPECT_FALSE(text.isOpen);
}

}  // namespace
}  // namespace acctinfo
