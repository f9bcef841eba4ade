// The door's entry and outer frame; see door.h.
#include "app/door.h"

#include <string>

#include "app/command_line.h"
#include "app/status_rows.h"
#include "app/status_screen.h"
#include "bbsfiles/bbs_files.h"
#include "bbsfiles/user_file.h"
#include "multitask/multitasker.h"
#include "platform/console_encoded.h"
#include "platform/runtime.h"
#include "sharedio/shared_access.h"

namespace acctinfo {

StatusReportState StatusReport;

namespace {
// Before the report, the console leaves direct video for the BIOS output that the
// caller's terminal receives, in colour for a caller in colour mode.
void PrepareConsoleForReport() {
  ConsoleEncoder encoder = ConsoleEncoderState();
  std::string bytes;
  EncodeReportPreparation(StatusReport.GraphicsMode == "C", encoder, bytes);
  ConsoleWriteEncoded(bytes, encoder);
}

// The report road: the console made ready, the BBS files and the user file opened, then
// the account status screen, or the one line that says the files could not be opened.
void OpenFilesAndShowReport() {
  PrepareConsoleForReport();
  if (OpenBbsFiles(kConfigFile | kNodeFile) && OpenUserFile()) {
    ShowAccountStatus();
  } else {
    // The same line serves when USER.SL2 cannot be opened; the trace tells them apart.
    TraceStop(0, kBbsFilesNotFoundLine, BbsFiles.failureCause);
    ConsoleWrite(kBbsFilesNotFoundLine);
    ConsoleWriteLineEnd();
  }
}
}  // namespace

void RunDoor() {
  StartRuntime();
  DetectMultitasker();
  StartSharedFileAccess();
  StartBbsFiles();
  StartUserFile();

  StatusReport.RunReport = true;
  ParseCommandLine();
  if (StatusReport.RunReport) OpenFilesAndShowReport();

  CloseUserFile();
  CloseBbsFiles();
  EndProgram(0);
}

}  // namespace acctinfo
