// The whole report on a sample BBS on the in-memory disk: the caller found through the
// node's own CONFIG.SL2 and its node record, the screen in each mode, the final key, an
// abort that closes every file, and the stops before anything is written.
#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/level_message.h"
#include "app/status_screen.h"
#include "bbsfiles/bbs_files.h"
#include "bbsfiles/user_file.h"
#include "multitask/waits.h"
#include "platform/fake/fake_terminal.h"
#include "sample_caller.h"
#include "sharedio/shared_access.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/support/fake_host.h"
#include "tools/bbs_writer.h"

namespace acctinfo {
namespace {


std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

ConfigRecord BbsSampleConfig() {
  ConfigRecord config = SampleConfig();
  config.dataPath = "DATA\\";
  config.delayMethod = kNoClockMethod;  // waits return at once
  return config;
}

// The Night Owl's USER.SL2 with records of that size, and its NODES.SL2 with that user
// online on node 3.
std::vector<uint8_t> UserFileBytes(uint16_t recordSize) {
  BbsPlan bbs = NightOwlBbs();
  bbs.header.recordSize = recordSize;
  return UserFileOf(bbs);
}

std::vector<uint8_t> NodeFileBytes(int32_t callerRecord) {
  BbsPlan bbs = NightOwlBbs();
  SetCaller(bbs, 3, callerRecord);
  return NodeFileOf(bbs);
}

class AccountStatusTest : public ::testing::Test {
 protected:
  FakeHostScope host;

  void SetUp() override {
    StartSharedFileAccess();
    SharedAccess.dosVersionMajor = 6;
    SharedAccess.dosVersionMinor = 22;
    StartBbsFiles();
    StartUserFile();
    AddFakeFile("CONFIG.SL2", EncodeConfigRecord(BbsSampleConfig()));
    AddFakeFile("DATA\\NODES.SL2", NodeFileBytes(2));
    AddFakeFile("DATA\\USER.SL2", UserFileBytes(256));
    AddFakeFile("ACCTINFO.MES", Text(JoinRows(SampleMessage()) + "\r\n"));
    TheFakeProcess().parameters = {""};
    StatusReport.GraphicsMode = "";
    // Plain text, so that the bytes are the text; the tests of the modes send colours.
    ConsoleAsTheDoorLeavesIt(ConsoleRendering::PlainText);
  }
  void TearDown() override {
    CloseUserFile();
    CloseBbsFiles();
    SharedAccess.LockingEnabled = false;
    Multitasking.DelayMethod = 0;
    StatusReport.GraphicsMode.clear();
  }

