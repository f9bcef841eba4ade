// The status screen as data: the table that the caller's records give (the text of every
// row, the colour of every piece), the bytes that each mode renders it to between its
// polls, and the door's walk through those bytes on the fake terminal, where each poll
// takes one key and Space or Ctrl-C aborts.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/level_message.h"
#include "app/level_naming.h"
#include "app/status_rows.h"
#include "app/status_screen.h"
#include "bbsfiles/bbs_files.h"
#include "platform/fake/fake_terminal.h"
#include "sample_caller.h"
#include "tests/support/fake_host.h"

namespace acctinfo {
namespace {

// What the table is built from.
struct Caller {
  // Each new Caller starts as the sample, so a case states only what differs from it.
  ConfigRecord local = SampleConfig();
  UserRecord user = SampleUser();
  std::vector<std::string> message = SampleMessage();
};

// The level name is looked up in the unchanged sample configuration, not in c.local. A case that
// alters the BBS name or the node therefore cannot alter the level name, while a changed user
// record can.
StatusTable TableFor(const Caller& c) {
  return BuildStatusTable(c.local, c.user, LevelNameFor(c.user, SampleConfig()), c.message);
}

// ---- The table ------------------------------------------------------------------------

std::vector<std::string> RowTexts(const StatusTable& table) {
  // Joins the pieces of each row, which loses their limits and colours; ColourRuns below keeps the
  // colours.
  std::vector<std::string> rows;
  for (const StatusRow& row : table) {
    std::string text;
    for (const StatusPiece& piece : row.pieces) text += piece.text;
    rows.push_back(text);
  }
  return rows;
}

struct TextCase {
  // Used unchanged as the test's name, so it may hold only letters, digits and underscores.
  const char* what;
  void (*change)(Caller&);
  // A function rather than a finished list, so the expected rows are built when the case runs.
  std::vector<std::string> (*rows)();
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class StatusTableTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(StatusTableTest, RowsReadAsTheCallerSeesThem) {
  Caller caller;
  GetParam().change(caller);
  const StatusTable table = TableFor(caller);
  EXPECT_EQ(RowTexts(table), GetParam().rows());
  // Rows are reported from 1, as RowsWith counts them.
  for (size_t i = 0; i + 1 < table.size(); ++i) EXPECT_TRUE(table[i].lineEnd) << "row " << i + 1;
  EXPECT_FALSE(table.back().lineEnd) << "the prompt ends no line";
}

// Takes the sample's rows and replaces some of them by number, counted from 1: row 4 is rows[3].
// The numbers have to lie between 1 and 20, the rows of the sample.
std::vector<std::string> RowsWith(std::initializer_list<std::pair<size_t, std::string>> changes) {
  std::vector<std::string> rows = SampleScreenRows();
  for (const auto& [row, text] : changes) rows[row - 1] = text;
  return rows;
}

// Each case changes the sample in one respect and lists the rows that must follow. Changed levels
// or attributes also turn row 9 into "Undefined Level" or "SysOp Account", because the level name
// is derived from the user record.
INSTANTIATE_TEST_SUITE_P(
    Callers, StatusTableTest,
    ::testing::Values(
        TextCase{"sample", [](Caller&) {}, [] { return SampleScreenRows(); }},
        TextCase{"empty_bbs_name", [](Caller& c) { c.local.bbsName = ""; },
                 [] {
                   // The " BBS" is added by the screen and stays when the name is empty. The
                   // dashes of row 5 follow the length of row 4, here 27 instead of 36.
                   return RowsWith({{4, " BBS - Node 3  User Status:"}, {5, std::string(27, '-')}});
                 }},
        TextCase{"two_digit_node", [](Caller& c) { c.local.nodeNumber = 10; },
                 [] {
                   return RowsWith({{4, "Night Owl BBS - Node 10  User Status:"},
                                    {5, std::string(37, '-')}});
                 }},
        TextCase{"negative_node", [](Caller& c) { c.local.nodeNumber = -2; },
                 [] {
                   // The minus sign does not lengthen the dashes: row 4 has 37 characters, but row
                   // 5 keeps the 36 of a node with one digit.
                   return RowsWith({{4, "Night Owl BBS - Node -2  User Status:"},
                                    {5, std::string(36, '-')}});
                 }},
        TextCase{"no_attributes",
                 [](Caller& c) { c.user.profile.securityAttribs = {0x01, 0, 0, 0xFE}; },
                 [] {
                   // The bits set here, one in the first byte and seven in the last, have no
                   // letter.
                   return RowsWith({{9, "Access Level Name:  Undefined Level"},
                                    {11, "Security Attribs:   "}});
                 }},
        TextCase{"all_attributes",
                 [](Caller& c) { c.user.profile.securityAttribs = {0xFF, 0xFF, 0xFF, 0xFF}; },
                 [] {
                   // Of the 32 bits the eight of the case before show nothing, which leaves 24 for
                   // the letters A to X.
                   return RowsWith({{9, "Access Level Name:  Undefined Level"},
                                    {11, "Security Attribs:   ABCDEFGHIJKLMNOPQRSTUVWX"}});
                 }},
        TextCase{"negative_numbers",
                 [](Caller& c) {
                   c.user.profile.mainLevel = -5;
                   c.user.profile.fileLevel = -32768;
                   c.user.profile.dailyLimit = -1;
                   c.user.profile.sessionLimit = 32767;
                 },
                 [] {
                   // Numbers are shown with their sign and without a range check, from -32768 to
                   // 32767.
                   return RowsWith({{9, "Access Level Name:  Undefined Level"},
                                    {10, "Main/File Access:   -5/-32768"},
                                    {12, "Daily Time Limit:   -1 minutes"},
                                    {13, "Session Time Limit: 32767 minutes"}});
                 }},
        TextCase{"sysop",
                 [](Caller& c) { c.user.profile.mainLevel = c.user.profile.fileLevel = 255; },
                 [] {
                   return RowsWith({{9, "Access Level Name:  SysOp Account"},
                                    {10, "Main/File Access:   255/255"}});
                 }},
        TextCase{"no_expiry", [](Caller& c) { c.user.expiryMonth = 0; },
                 [] {
                   // Month 0 stands for no date, whatever day and year the record holds.
                   return RowsWith({{15, "Your Account EXPIRES on: No Expiration Date Set."}});
                 }},
        TextCase{"month_beyond_the_table",
                 [](Caller& c) {
                   c.user.expiryMonth = 13;
                   // The year counts from 1900, so 100 shows as 2000. A month without a name is
                   // written as a number, with slashes between the parts.
                   c.user.expiryYear = 100;
                 },
                 [] { return RowsWith({{15, "Your Account EXPIRES on: 13/5/2000."}}); }},
        TextCase{"no_message", [](Caller& c) { c.message.clear(); },
                 [] {
                   std::vector<std::string> rows = SampleScreenRows();
                   // Drops rows 17 and 18, the two message lines. The empty rows around them stay,
                   // so two empty rows follow each other.
                   rows.erase(rows.begin() + 16, rows.begin() + 18);
                   return rows;
                 }},
        TextCase{"eight_message_lines",
                 [](Caller& c) {
                   c.message = {"1", "2", "3", "4", "5", "6", "7", std::string(80, '8')};
                 },
                 [] {
                   std::vector<std::string> rows = SampleScreenRows();
                   rows.erase(rows.begin() + 16, rows.begin() + 18);
                   // The new lines go in where the old ones stood, between the same two empty
                   // rows; the last is as long as a message line can be.
                   rows.insert(rows.begin() + 16, {"1", "2", "3", "4", "5", "6", "7",
                                                   std::string(80, '8')});
                   return rows;
                 }}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.what); });

struct ColourRun {
  int colour;
  std::string text;
  // Lets EXPECT_EQ compare whole rows of runs.
  bool operator==(const ColourRun&) const = default;
};
void PrintTo(const ColourRun& run, std::ostream* os) { *os << run.colour << ":\"" << run.text << '"'; }

// A row's pieces as the caller sees them: neighbours of one colour read as one run, and
// an empty piece shows nothing.
std::vector<std::vector<ColourRun>> ColourRuns(const StatusTable& table) {
  std::vector<std::vector<ColourRun>> rows;
  for (const StatusRow& row : table) {
    // Added before the pieces are looked at, so a row that shows nothing still has its place and
    // the row numbers stay in step.
    std::vector<ColourRun>& runs = rows.emplace_back();
    for (const StatusPiece& piece : row.pieces) {
      // Has to come before the colour is compared: an empty piece of another colour would
      // otherwise start an empty run and split its neighbours.
      if (piece.text.empty()) continue;
      if (runs.empty() || runs.back().colour != piece.colour) runs.push_back({piece.colour, ""});
      runs.back().text += piece.text;
    }
  }
  return rows;
}

TEST(StatusTableColours, EachPieceHasItsColourInColourMode) {
  // PC colour numbers, where 8 and above are the bright ones. Only the abort line, the slash and
  // the word RETURN use a normal colour.
  const std::vector<std::vector<ColourRun>> expected = {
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
  const std::vector<std::vector<ColourRun>> rows = ColourRuns(TableFor(Caller{}));
  // Stops here when the counts differ, because the loop below indexes both lists.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
}

// ---- The bytes ------------------------------------------------------------------------

// The encoder as the door leaves the console: the mode's rendering, white on black shown.
ConsoleEncoder DoorEncoder(ConsoleRendering rendering, bool utf8 = false) {
  ConsoleEncoder encoder;
  encoder.utf8 = utf8;
  SetEncoderRendering(encoder, rendering);
  SetEncoderColours(encoder, 15, 0);
  // The bytes of the clear are thrown away; the call is made for its effect on the encoder, which
  // afterwards takes white on black as shown and does not send it again. The colours have to be
  // set before it.
  std::string cleared;
  EncodeClearScreen(encoder, cleared);
  return encoder;
}

struct RenderCase {
  const char* what;
  bool colour;
  // The state the rendering starts from, which decides whether the first row has to send its
  // colour.
  ConsoleEncoder encoder;
  void (*change)(Caller&);
  std::vector<std::string> (*base)();
  // Stretches that differ from the base, counted from 0, unlike the rows of RowsWith; stretch 0 is
  // what goes out before the first poll.
  std::vector<std::pair<size_t, std::string>> changedStretches;
};
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.what; }

class RenderStatusTableTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderStatusTableTest, GivesTheBytesOfEachStretchBetweenTheModesPolls) {
  const RenderCase& c = GetParam();
  Caller caller;
  c.change(caller);
  std::vector<std::string> expected = c.base();
  for (const auto& [stretch, bytes] : c.changedStretches) expected[stretch] = bytes;
  const std::vector<StretchBetweenPolls> stretches =
      RenderStatusTable(TableFor(caller), c.colour, c.encoder);
  // A changed number of stretches means a changed number of polls, and ends the test before the
  // loop indexes past the shorter list.
  ASSERT_EQ(stretches.size(), expected.size());
  for (size_t i = 0; i < stretches.size(); ++i) {
    EXPECT_EQ(stretches[i].bytes, expected[i]) << "stretch " << i;
  }
}

// A colour change moves bytes between stretches: without a message no cyan is sent in stretch 15,
// so white is still shown and stretch 16 goes without its own \x1b[37m. In the DOS set the byte
// 0x81 goes out as it is and control bytes become "?". In UTF-8 both are translated to the
// characters of the PC's screen font, 0x81 to a u with two dots and 0x01 to a smiling face.
INSTANTIATE_TEST_SUITE_P(
    Modes, RenderStatusTableTest,
    ::testing::Values(
        RenderCase{"colour", true, DoorEncoder(ConsoleRendering::Ansi), [](Caller&) {},
                   SampleColourStretches, {}},
        RenderCase{"plain", false, DoorEncoder(ConsoleRendering::PlainText), [](Caller&) {},
                   SamplePlainStretches, {}},
        // From the terminal's own attributes, the one colour is sent once, before row 1.
        RenderCase{"plain_on_an_ansi_terminal", false, ConsoleEncoder{ConsoleRendering::Ansi},
                   [](Caller&) {}, SamplePlainStretches,
                   {{1, "\x1b[0m\x1b[1;37;40m" + std::string(33, ' ') + "ACCTINFO v.1.6 \r\n"}}},
        // No letters: nothing is drawn in white, so the terminal still shows light blue
        // and row 12's label needs no colour of its own.
        RenderCase{"colour_no_attributes", true, DoorEncoder(ConsoleRendering::Ansi),
                   [](Caller& c) { c.user.profile.securityAttribs = {}; }, SampleColourStretches,
                   {{8, "\x1b[34mAccess Level Name:  \x1b[37mUndefined Level\r\n"},
                    {11, "\x1b[1m30\r\n\x1b[34mSecurity Attribs:   \r\n"},
                    {12, "Daily Time Limit:   \x1b[37m60 minutes\r\n"}}},
        RenderCase{"colour_no_message", true, DoorEncoder(ConsoleRendering::Ansi),
                   [](Caller& c) { c.message.clear(); }, SampleColourStretches,
                   {{15, "\x1b[37m.\r\n\r\n"},
                    {16, "\r\nPress [\x1b[0m\x1b[37;40mRETURN\x1b[1m]:"}}},
        // The encoder's character set: the DOS bytes themselves, or UTF-8.
        RenderCase{"plain_dos_characters", false, DoorEncoder(ConsoleRendering::PlainText),
                   [](Caller& c) { c.user.userName = "J\x81rgen \x01"; }, SamplePlainStretches,
                   {{8, "J\x81rgen ?\r\n"}}},
        RenderCase{"plain_utf8", false, DoorEncoder(ConsoleRendering::PlainText, true),
                   [](Caller& c) { c.user.userName = "J\x81rgen \x01"; }, SamplePlainStretches,
                   {{8, "J\xc3\xbcrgen \xe2\x98\xba\r\n"}}},
        // Names from the BBS's files: the bell, a backspace and a CR show, and act on
        // nothing.
        RenderCase{"plain_dos_names_with_controls", false,
                   DoorEncoder(ConsoleRendering::PlainText),
                   [](Caller& c) {
                     c.local.bbsName = "Night\bOwl";
                     c.user.userName = "Jane\aCall\r";
                   },
                   SamplePlainStretches, {{4, "Night?Owl BBS - Node 3"}, {8, "Jane?Call?\r\n"}}},
        RenderCase{"plain_utf8_names_with_controls", false,
                   DoorEncoder(ConsoleRendering::PlainText, true),
                   [](Caller& c) {
                     c.local.bbsName = "Night\bOwl";
                     c.user.userName = "Jane\aCall\r";
                   },
                   SamplePlainStretches,
                   {{4, "Night\u25d8Owl BBS - Node 3"}, {8, "Jane\u2022Call\u266a\r\n"}}}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.what); });

