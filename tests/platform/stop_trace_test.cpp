// The sysop's trace of a stop, on the fake host: one line a run, marked as an error or,
// for a hang-up, as a notice; the node's folder, the exit code, the caller's line as the
// screen showed it and the cause, all on one line; none with ACCTINFO_SYSLOG=off; and the
// cause of a failed file operation with the path as mapped, the code, what it means, the
// host's error behind it and a drive that has no folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fake/fake_terminal.h"
#include "platform/runtime.h"
#include "tests/fake_disk_by_dos_name.h"
#include "tests/support/fake_host.h"

namespace acctinfo {
namespace {

using Lines = std::vector<std::string>;

class StopTraceTest : public ::testing::Test {
 protected:
  FakeHostScope fakes;
  const Lines& Logged() const { return TheFakeProcess().systemLog; }
};

TEST_F(StopTraceTest, OneLineARunWithTheFolderTheCodeTheLineAndTheCause) {
  EXPECT_EQ(RunUntilExit([] { RunErrorStop(2, "open of C:\\X", "open of /C/X: file not found"); }),
            2);
  // A second stop on the way out (a caller gone while the line is sent) is the same one.
  EXPECT_EQ(RunUntilExit([] { HangupStop(); }), 1);
  EXPECT_EQ(Logged(), (Lines{"error node /node, exit 2: \"Runtime error 002 at open of C:\\X.\": "
                             "open of /C/X: file not found"}));
}

TEST_F(StopTraceTest, AHangupIsANoticeWithItsReason) {
  TheFakeTerminal().hangupCause = "SIGHUP";
  EXPECT_EQ(RunUntilExit([] { HangupStop(); }), 1);
  EXPECT_EQ(Logged(), (Lines{"notice node /node, exit 1: hang-up: SIGHUP"}));
}

TEST_F(StopTraceTest, TheLineIsUtf8AndOneLineWhateverItHolds) {
  TheFakeProcess().currentFolder = "/srv/bbs/n\x1b[2Jode";
  TraceStop(2, "READ Error 30 on file C:\\CAF\x82\\U\aSER.SL2", "line\r\nbreak");
  EXPECT_EQ(Logged(), (Lines{"error node /srv/bbs/n?[2Jode, exit 2: "
                             "\"READ Error 30 on file C:\\CAF\xc3\xa9\\U?SER.SL2\": line??break"}));
}

TEST_F(StopTraceTest, OffLeavesNoLine) {
  for (const char* off : {"off", "OFF", "Off"}) {
    FakeHostScope again;
    TheFakeProcess().environment["ACCTINFO_SYSLOG"] = off;
    EXPECT_EQ(RunUntilExit([] { RunErrorStop(5, "read of X"); }), 5);
    EXPECT_EQ(Logged(), Lines{}) << off;
  }
  FakeHostScope on;
  TheFakeProcess().environment["ACCTINFO_SYSLOG"] = "on";
  TraceStop(0, "a line", "a cause");
  EXPECT_EQ(Logged().size(), 1u) << "anything but off leaves the trace on";
}

TEST_F(StopTraceTest, TheCauseOfAFailedFileOperation) {
  AddFakeFile("/C/DATA/USER.SL2").openError = EACCES;
  RecordFile file;
  AssignFile(file, "C:\\DATA\\USER.SL2");
  ASSERT_EQ(OpenExistingFile(file, 1), 5);
  EXPECT_EQ(FileFailureCause("open", file.name, 5),
            "open of /C/DATA/USER.SL2: access denied (DOS code 5): Permission denied");
  EXPECT_EQ(FileFailureCause("open", file.name, 0),
            "open of /C/DATA/USER.SL2: access denied (DOS code 5): Permission denied")
      << "code 0 takes the failure's own";
  EXPECT_EQ(FileFailureCause("read", file.name, 100),
            "read of /C/DATA/USER.SL2: short read (the file ends before these bytes) (DOS code "
            "100)")
      << "no errno for a code that the failure did not give";
  EXPECT_EQ(FileFailureCause("open", "ACCTINFO.MES", 2),
            "open of /node/ACCTINFO.MES: file not found (DOS code 2)")
      << "a name in the node's folder, made absolute";

  TheFakeProcess().environment.erase("ACCTINFO_DRIVE_Q");
  AssignFile(file, "Q:\\USER.SL2");
  ASSERT_EQ(OpenExistingFile(file, 1), 3);
  EXPECT_EQ(FileFailureCause("open", file.name, 3),
            "open of Q:\\USER.SL2: path not found (DOS code 3): ACCTINFO_DRIVE_Q is not set");
}

}  // namespace
}  // namespace acctinfo