  void OpenTheBbs() {
    ASSERT_TRUE(OpenBbsFiles(kConfigFile | kNodeFile));
    ASSERT_TRUE(OpenUserFile());
  }
  // The BBS's CONFIG.SL2 found through REVIV in C:\BBS, and the node's own put in the
  // current folder afterwards: two files, so that the node's is read on its own.
  void OpenTheBbsThroughReviv() {
    const std::vector<uint8_t> config = FindFakeFile("CONFIG.SL2")->bytes;
    TheFakeDisk().files.erase("CONFIG.SL2");
    AddFakeFile("C:\\BBS\\CONFIG.SL2", config);
    TheFakeProcess().environment["REVIV"] = "C:\\BBS";
    OpenTheBbs();
    AddFakeFile("CONFIG.SL2", config);
  }
  // The report to its end, and what it left buffered sent: the exit code, or -1 when it
  // returned.
  static int ShowReport() {
    return RunUntilExit([] {
      ShowAccountStatus();
      ConsoleFlush();
    });
  }
};

// The plain screen's rows and the final clear, a form feed in plain text.
std::string ScreenThenCleared(const std::vector<std::string>& rows) {
  return JoinRows(rows) + "\f";
}

TEST_F(AccountStatusTest, ShowsTheCallerOnThisNodeAndWaitsForAKey) {
  OpenTheBbs();
  FakeType("q", kLaterKeyMilliseconds);
  ASSERT_EQ(ShowReport(), -1);
  EXPECT_EQ(TheFakeTerminal().output, ScreenThenCleared(SampleScreenRows()));
  EXPECT_TRUE(TheFakeTerminal().input.empty()) << "the final key was read";
  EXPECT_FALSE(BbsFiles.userFile.isOpen) << "the report closes the user file";
  EXPECT_TRUE(BbsFiles.nodeOpen) << "the driver closes the BBS files";
}

struct ModeCase {
  const char* graphicsMode;
  bool colour;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << '"' << c.graphicsMode << '"'; }

class GraphicsModeTest : public AccountStatusTest,
                         public ::testing::WithParamInterface<ModeCase> {};

TEST_P(GraphicsModeTest, ColourOnlyForCapitalCAlone) {
  OpenTheBbs();
  // Colours are sent in both modes, so that the bytes show which mode wrote the screen:
  // the plain one sends none, as the terminal already shows white.
  ConsoleAsTheDoorLeavesIt(ConsoleRendering::Ansi);
  StatusReport.GraphicsMode = GetParam().graphicsMode;
  FakeType("q", kLaterKeyMilliseconds);
  ASSERT_EQ(ShowReport(), -1);
  const std::vector<std::string> colour = SampleColourStretches();
  const std::string screen =
      GetParam().colour ? Joined(colour, colour.size()) : JoinRows(SampleScreenRows());
  EXPECT_EQ(TheFakeTerminal().output, screen + "\x1b[2J\x1b[H");
  // Each mode has its own number of polls.
  EXPECT_EQ(FakeTerminalLog("read 0 ").size(), GetParam().colour ? 16u : 19u);
}

INSTANTIATE_TEST_SUITE_P(Modes, GraphicsModeTest,
                         ::testing::Values(ModeCase{"C", true}, ModeCase{"c", false},
                                           ModeCase{"", false}, ModeCase{"CC", false},
                                           ModeCase{" C", false}, ModeCase{"G", false}));

TEST_F(AccountStatusTest, AKeyLeftAfterTheLastPollEndsThePrompt) {
  OpenTheBbs();
  FakeType(std::string(19, 'x') + "q");
  ASSERT_EQ(ShowReport(), -1);
  EXPECT_EQ(TheFakeTerminal().output, ScreenThenCleared(SampleScreenRows()));
  EXPECT_TRUE(TheFakeTerminal().input.empty());
}

TEST_F(AccountStatusTest, AbortBeforeTheFirstRowClosesEveryFile) {
  OpenTheBbs();
  ConsoleAsTheDoorLeavesIt(ConsoleRendering::Ansi);
  FakeType(" ");
  ASSERT_EQ(ShowReport(), 1);
  // Red (normal, so the bright white goes first), then the terminal's own attributes.
  EXPECT_EQ(TheFakeTerminal().output, "\x1b[0m\x1b[31;40mABORTED!\x1b[0m");
  EXPECT_FALSE(BbsFiles.userFile.isOpen);
  EXPECT_FALSE(BbsFiles.configOpen);
  EXPECT_FALSE(BbsFiles.nodeOpen);
  EXPECT_TRUE(TheFakeDisk().openFiles.empty()) << "no handle left open";
}

// Where the node's folder is the BBS's, its CONFIG.SL2 is the very file that OpenBbsFiles
// read: the record read there names the node, and the file is not opened again.
TEST_F(AccountStatusTest, TheBbsFoldersConfigurationIsReadOnce) {
  OpenTheBbs();
  TheFakeDisk().log.clear();
  FakeType("q", kLaterKeyMilliseconds);
  ASSERT_EQ(ShowReport(), -1);
  EXPECT_EQ(TheFakeTerminal().output, ScreenThenCleared(SampleScreenRows()));
  EXPECT_EQ(CountFakeLog("same "), 1);
  EXPECT_EQ(CountFakeLog("open " + FakePath("CONFIG.SL2")), 0);
}

// With one configuration for both, the caller's node record is the one the open read:
// a node file emptied since (every record naming user 0, which the user file refuses)
// still shows the caller who was online then.
TEST_F(AccountStatusTest, TheNodeRecordReadAtTheOpenNamesTheCaller) {
  OpenTheBbs();
  FakeDiskFile* nodes = FindFakeFile("DATA\\NODES.SL2");
  ASSERT_NE(nodes, nullptr);
  std::fill(nodes->bytes.begin(), nodes->bytes.end(), uint8_t{0});
  FakeType("q", kLaterKeyMilliseconds);
  ASSERT_EQ(ShowReport(), -1);
  EXPECT_EQ(TheFakeTerminal().output, ScreenThenCleared(SampleScreenRows()));
}

// The node's own CONFIG.SL2 names the BBS and the node; the level table is the one
// loaded when the BBS files were opened.
TEST_F(AccountStatusTest, NodeCopyOfTheConfigurationNamesTheNode) {
  OpenTheBbsThroughReviv();
  ConfigRecord local = BbsSampleConfig();
  local.bbsName = "Owl Annex";
  local.nodeNumber = 4;
  local.levelTable = {};
  FindFakeFile("CONFIG.SL2")->bytes = EncodeConfigRecord(local);
  BbsPlan bbs = NightOwlBbs();
  bbs.callers = {0, 0, 0, 2};
  FindFakeFile("DATA\\NODES.SL2")->bytes = NodeFileOf(bbs);
  FakeType("q", kLaterKeyMilliseconds);
  ASSERT_EQ(ShowReport(), -1);
  std::vector<std::string> rows = SampleScreenRows();
  rows[3] = "Owl Annex BBS - Node 4  User Status:";
  rows[4] = std::string(36, '-');
  EXPECT_EQ(TheFakeTerminal().output, ScreenThenCleared(rows));
}

struct RecordSizeCase {
  uint16_t recordSize;
  const char* expiryRow;
};

class UserRecordSizeTest : public AccountStatusTest,
                           public ::testing::WithParamInterface<RecordSizeCase> {};

TEST_P(UserRecordSizeTest, FieldsTheRecordDoesNotReachReadAsZero) {
  FindFakeFile("DATA\\USER.SL2")->bytes = UserFileBytes(GetParam().recordSize);
  OpenTheBbs();
  FakeType("q", kLaterKeyMilliseconds);
  ASSERT_EQ(ShowReport(), -1);
  std::vector<std::string> rows = SampleScreenRows();
  rows[14] = GetParam().expiryRow;
  EXPECT_EQ(TheFakeTerminal().output, ScreenThenCleared(rows));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, UserRecordSizeTest,
    ::testing::Values(RecordSizeCase{218, "Your Account EXPIRES on: March 5, 1993."},
                      RecordSizeCase{400, "Your Account EXPIRES on: March 5, 1993."},
                      RecordSizeCase{217, "Your Account EXPIRES on: March 0, 1993."},
                      RecordSizeCase{216, "Your Account EXPIRES on: No Expiration Date Set."}));

// ---- Stops before the screen ----------------------------------------------------------

struct StopCase {
  const char* what;
  void (*change)();  // after the BBS files are open, the BBS's CONFIG.SL2 another file
  int exitCode;
  const char* output;  // how the one line begins
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class ReportStopTest : public AccountStatusTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ReportStopTest, StopsBeforeAnyRowIsWritten) {
  OpenTheBbsThroughReviv();
  GetParam().change();
  TheFakeTerminal().output.clear();
  ASSERT_EQ(ShowReport(), GetParam().exitCode);
  const std::string& text = TheFakeTerminal().output;
  EXPECT_EQ(text.rfind(GetParam().output, 0), 0u) << text;
  EXPECT_EQ(text.find("ACCTINFO v.1.6"), std::string::npos) << text;
  EXPECT_FALSE(BbsFiles.userFile.isOpen) << "the exit handler closes the user file";
  // One line for the sysop, with the stop's line and the code behind it.
  const std::vector<std::string>& trace = TheFakeProcess().systemLog;
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_NE(trace[0].find("\"" + std::string(GetParam().output)), std::string::npos) << trace[0];
  EXPECT_NE(trace[0].find("(DOS code "), std::string::npos) << trace[0];
}

void SetLocalNode(int16_t node) {
  ConfigRecord local = BbsSampleConfig();
  local.nodeNumber = node;
  FindFakeFile("CONFIG.SL2")->bytes = EncodeConfigRecord(local);
}

void SetCallerRecordNumber(int32_t n) { FindFakeFile("DATA\\NODES.SL2")->bytes = NodeFileBytes(n); }

INSTANTIATE_TEST_SUITE_P(
    Stops, ReportStopTest,
    ::testing::Values(
        StopCase{"no_config_here", [] { TheFakeDisk().files.erase("CONFIG.SL2"); }, 2,
                 "Runtime error 002 at "},
        StopCase{"config_short", [] { FindFakeFile("CONFIG.SL2")->bytes.pop_back(); }, 100,
                 "Runtime error 100 at "},
        StopCase{"config_read_only",
                 [] { FindFakeFile("CONFIG.SL2")->readOnly = true; }, 5,
                 "Runtime error 005 at "},
        StopCase{"node_past_the_node_file", [] { SetLocalNode(5); }, 2,
                 "READ Error 100 on file DATA\\NODES.SL2"},
        StopCase{"record_number_zero", [] { SetCallerRecordNumber(0); }, 2,
                 "READ Error 100 on file DATA\\USER.SL2"},
        StopCase{"record_number_negative", [] { SetCallerRecordNumber(-1); }, 2,
                 "READ Error 100 on file DATA\\USER.SL2"},
        StopCase{"record_past_the_user_file", [] { SetCallerRecordNumber(3); }, 2,
                 "READ Error 100 on file DATA\\USER.SL2"},
        StopCase{"no_message_file", [] { TheFakeDisk().files.erase("ACCTINFO.MES"); }, 2,
                 "Runtime error 002 at "}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace acctinfo