// Every field of the BBS's files on the screen, in every mode and character set: none of
// the bytes that terminals act on gets through, while the sysop's message lines are sent
// as written.
TEST(StatusFieldsTest, NoFieldOfTheBbsFilesActsOnTheTerminal) {
  // The order matters to the loop below. CR is not followed by LF and ESC not by "[", so one that
  // got through could not pass for a line end or a colour sequence of the screen.
  const std::string controls = "\a\b\t\n\v\f\r\x0e\x0f\x1b\x7f";
  ConfigRecord local = SampleConfig();
  local.bbsName = "BBS" + controls;
  UserRecord user = SampleUser();
  user.userName = "User" + controls;
  const std::vector<std::string> message = {"Ring\a"};
  // The level name is handed over directly, so that it can carry the control bytes like the other
  // two fields.
  const StatusTable table = BuildStatusTable(local, user, "Level" + controls, message);
  for (bool colour : {false, true}) {
    for (bool utf8 : {false, true}) {
      // Names the mode and the character set in a failure message, since all four combinations run
      // in one test.
      SCOPED_TRACE(std::string(colour ? "colour" : "plain") + (utf8 ? " utf-8" : " dos"));
      std::string bytes;
      const ConsoleRendering rendering =
          colour ? ConsoleRendering::Ansi : ConsoleRendering::PlainText;
      for (const StretchBetweenPolls& stretch :
           RenderStatusTable(table, colour, DoorEncoder(rendering, utf8))) {
        bytes += stretch.bytes;
      }
      // Without the line ends and the colours the screen sends of its own, and the
      // message's bell, no control byte is left.
      std::string rest;
      // Skips each CR LF pair and each colour sequence and collects the rest; a CR, LF or ESC
      // standing alone is collected too and fails the check.
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.compare(i, 2, "\r\n") == 0) {
          ++i;
        } else if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
          i = bytes.find('m', i);
        } else {
          rest.push_back(bytes[i]);
        }
      }
      // substr(1) leaves out the bell, which the message may send and which is counted separately.
      EXPECT_EQ(rest.find_first_of(controls.substr(1)), std::string::npos) << rest;
      // The three fields carry a bell each, so one that got through would raise the count above 1.
      EXPECT_EQ(std::count(rest.begin(), rest.end(), '\a'), 1) << "the message's own bell";
    }
  }
}

