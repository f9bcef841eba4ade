// Choosing and reading the level message file; see level_message.h.
#include "app/level_message.h"

#include "app/status_screen.h"
#include "platform/runtime.h"

namespace acctinfo {

std::string LevelMessageFileName(int16_t mainLevel) {
  return LevelMessageFileName(StatusReport.MessagePath, mainLevel);
}

std::string GeneralMessageFileName() { return GeneralMessageFileName(StatusReport.MessagePath); }

namespace {
std::string ChooseMessageFile(int16_t mainLevel) {
  std::string levelFile = LevelMessageFileName(mainLevel);
  if (FindFirstFile(levelFile, kLevelFileProbeMask).code == 0) return levelFile;
  return GeneralMessageFileName();
}
}  // namespace

void LoadLevelMessageFor(int16_t mainLevel) {
  StatusReportState& report = StatusReport;
  report.MessageLineCount = 0;
  report.MessagePath = CommandLineParameter(2);
  TextFile file;
  AssignText(file, ChooseMessageFile(mainLevel));
  StopOnIoError(OpenTextForReading(file), "open", file.name);
  // Only eight lines are ever shown, so the reading stops there: a huge file costs
  // nothing more than a short one.
  while (report.MessageLineCount < kMessageLineCapacity && !TextAtEnd(file)) {
    std::string& line = report.MessageLines[static_cast<size_t>(report.MessageLineCount)];
    StopOnIoError(ReadTextLine(file, line, kMessageLineLength), "read", file.name);
    ++report.MessageLineCount;
  }
  StopOnIoError(CloseText(file), "close", file.name);
}

void LoadLevelMessage() { LoadLevelMessageFor(StatusReport.CallerRecord.profile.mainLevel); }

}  // namespace acctinfo
