// The level message file on the in-memory disk: which of the two files is chosen, how
// its text is cut into the eight lines, and the stops when it cannot be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/level_message.h"
#include "app/status_screen.h"
#include "platform/fake/fake_terminal.h"
#include "platform/runtime.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/support/fake_host.h"

namespace acctinfo {
namespace {

// Puts made-up files on a fake disk, runs the level message loader until it returns or ends the
// program, then compares what it left behind with what the case names. Put and Parameters set the
// scene and have to come before RunUntilExit; Lines and LastOpened read the outcome afterwards,
// from the global StatusReport and from the disk's call log. Three parameterised suites share one
// fixture for the choice of file, the cutting of the text and the stops, and single tests cover
// what does not fit a table.
struct DiskFile {
  std::string name;
  std::string content;
  uint8_t attributes = kAttrArchive;
};

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class LevelMessageTest : public ::testing::Test {
 protected:
  FakeHostScope fakes;

  // The archive bit sets no flag here, and hiding is not an attribute either: it comes from a name
  // that begins with a dot.
  void Put(const std::vector<DiskFile>& files) {
    for (const DiskFile& file : files) {
      FakeDiskFile& added = AddFakeFile(file.name, Bytes(file.content));
      added.readOnly = (file.attributes & kAttrReadOnly) != 0;
      added.folder = (file.attributes & kAttrDirectory) != 0;
    }
  }
  void Parameters(std::vector<std::string> parameters) {
    TheFakeProcess().parameters = std::move(parameters);
  }
  // Copies only the counted entries, so text beyond MessageLineCount does not show and a count of
  // 0 gives an empty vector.
  static std::vector<std::string> Lines() {
    const StatusReportState& report = StatusReport;
    return {report.MessageLines.begin(), report.MessageLines.begin() + report.MessageLineCount};
  }
  // Keeps the path after the five characters "open " of the last such log entry; the result is
  // empty when nothing was opened.
  static std::string LastOpened() {
    std::string opened;
    for (const std::string& entry : TheFakeDisk().log) {
      if (entry.rfind("open ", 0) == 0) opened = entry.substr(5);
    }
    return opened;
  }
};

// ---- Choosing the file ----------------------------------------------------------------

struct ChoiceCase {
  const char* what;
  std::vector<std::string> parameters;
  int16_t mainLevel;
  std::vector<DiskFile> files;
  // Serves twice: as the path expected in the log and, after "from ", as the text expected in the
  // file. Each file in the cases therefore has to contain its own name.
  const char* opened;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class MessageChoiceTest : public LevelMessageTest,
                          public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(MessageChoiceTest, OpensTheLevelFileOrTheGeneralOne) {
  const ChoiceCase& c = GetParam();
  Parameters(c.parameters);
  Put(c.files);
  // -1 means that the load returned by itself; a stop would give the program's exit code instead.
  ASSERT_EQ(RunUntilExit([&] { LoadLevelMessageFor(c.mainLevel); }), -1);
  EXPECT_EQ(LastOpened(), FakePath(c.opened));
  EXPECT_EQ(CountFakeLog("open "), 1) << "only the chosen file is opened";
  EXPECT_EQ(Lines(), std::vector<std::string>{std::string("from ") + c.opened});
  // The message path is the second parameter, kept exactly as given; with fewer than two
  // parameters it is empty.
  EXPECT_EQ(StatusReport.MessagePath, c.parameters.size() > 1 ? c.parameters[1] : "");
  EXPECT_TRUE(TheFakeDisk().openFiles.empty()) << "the file is closed again";
}

constexpr uint8_t kReadOnly = kAttrArchive | kAttrReadOnly;

INSTANTIATE_TEST_SUITE_P(
    Files, MessageChoiceTest,
    ::testing::Values(
        ChoiceCase{"level file", {"C"}, 20,
                   {{"ACCTINFO.20", "from ACCTINFO.20"}, {"ACCTINFO.MES", "from ACCTINFO.MES"}},
                   "ACCTINFO.20"},
        ChoiceCase{"read-only level file", {"C"}, 20,
                   {{"ACCTINFO.20", "from ACCTINFO.20", kReadOnly},
                    {"ACCTINFO.MES", "from ACCTINFO.MES"}},
                   "ACCTINFO.20"},
        ChoiceCase{"no attributes at all", {"C"}, 20,
                   {{"ACCTINFO.20", "from ACCTINFO.20", 0}, {"ACCTINFO.MES", "from ACCTINFO.MES"}},
                   "ACCTINFO.20"},
        // A message path that ends in a dot makes both names begin with one: hidden.
        ChoiceCase{"hidden level file", {"C", "."}, 20,
                   {{".ACCTINFO.20", "from .ACCTINFO.20"}, {".ACCTINFO.MES", "from .ACCTINFO.MES"}},
                   ".ACCTINFO.MES"},
        ChoiceCase{"directory of the level's name", {"C"}, 20,
                   {{"ACCTINFO.20", "", kAttrDirectory}, {"ACCTINFO.MES", "from ACCTINFO.MES"}},
                   "ACCTINFO.MES"},
        ChoiceCase{"other level's file only", {""}, 21,
                   {{"ACCTINFO.20", "from ACCTINFO.20"}, {"ACCTINFO.MES", "from ACCTINFO.MES"}},
                   "ACCTINFO.MES"},
        ChoiceCase{"no parameters at all", {}, 20,
                   {{"ACCTINFO.20", "from ACCTINFO.20"}}, "ACCTINFO.20"},
        ChoiceCase{"message path", {"C", "C:\\DOORS\\MSG\\"}, 20,
                   {{"ACCTINFO.20", "from ACCTINFO.20"},
                    {"C:\\DOORS\\MSG\\ACCTINFO.20", "from C:\\DOORS\\MSG\\ACCTINFO.20"}},
                   "C:\\DOORS\\MSG\\ACCTINFO.20"},
        ChoiceCase{"path without its backslash", {"C", "C:\\BBS"}, 20,
                   {{"C:\\BBS\\ACCTINFO.MES", "from C:\\BBS\\ACCTINFO.MES"},
                    {"C:\\BBSACCTINFO.MES", "from C:\\BBSACCTINFO.MES"}},
                   "C:\\BBSACCTINFO.MES"},
        ChoiceCase{"level 0", {"C"}, 0, {{"ACCTINFO.0", "from ACCTINFO.0"}}, "ACCTINFO.0"},
        ChoiceCase{"negative level", {"C"}, -5, {{"ACCTINFO.-5", "from ACCTINFO.-5"}},
                   "ACCTINFO.-5"},
        ChoiceCase{"lowest level", {"C"}, -32768,
                   {{"ACCTINFO.-32768", "from ACCTINFO.-32768"}}, "ACCTINFO.-32768"},
        ChoiceCase{"highest level", {"C"}, 32767, {{"ACCTINFO.32767", "from ACCTINFO.32767"}},
                   "ACCTINFO.32767"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores, so "level 0" becomes level_0.
      // Two descriptions that differ only in punctuation would give the same name, which the
      // framework rejects.
      for (const char* p = info.param.what; *p; ++p) name.push_back(std::isalnum(*p) ? *p : '_');
      return name;
    });

TEST_F(LevelMessageTest, LoadLevelMessageUsesTheCallersMainLevel) {
  Parameters({"C"});
  Put({{"ACCTINFO.7", "seven"}, {"ACCTINFO.MES", "general"}});
  // StatusReport is global, so the whole record is replaced before the one field that matters is
  // set.
  StatusReport.CallerRecord = UserRecord{};
  StatusReport.CallerRecord.profile.mainLevel = 7;
  ASSERT_EQ(RunUntilExit([] { LoadLevelMessage(); }), -1);
  EXPECT_EQ(Lines(), std::vector<std::string>{"seven"});
}

// ---- Cutting the text into lines ------------------------------------------------------

struct TextCase {
  const char* what;
  std::string content;
  std::vector<std::string> lines;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class MessageTextTest : public LevelMessageTest,
                        public ::testing::WithParamInterface<TextCase> {};

// Level 10 has no file of its own on this disk, so the load falls back to the general file that
// holds the case's text.
TEST_P(MessageTextTest, KeepsTheFirstEightLinesOfEightyCharacters) {
  Put({{"ACCTINFO.MES", GetParam().content}});
  ASSERT_EQ(RunUntilExit([] { LoadLevelMessageFor(10); }), -1);
  EXPECT_EQ(Lines(), GetParam().lines);
}

// The longest line that is kept whole; one more character, the "b" in the cases, is cut off.
const std::string k80(80, 'a');

// Ctrl-Z ends the text wherever it stands: the "Two" before it is kept, but at the start of a line
// it adds no empty one. CR LF counts as one line end, so "one\rtwo\r\n\nthree" has an empty third
// line. The end of the last line starts no further line. What exceeds 80 characters is dropped,
// not wrapped: after 300 times "c" the next line is "next".
INSTANTIATE_TEST_SUITE_P(
    Texts, MessageTextTest,
    ::testing::Values(
        TextCase{"empty file", "", {}},
        TextCase{"ctrl_z_first", "\x1aHello\r\n", {}},
        TextCase{"ctrl_z_inside", "One\r\nTwo\x1aThree\r\nFour\r\n", {"One", "Two"}},
        TextCase{"ctrl_z_at_line_start", "One\r\n\x1aTwo\r\n", {"One"}},
        TextCase{"last_line_without_end", "One\r\nTwo", {"One", "Two"}},
        TextCase{"empty_lines_kept", "\r\nMiddle\r\n\r\n", {"", "Middle", ""}},
        TextCase{"lone_lf_ends_a_line", "one\ntwo\n\nthree", {"one", "two", "", "three"}},
        TextCase{"lone_cr_ends_a_line", "one\rtwo\r\n\nthree", {"one", "two", "", "three"}},
        TextCase{"eighty_and_longer",
                 k80 + "\r\n" + k80 + "b\r\n" + std::string(300, 'c') + "\r\nnext",
                 {k80, k80, std::string(80, 'c'), "next"}},
        TextCase{"dos_characters_as_they_are", "\xC9\xCD\xBB \x01\x7F\r\n",
                 {"\xC9\xCD\xBB \x01\x7F"}},
        TextCase{"more_than_eight",
                 "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n",
                 {"1", "2", "3", "4", "5", "6", "7", "8"}}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name.push_back(std::isalnum(*p) ? *p : '_');
      return name;
    });

// The eight lines take 64 bytes, so the first read already holds them. A loader that went on to
// look for the end of the ninth line would need more reads to get through its 200000 bytes.
TEST_F(LevelMessageTest, StopsReadingAfterTheEighthLine) {
  std::string content;
  for (int i = 1; i <= 8; ++i) content += "line " + std::to_string(i) + "\r\n";
  content += std::string(200000, 'x');  // a huge ninth line, never needed
  Put({{"ACCTINFO.MES", content}});
  ASSERT_EQ(RunUntilExit([] { LoadLevelMessageFor(10); }), -1);
  EXPECT_EQ(StatusReport.MessageLineCount, 8);
  EXPECT_EQ(StatusReport.MessageLines[7], "line 8");
  EXPECT_EQ(CountFakeLog("read "), 1) << "one buffer load, not the whole file";
}

TEST_F(LevelMessageTest, EarlierLinesDoNotLingerAfterAShorterFile) {
  Put({{"ACCTINFO.MES", "a\r\nb\r\nc\r\n"}, {"ACCTINFO.1", "only"}});
  ASSERT_EQ(RunUntilExit([] { LoadLevelMessageFor(10); }), -1);
  // Without three lines from the first load, the second would prove nothing about leftovers.
  ASSERT_EQ(StatusReport.MessageLineCount, 3);
  ASSERT_EQ(RunUntilExit([] { LoadLevelMessageFor(1); }), -1);
  EXPECT_EQ(Lines(), std::vector<std::string>{"only"});
}

// ---- Files that cannot be read ---------------------------------------------------------

struct StopCase {
  const char* what;
  std::vector<std::string> parameters;
  std::vector<DiskFile> files;
  int openError;  // an errno met by every open of the general file, when it is on the disk
  // The DOS error code, expected in three places: as the exit code, in the error line on the
  // terminal and in the system log.
  int exitCode;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class MessageStopTest : public LevelMessageTest,
                        public ::testing::WithParamInterface<StopCase> {};

TEST_P(MessageStopTest, EndsWithTheRuntimeErrorLine) {
  const StopCase& c = GetParam();
  Parameters(c.parameters);
  Put(c.files);
  if (c.openError != 0) {
    // Marks every file on the disk; in the cases that use an error the general file is the only
    // one there.
    for (auto& [name, file] : TheFakeDisk().files) file.openError = c.openError;
  }
  ASSERT_EQ(RunUntilExit([] { LoadLevelMessageFor(20); }), c.exitCode);
  char expected[32];
  // The code is padded to three digits, so 2 gives "Runtime error 002 at ", which the output must
  // begin with.
  std::snprintf(expected, sizeof expected, "Runtime error %03d at ", c.exitCode);
  const std::string& out = TheFakeTerminal().output;
  EXPECT_EQ(out.rfind(expected, 0), 0u) << out;
  EXPECT_NE(out.find("ACCTINFO.MES"), std::string::npos) << "names the file: " << out;
  EXPECT_EQ(StatusReport.MessageLineCount, 0);
  const std::vector<std::string>& trace = TheFakeProcess().systemLog;
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_NE(trace[0].find("ACCTINFO.MES: "), std::string::npos) << trace[0];
  EXPECT_NE(trace[0].find("(DOS code " + std::to_string(c.exitCode) + ")"), std::string::npos)
      << trace[0];
}

// With only a hidden level file the loader turns to the general one, which is missing, and ends
// with 2 just as on an empty disk. The missing directory still needs its file in the list, because
// the error ENOTDIR is attached to a file; it has to come out as 3, and EACCES as 5.
INSTANTIATE_TEST_SUITE_P(
    Stops, MessageStopTest,
    ::testing::Values(
        StopCase{"neither file", {"C"}, {}, 0, 2},
        StopCase{"only a hidden level file", {"C", "."}, {{".ACCTINFO.20", "x"}}, 0, 2},
        StopCase{"missing directory", {"C", "C:\\NOWHERE\\"},
                 {{"C:\\NOWHERE\\ACCTINFO.MES", ""}}, ENOTDIR, 3},
        StopCase{"access denied", {"C"}, {{"ACCTINFO.MES", "x"}}, EACCES, 5}),
    [](const ::testing::TestParamInfo<StopCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name.push_back(std::isalnum(*p) ? *p : '_');
      return name;
    });

// Here the open succeeds and the first read fails, so the stop comes from a later step than in the
// cases above, yet gives the same kind of line.
TEST_F(LevelMessageTest, FailedReadEndsWithItsCode) {
  Put({{"ACCTINFO.MES", "text\r\n"}});
  TheFakeDisk().faults.push_back({FakeCall::Read, "", 1, EBADF});
  EXPECT_EQ(RunUntilExit([] { LoadLevelMessageFor(20); }), 6);
  EXPECT_EQ(TheFakeTerminal().output.rfind("Runtime error 006 at ", 0), 0u);
}

}  // namespace
}  // namespace acctinfo