// ---- The door's walk ------------------------------------------------------------------

struct WalkCase {
  const char* mode;
  bool colour;
  ConsoleRendering rendering;
  // The expected bytes between polls; their number also gives the number of polls.
  std::vector<std::string> (*stretches)();
  // What "ABORTED!" needs to be red after poll i: the terminal shows a bright colour at
  // every poll of the colour screen but the one after the light grey "/".
  std::string (*abortColour)(size_t poll);
  const char* end;  // what the end of the program sends
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.mode; }

// Poll 11 comes right after stretch 10, which ends in the light grey slash. No bold is on there,
// so red alone is enough; at the other polls the attributes have to be reset first.
const WalkCase kColourWalk{"colour", true, ConsoleRendering::Ansi, SampleColourStretches,
                           [](size_t poll) -> std::string {
                             return poll == 11 ? "\x1b[31m" : "\x1b[0m\x1b[31;40m";
                           },
                           "\x1b[0m"};
// Plain text sends no colour at all, so an abort adds only its word.
const WalkCase kPlainWalk{"plain", false, ConsoleRendering::PlainText, SamplePlainStretches,
                          [](size_t) { return std::string(); }, ""};

class StatusWalkTest : public ::testing::TestWithParam<WalkCase> {
 protected:
  // Optional, so that one test can end the fake host and start a new one for each of its runs.
  std::optional<FakeHostScope> fakes;

