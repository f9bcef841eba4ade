// The help screen, as the sysop sees it: every line exactly, the prompt, one line read,
// shown only for "?" as the whole first parameter.
#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "platform/fake/fake_terminal.h"
#include "platform/runtime.h"
#include "tests/support/fake_host.h"

namespace acctinfo {
namespace {

// Calls ParseCommandLine directly, without running the door, and judges it by the RunReport and
// GraphicsMode it leaves in StatusReport and by the bytes the fake terminal collected.
// StatusReport is shared state, so the fixture gives both fields known values before each test.
// Parameters and typed keys must be in the fakes before the call.
const char kHelpText[] =
    "\x0c"
    "ACCTINFO - Quick Help:\r\n"
    "----------------------\r\n"
    "\r\n"
    "ACCTINFO requires only ONE NECESSARY parameter to function:\r\n"
    "\r\n"
    "Parameter 1: Current User's Graphics Mode (%G)\r\n"
    "\r\n"
    "Parameter 2: Path to ACCTINFO files. (OPTIONAL)\r\n"
    "             YOU *MUST* USE THIS PARAMETER IF YOU ARE RUNNING\r\n"
    "             ACCTINFO ON ANOTHER NODE BESIDES THE PRIMARY NODE!\r\n"
    "\r\n"
    "EXAMPLE:\r\n"
    "\r\n"
    "ACCTINFO %G C:\\BBS\\  <-- Note the BACKSLASH, it's REQUIRED!\r\n"
    "\r\n"
    "--Runs ACCTINFO on current node with current users Graphics type.\r\n"
    "  The user will be presented with a notice of account expiry\r\n"
    "  as well as other select ACCESS info.  The ACCTINFO files\r\n"
    "  are located in C:\\BBS\\ for this example.\r\n"
    "\r\n"
    "ACCTINFO ?  gets you this help screen.\r\n"
    "\r\n"
    "For more COMPLETE info, please refer to ACCTINFO.DOC\r\n"
    "\r\n"
    "Press [RETURN]:";

class HelpScreen : public ::testing::Test {
 protected:
  FakeHostScope fakes;
  void SetUp() override {
    TheFakeTerminal().outputIsTerminal = false;  // plain text: the bytes are the text
    ConsoleUseBiosOutput(ConsoleRendering::PlainText);
    StatusReport.GraphicsMode.clear();
    // Starts true, so a false after the parse can only come from the parse itself.
    StatusReport.RunReport = true;
  }
};

TEST_F(HelpScreen, QuestionMarkShowsTheHelpAndReadsOneLine) {
  TheFakeProcess().parameters = {"?", "C:\\IGNORED\\"};
  FakeType("xy\r");
  ParseCommandLine();
  EXPECT_FALSE(StatusReport.RunReport);
  // The typed keys are echoed after the prompt, and the single "\r" comes out as CR LF.
  EXPECT_EQ(TheFakeTerminal().output, std::string(kHelpText) + "xy\r\n");
  EXPECT_TRUE(TheFakeTerminal().input.empty()) << "the line was read";
  EXPECT_TRUE(StatusReport.GraphicsMode.empty());
}

TEST_F(HelpScreen, AnythingElseBecomesTheGraphicsMode) {
  for (const char* parameter : {"??", "/?", "c", "C", "? ", ""}) {
    TheFakeProcess().parameters = {parameter};
    // Output builds up over the loop, so without this one parameter's text would fail the later
    // ones too.
    TheFakeTerminal().output.clear();
    StatusReport.RunReport = true;
    ParseCommandLine();
    EXPECT_TRUE(StatusReport.RunReport) << parameter;
    EXPECT_EQ(StatusReport.GraphicsMode, parameter);
    EXPECT_TRUE(TheFakeTerminal().output.empty()) << parameter;
  }
}

TEST_F(HelpScreen, NoParametersGiveAnEmptyGraphicsMode) {
  // Overwrites the empty string from SetUp, which would hide a parse that never assigns the field.
  StatusReport.GraphicsMode = "stale";
  ParseCommandLine();
  EXPECT_TRUE(StatusReport.RunReport);
  EXPECT_EQ(StatusReport.GraphicsMode, "");
}

}  // namespace
}  // namespace acctinfo
