// The file error report line in its four kinds, and the file name it carries.
#include "sharedio/file_errors.h"

#include "tests/fake_disk_by_dos_name.h"
#include "tests/sharedio/sharedio_support.h"

namespace acctinfo {
namespace {

// Checks the line that ReportFileError writes and the name that FileNameOf takes from a file. Each
// case runs the report inside RunUntilExit, which tells a report that returns (lock, unlock) from
// one that ends the program with 2 (read, write). The name comes from the file variable, so a file
// that was only assigned can be reported too.
struct ReportCase {
  FileErrorKind kind;
  DosCode code;
  const char* line;
  int exitCode;  // -1: the report returns
};

struct FileErrorReportTest : SharedIoTest, ::testing::WithParamInterface<ReportCase> {};

TEST_P(FileErrorReportTest, WritesOneLineAndStopsOnlyForTransfers) {
  const ReportCase& c = GetParam();
  RecordFile file;
  AssignFile(file, "C:\\BBS\\DATA\\USER.SL2");
  int exitCode = RunUntilExit([&] { ReportFileError(file, c.kind, c.code); });
  EXPECT_EQ(exitCode, c.exitCode);
  EXPECT_EQ(Output(), std::string(c.line) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileErrorReportTest,
    ::testing::Values(
        ReportCase{FileErrorKind::Lock, 33, "LOCK Error 33 on file C:\\BBS\\DATA\\USER.SL2", -1},
        ReportCase{FileErrorKind::Unlock, 1, "UNLOCK Error 1 on file C:\\BBS\\DATA\\USER.SL2", -1},
        ReportCase{FileErrorKind::Read, 100, "READ Error 100 on file C:\\BBS\\DATA\\USER.SL2", 2},
        ReportCase{FileErrorKind::Write, 5, "WRITE Error 5 on file C:\\BBS\\DATA\\USER.SL2", 2}));

TEST_F(SharedIoTest, ReportNamesTheFileAsTheProgramFormedItEvenWhenOpen) {
  // Stored in lower case and opened in upper case, so the expected line shows which spelling is
  // reported.
  AddFakeFile("c:\\bbs\\nodes.sl2", {1, 2, 3});
  RecordFile file = OpenFake("C:\\BBS\\NODES.SL2");
  ReportFileError(file, FileErrorKind::Lock, 0);
  EXPECT_EQ(Output(), "LOCK Error 0 on file C:\\BBS\\NODES.SL2\r\n");
}

TEST(FileNameOf, StopsAtTheFirstNulAndAfter255Characters) {
  RecordFile file;
  // The explicit length 20 keeps the NUL and "JUNK" in the string; the name before them is 15
  // characters.
  file.name = std::string("C:\\BBS\\USER.SL2\0JUNK", 20);
  EXPECT_EQ(FileNameOf(file), "C:\\BBS\\USER.SL2");

  file.name = std::string(300, 'A');
  EXPECT_EQ(FileNameOf(file), std::string(255, 'A'));

  file.name.clear();
  EXPECT_EQ(FileNameOf(file), "");
}

}  // namespace
}  // namespace acctinfo