  void SetUp() override { Fresh(); }
  // The configurations live in globals that outlast the fake host, so they are put back to empty
  // for the tests that follow.
  void TearDown() override {
    BbsFiles.config = ConfigRecord{};
    StatusReport.LocalConfig = ConfigRecord{};
  }
  // A new fake host and the sample caller, the console as the door leaves it.
  void Fresh() {
    fakes.reset();
    fakes.emplace();
    StatusReport.LocalConfig = SampleConfig();
    BbsFiles.config = SampleConfig();
    StatusReport.CallerRecord = SampleUser();
    const std::vector<std::string> message = SampleMessage();
    // The message is written straight into the report, with no file loaded; the count has to match
    // the lines copied below.
    StatusReport.MessageLineCount = static_cast<int>(message.size());
    for (size_t i = 0; i < message.size(); ++i) StatusReport.MessageLines[i] = message[i];
    // Comes last, because it clears the terminal's output and log, and a test should find only
    // what the screen itself sends.
    ConsoleAsTheDoorLeavesIt(GetParam().rendering);
  }
  // Gives -1 when the screen is written to its end and the exit code when a key aborts it. The
  // level name has to be found before the rows are written, since row 9 shows it. The flush sends
  // the last stretch, which no poll follows.
  int Run() {
    return RunUntilExit([] {
      FindLevelName();
      WriteStatusRows(GetParam().colour);
      ConsoleFlush();
    });
  }
  // Polls lie between stretches, so there is one fewer: 16 for the 17 stretches in colour, 19 for
  // the 20 in plain mode.
  size_t Polls() const { return GetParam().stretches().size() - 1; }
  // The screen up to poll `poll` (from 1), then the abort.
  std::string AbortedAt(size_t poll) const {
    // Poll n comes after stretches 0 to n - 1, which are n stretches, so the poll's number serves
    // as the count.
    return Joined(GetParam().stretches(), poll) + GetParam().abortColour(poll) + "ABORTED!" +
           GetParam().end;
  }
};

