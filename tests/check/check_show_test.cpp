// The preview's arguments and its plain text: which command lines it takes and how, and
// that the BBS's own texts reach the sysop's terminal as the PC screen shows them, never
// as control codes. That the screen is the door's is the end-to-end test's to show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/check_show.h"
#include "check/check_show_text.h"
#include "tests/check/check_support.h"

namespace acctinfo {
namespace {

// Each row pairs a command line with the result expected of it. The parameterised test turns the
// row into an argv, asks whether it is meant for the preview, then parses it and compares either
// the parsed fields or the problem text. A further test holds that a line with neither option is
// left alone, and the last one fills a screen by hand and compares its whole text.
struct ArgumentsCase {
  const char* what;
  std::vector<std::string> arguments;  // after the program's name
  bool taken;
  // Tells "no number" from user 0, since both leave the user at 0.
  bool userGiven = false;
  int32_t user = 0;
  bool colour = false;
  std::string nodeFolder = "";
  std::string messageFolder = "";  // given when not empty
  std::string problem = "";
};

void PrintTo(const ArgumentsCase& c, std::ostream* out) { *out << c.what; }

class ShowArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ShowArgumentsTest, TakesTheCommandLineOrSaysWhyNot) {
  const ArgumentsCase& c = GetParam();
  std::vector<std::string> words = {"acctinfo-check"};
  words.insert(words.end(), c.arguments.begin(), c.arguments.end());
  std::vector<char*> argv;
  // The pointers go into the strings of words, so the loop takes references and words must not
  // grow afterwards. No null pointer ends this argv: the count alone bounds it.
  for (std::string& word : words) argv.push_back(word.data());
  const int argc = static_cast<int>(argv.size());

  // Holds for the refused rows too, --colour without --show among them: the line is claimed first,
  // and the parse then says what is wrong.
  EXPECT_TRUE(AsksForShow(argc, argv.data()));
  ShowArguments arguments;
  std::string problem;
  ASSERT_EQ(ParseShowArguments(argc, argv.data(), arguments, problem), c.taken) << problem;
  if (!c.taken) {
    EXPECT_EQ(problem, c.problem);
    return;
  }
  EXPECT_EQ(arguments.userGiven, c.userGiven);
  EXPECT_EQ(arguments.user, c.user);
  EXPECT_EQ(arguments.colour, c.colour);
  EXPECT_EQ(arguments.folders.nodeFolder, c.nodeFolder);
  // A row has no way to ask for a message folder that is given but empty.
  EXPECT_EQ(arguments.folders.messageFolderGiven, !c.messageFolder.empty());
  EXPECT_EQ(arguments.folders.messageFolder, c.messageFolder);
}

// Members a row leaves out keep their defaults. 2147483647 still fits the int32_t user, while
// 2147483648 must be refused and not wrap round. Descriptions must differ in their letters and
// digits, as the test names are made from those alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"the caller online here", {"--show"}, true},
        ArgumentsCase{"a user by number", {"--show", "12"}, true, true, 12},
        ArgumentsCase{"user 0 is the door's to refuse", {"--show", "0"}, true, true, 0},
        ArgumentsCase{"the largest record number", {"--show", "2147483647"}, true, true,
                      INT32_MAX},
        ArgumentsCase{"colour and both folders",
                      {"--colour", "--show", "3", "NODE1", "C:\\MSG\\"}, true, true, 3, true,
                      "NODE1", "C:\\MSG\\"},
        ArgumentsCase{"a folder right after --show is no number", {"--show", "./12"}, true,
                      false, 0, false, "./12"},
        ArgumentsCase{"past the largest record number", {"--show", "2147483648"}, false,
                      false, 0, false, "", "", "no user record can have the number 2147483648"},
        ArgumentsCase{"colour alone", {"--colour", "NODE1"}, false, false, 0, false, "", "",
                      "--colour goes with --show"},
        ArgumentsCase{"twice", {"--show", "--show"}, false, false, 0, false, "", "",
                      "--show is given twice"},
        ArgumentsCase{"an unknown option", {"--show", "-x"}, false, false, 0, false, "", "",
                      "unknown option -x"},
        ArgumentsCase{"three folders", {"--show", "A", "B", "C"}, false, false, 0, false, "",
                      "", "too many arguments"},
        ArgumentsCase{"an empty node folder", {"--show", ""}, false, false, 0, false, "", "",
                      "the node folder is empty"}),
    [](const auto& info) { return CaseName(info.param.what); });

TEST(ShowArgumentsTest, TheCheckAloneIsNoPreview) {
  std::vector<std::string> words = {"acctinfo-check", "NODE1", "C:\\MSG\\"};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  EXPECT_FALSE(AsksForShow(static_cast<int>(argv.size()), argv.data()));
}

TEST(ShownScreenTextTest, ShowsTheBbsTextsAsThePcScreenDoes) {
  ShownScreen shown;
  shown.node = 2;
  shown.user = 7;
  shown.onlineUser = 0;
  // The escape byte must come out as a left arrow, leaving [2J as plain characters that clear
  // nothing.
  shown.levelName = "Gr\x81n\x1b[2J";  // u-umlaut in the DOS set, then an escape sequence
  shown.messageFile = "C:\\MSG\\ACCTINFO.MES";
  StatusRow row;
  // The length 3 is needed because a plain literal would end at the zero byte, which is expected
  // as a space. The two pieces join with nothing between them.
  row.pieces = {{std::string("A\0B", 3)}, {"\x7f\x07\x0d\xdb"}};
  shown.screen = {row, StatusRow{{{"Press [RETURN]:"}}, false}};

  const std::string text = ShownScreenText(shown);

  EXPECT_EQ(text,
            "user 7, as if online on node 2, where nobody is\n"
            "level name: \"Gr\u00fcn\u2190[2J\", as no entry of the level table matches the "
            "user's levels, attributes and time limits\n"
            "message file: C:\\MSG\\ACCTINFO.MES, as the level has no file of its own\n"
            "\n"
            "A B\u2302\u2022\u266a\u2588\n"
            "Press [RETURN]:\n");
}

}  // namespace
}  // namespace acctinfo
