// The rows of the status screen for a caller already found: the text of every row, the
// colour of every piece, and the points at which each mode takes a key to abort, with
// the keyboard scripted through the fake terminal.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/level_message.h"
#include "app/status_screen.h"
#include "bbsfiles/bbs_files.h"
#include "platform/fake/fake_host.h"
#include "platform/fake/fake_terminal.h"
#include "sample_caller.h"
#include "screen_capture.h"

namespace acctinfo {
namespace {

void SetMessage(const std::vector<std::string>& lines) {
  MessageLineCount = static_cast<int>(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) MessageLines[i] = lines[i];
}

class StatusRowsTest : public ::testing::Test {
 protected:
  std::optional<FakeHostScope> fakes;

  void SetUp() override { Fresh(); }
  void TearDown() override {
    BbsConfig = ConfigRecord{};
    LocalConfig = ConfigRecord{};
  }
  // A new fake host and the sample caller, on a terminal that shows colours.
  void Fresh() {
    fakes.reset();
    fakes.emplace();
    LocalConfig = SampleConfig();
    BbsConfig = SampleConfig();
    CallerRecord = SampleUser();
    SetMessage(SampleMessage());
    ConsoleUseBiosOutput(ConsoleRendering::Ansi);
  }
};

// ---- The text -------------------------------------------------------------------------

struct TextCase {
  const char* what;
  void (*change)();
  std::vector<std::string> (*rows)();
};

class StatusTextTest : public StatusRowsTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(StatusTextTest, RowsReadAsTheCallerSeesThem) {
  for (bool colour : {false, true}) {
    Fresh();
    GetParam().change();
    ASSERT_EQ(RunUntilExit([&] { WriteStatusRows(colour); }), -1);
    EXPECT_EQ(CaptureScreen().text, JoinRows(GetParam().rows())) << (colour ? "colour" : "plain");
  }
}

std::vector<std::string> RowsWith(std::initializer_list<std::pair<size_t, std::string>> changes) {
  std::vector<std::string> rows = SampleScreenRows();
  for (const auto& [row, text] : changes) rows[row - 1] = text;
  return rows;
}

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

INSTANTIATE_TEST_SUITE_P(
    Callers, StatusTextTest,
    ::testing::Values(
        TextCase{"sample", [] {}, [] { return SampleScreenRows(); }},
        TextCase{"empty_bbs_name", [] { LocalConfig.bbsName = ""; },
                 [] {
                   return RowsWith({{4, " BBS - Node 3  User Status:"}, {5, std::string(27, '-')}});
                 }},
        TextCase{"two_digit_node", [] { LocalConfig.nodeNumber = 10; },
                 [] {
                   return RowsWith({{4, "Night Owl BBS - Node 10  User Status:"},
                                    {5, std::string(37, '-')}});
                 }},
        TextCase{"negative_node", [] { LocalConfig.nodeNumber = -2; },
                 [] {
                   return RowsWith({{4, "Night Owl BBS - Node -2  User Status:"},
                                    {5, std::string(36, '-')}});
                 }},
        TextCase{"no_attributes",
                 [] { CallerRecord.securityAttribs = {0x01, 0, 0, 0xFE}; },
                 [] {
                   return RowsWith({{9, "Access Level Name:  Undefined Level"},
                                    {11, "Security Attribs:   "}});
                 }},
        TextCase{"all_attributes",
                 [] { CallerRecord.securityAttribs = {0xFF, 0xFF, 0xFF, 0xFF}; },
                 [] {
                   return RowsWith({{9, "Access Level Name:  Undefined Level"},
                                    {11, "Security Attribs:   ABCDEFGHIJKLMNOPQRSTUVWX"}});
                 }},
        TextCase{"negative_numbers",
                 [] {
                   CallerRecord.mainLevel = -5;
                   CallerRecord.fileLevel = -32768;
                   CallerRecord.dailyLimit = -1;
                   CallerRecord.sessionLimit = 32767;
                 },
                 [] {
                   return RowsWith({{9, "Access Level Name:  Undefined Level"},
                                    {10, "Main/File Access:   -5/-32768"},
                                    {12, "Daily Time Limit:   -1 minutes"},
                                    {13, "Session Time Limit: 32767 minutes"}});
                 }},
        TextCase{"sysop", [] { CallerRecord.mainLevel = CallerRecord.fileLevel = 255; },
                 [] {
                   return RowsWith({{9, "Access Level Name:  SysOp Account"},
                                    {10, "Main/File Access:   255/255"}});
                 }},
        TextCase{"no_expiry", [] { CallerRecord.expiryMonth = 0; },
                 [] {
                   return RowsWith({{15, "Your Account EXPIRES on: No Expiration Date Set."}});
                 }},
        TextCase{"month_beyond_the_table",
                 [] {
                   CallerRecord.expiryMonth = 13;
                   CallerRecord.expiryYear = 100;
                 },
                 [] { return RowsWith({{15, "Your Account EXPIRES on: 13/5/2000."}}); }},
        TextCase{"no_message", [] { SetMessage({}); },
                 [] {
                   std::vector<std::string> rows = SampleScreenRows();
                   rows.erase(rows.begin() + 16, rows.begin() + 18);
                   return rows;
                 }},
        TextCase{"eight_message_lines",
                 [] { SetMessage({"1", "2", "3", "4", "5", "6", "7", std::string(80, '8')}); },
                 [] {
                   std::vector<std::string> rows = SampleScreenRows();
                   rows.erase(rows.begin() + 16, rows.begin() + 18);
                   rows.insert(rows.begin() + 16, {"1", "2", "3", "4", "5", "6", "7",
                                                   std::string(80, '8')});
                   return rows;
                 }}));

// ---- The colours ----------------------------------------------------------------------

std::vector<ScreenRow> SampleColourRows() {
  return {
      {{15, std::string(33, ' ') + "ACCTINFO v.1.6 "}},
      {{15, std::string(30, ' ') + "Account Status Report"}},
      {},
      {{13, "Night Owl BBS - Node 3  User Status:"}},
      {{14, std::string(36, '-')}},
      {{4, "(Press SPACEBAR or ^C to Abort)"}},
      {},
      {{9, "User Name:          "}, {15, "Jane Caller"}},
      {{9, "Access Level Name:  "}, {15, "Regular Member"}},
      {{9, "Main/File Access:   "}, {15, "20"}, {7, "/"}, {15, "30"}},
      {{9, "Security Attribs:   "}, {15, "ACW"}},
      {{9, "Daily Time Limit:   "}, {15, "60 minutes"}},
      {{9, "Session Time Limit: "}, {15, "45 minutes"}},
      {},
      {{15, "Your Account "}, {12, "EXPIRES"}, {15, " on: "}, {10, "March 5, 1993"}, {15, "."}},
      {},
      {{11, "Welcome back, regular member!"}},
      {{11, "Ask the sysop about an upgrade."}},
      {},
      {{15, "Press ["}, {7, "RETURN"}, {15, "]:"}},
  };
}

TEST_F(StatusRowsTest, ColourModeWritesEachPieceInItsColour) {
  ASSERT_EQ(RunUntilExit([] { WriteStatusRows(true); }), -1);
  const std::vector<ScreenRow> expected = SampleColourRows();
  const std::vector<ScreenRow> rows = CaptureScreen().rows;
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
}

TEST_F(StatusRowsTest, PlainModeIsWhiteThroughout) {
  // The console starts in light grey: only the mode's one colour change makes it white.
  ASSERT_EQ(RunUntilExit([] { WriteStatusRows(false); }), -1);
  const CapturedScreen screen = CaptureScreen();
  ASSERT_EQ(screen.text, JoinRows(SampleScreenRows()));
  for (const ScreenRow& row : screen.rows) {
    for (const ColourRun& run : row) EXPECT_EQ(run.colour, 15) << run.text;
  }
}

// ---- The abort polls ------------------------------------------------------------------

// Where the poll stands in the sample screen: the '|' of an anchor that occurs once.
size_t CutAt(const std::string& screen, const std::string& anchor) {
  const size_t bar = anchor.find('|');
  const std::string text = anchor.substr(0, bar) + anchor.substr(bar + 1);
  const size_t at = screen.find(text);
  EXPECT_NE(at, std::string::npos) << anchor;
  EXPECT_EQ(screen.find(text, at + 1), std::string::npos) << "not unique: " << anchor;
  return at + bar;
}

struct PollCase {
  const char* mode;
  bool colour;
  std::vector<std::string> polls;  // the anchors, in order
};
void PrintTo(const PollCase& c, std::ostream* os) { *os << c.mode; }

const std::vector<std::string> kFirstPolls = {
    "|" + std::string(33, ' ') + "ACCTINFO", "v.1.6 \r\n|", "Report\r\n|", "Report\r\n\r\n|",
    "Node 3|  User", "-\r\n|(Press"};

std::vector<std::string> Polls(std::vector<std::string> rest) {
  std::vector<std::string> all = kFirstPolls;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

const PollCase kColourPolls{
    "colour", true,
    Polls({"User Name:          |Jane", "Caller\r\n|Access", "Member\r\n|Main", "Main/|File",
           "20/|30", "ACW\r\n|Daily", "minutes\r\n|Session", "EXPIRES| on:", "1993|.",
           "upgrade.\r\n|\r\nPress"})};

const PollCase kPlainPolls{
    "plain", false,
    Polls({"Abort)\r\n\r\n|User", "User Name:          |Jane", "Caller\r\n|Access",
           "Member\r\n|Main", "Main/|File", "20|/30", "30\r\n|Security", "ACW|\r\n",
           "Daily Time Limit:   |60", "Session Time Limit: |45", " on: |March", "1993|.",
           "upgrade.\r\n|\r\nPress"})};

class AbortPollTest : public StatusRowsTest, public ::testing::WithParamInterface<PollCase> {
 protected:
  // The screen as it stood when poll `poll` (from 1) took the abort key.
  std::string TextBeforePoll(size_t poll) {
    const std::string screen = JoinRows(SampleScreenRows());
    return screen.substr(0, CutAt(screen, GetParam().polls[poll - 1]));
  }
  int Run() {
    return RunUntilExit([] { WriteStatusRows(GetParam().colour); });
  }
};

TEST_P(AbortPollTest, EachPollTakesOneKey) {
  ASSERT_EQ(Run(), -1);
  EXPECT_EQ(FakeTerminalLog("read 0 ").size(), GetParam().polls.size());
}

TEST_P(AbortPollTest, AbortAtEveryPollShowsWhatCameBefore) {
  const size_t count = GetParam().polls.size();
  for (size_t poll = 1; poll <= count; ++poll) {
    Fresh();
    // Keys that do not abort are swallowed, one for each poll before.
    FakeType(std::string(poll - 1, 'x') + (poll % 2 ? " " : "\x03"));
    ASSERT_EQ(Run(), 1) << "poll " << poll;
    const CapturedScreen screen = CaptureScreen();
    EXPECT_EQ(screen.text, TextBeforePoll(poll) + "ABORTED!") << "poll " << poll;
    EXPECT_EQ(screen.rows.back().back(), (ColourRun{4, "ABORTED!"})) << "poll " << poll;
  }
}

TEST_P(AbortPollTest, OtherKeysAreDroppedOnePerPoll) {
  FakeType(std::string(GetParam().polls.size() + 1, 'x'));
  ASSERT_EQ(Run(), -1);
  EXPECT_EQ(CaptureScreen().text, JoinRows(SampleScreenRows()));
  ASSERT_EQ(TheFakeTerminal().input.size(), 1u) << "the last key is left for the prompt";
}

struct ExtendedCase {
  std::string bytes;
  size_t abortPoll;
};

TEST_P(AbortPollTest, ExtendedKeysGiveTwoCodesToTwoPolls) {
  // NUL is Ctrl-2, whose scan code is 3; ESC [ A is the up arrow, 0 and 72.
  for (const ExtendedCase& c : {ExtendedCase{std::string(1, '\0'), 2},
                                ExtendedCase{"\x1b[A ", 3}, ExtendedCase{"\x1b[Ax\x03", 4}}) {
    Fresh();
    FakeType(c.bytes);
    ASSERT_EQ(Run(), 1) << c.abortPoll;
    EXPECT_EQ(CaptureScreen().text, TextBeforePoll(c.abortPoll) + "ABORTED!") << c.abortPoll;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, AbortPollTest, ::testing::Values(kColourPolls, kPlainPolls),
                         [](const ::testing::TestParamInfo<PollCase>& info) {
                           return std::string(info.param.mode);
                         });

}  // namespace
}  // namespace acctinfo