// Checks the order of the terminal's calls, not only the bytes: every poll is a read that does not
// wait, and each stretch goes out in one write after it.
TEST_P(StatusWalkTest, EachStretchGoesOutBeforeItsPoll) {
  ASSERT_EQ(Run(), -1);
  std::vector<std::string> expected;
  const std::vector<std::string> stretches = GetParam().stretches();
  for (size_t i = 0; i < stretches.size(); ++i) {
    if (i > 0) expected.push_back("read 0 timeout");
    // An empty stretch writes nothing, so the log begins with a read; the bare line end of stretch
    // 3 gives "write 2".
    if (!stretches[i].empty()) expected.push_back("write " + std::to_string(stretches[i].size()));
  }
  EXPECT_EQ(TheFakeTerminal().log, expected);
  EXPECT_EQ(TheFakeTerminal().output, Joined(stretches, stretches.size()));
}

TEST_P(StatusWalkTest, AbortAtEveryPollShowsWhatCameBefore) {
  for (size_t poll = 1; poll <= Polls(); ++poll) {
    // Input, output and the console's state would otherwise carry over from the run before.
    Fresh();
    // Keys that do not abort are swallowed, one for each poll before.
    FakeType(std::string(poll - 1, 'x') + (poll % 2 ? " " : "\x03"));
    // Poll 3 is reached with "xx " and poll 4 with "xxx" and Ctrl-C, so the two abort keys take
    // turns. Both end the program with code 1.
    ASSERT_EQ(Run(), 1) << "poll " << poll;
    EXPECT_EQ(TheFakeTerminal().output, AbortedAt(poll)) << "poll " << poll;
  }
}

TEST_P(StatusWalkTest, OtherKeysAreDroppedOnePerPoll) {
  // One key more than there are polls: in colour 17 keys meet 16 polls. A poll that took two keys,
  // or a poll too many, would leave none.
  FakeType(std::string(Polls() + 1, 'x'));
  ASSERT_EQ(Run(), -1);
  EXPECT_EQ(TheFakeTerminal().output, Joined(GetParam().stretches(), Polls() + 1));
  ASSERT_EQ(TheFakeTerminal().input.size(), 1u) << "the last key is left for the prompt";
}

struct ExtendedCase {
  // A std::string, because one case consists of a NUL, which would end a C string at once.
  std::string bytes;
  size_t abortPoll;
};

// An extended key gives 0 at one poll and its scan code at the next. For NUL the second code is 3,
// the same as Ctrl-C, so poll 2 aborts. The arrow's 0 and 72 use up two polls without effect, so a
// space behind it aborts at poll 3, and an "x" in between moves the abort to poll 4.
TEST_P(StatusWalkTest, ExtendedKeysGiveTwoCodesToTwoPolls) {
  // NUL is Ctrl-2, whose scan code is 3; ESC [ A is the up arrow, 0 and 72.
  for (const ExtendedCase& c : {ExtendedCase{std::string(1, '\0'), 2},
                                ExtendedCase{"\x1b[A ", 3}, ExtendedCase{"\x1b[Ax\x03", 4}}) {
    Fresh();
    FakeType(c.bytes);
    ASSERT_EQ(Run(), 1) << c.abortPoll;
    EXPECT_EQ(TheFakeTerminal().output, AbortedAt(c.abortPoll)) << c.abortPoll;
  }
}

// Every walk test runs once in each mode, and the mode's name ends the test's name.
INSTANTIATE_TEST_SUITE_P(Modes, StatusWalkTest, ::testing::Values(kColourWalk, kPlainWalk),
                         [](const ::testing::TestParamInfo<WalkCase>& info) {
                           return std::string(info.param.mode);
                         });

}  // namespace
}  // namespace acctinfo
