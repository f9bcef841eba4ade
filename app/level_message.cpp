// Choosing and reading the level message file; see level_message.h.
#include "app/level_message.h"

#include "app/message_file_names.h"
#include "app/status_screen.h"
#include "platform/runtime.h"
#include "platform/text_file.h"

namespace acctinfo {

namespace {
std::string ChooseMessageFile(const std::string& messagePath, int16_t mainLevel) {
  std::string levelFile = LevelMessageFileName(messagePath, mainLevel);
  if (FindFirstFile(levelFile, kLevelFileProbeMask).code == 0) return levelFile;
  return GeneralMessageFileName(messagePath);
}
}  // namespace

std::string LoadLevelMessageFrom(const std::string& messagePath, int16_t mainLevel) {
  StatusReportState& report = StatusReport;
  report.MessageLineCount = 0;
  report.MessagePath = messagePath;
  TextFile file;
  AssignText(file, ChooseMessageFile(messagePath, mainLevel));
  StopOnIoError(OpenTextForReading(file), "open", file.name);
  // Only eight lines are ever shown, so the reading stops there: a huge file costs
  // nothing more than a short one.
  while (report.MessageLineCount < kMessageLineCapacity && !TextAtEnd(file)) {
    std::string& line = report.MessageLines[static_cast<size_t>(report.MessageLineCount)];
    StopOnIoError(ReadTextLine(file, line, kMessageLineLength), "read", file.name);
    ++report.MessageLineCount;
  }
  StopOnIoError(CloseText(file), "close", file.name);
  return file.name;
}

void LoadLevelMessageFor(int16_t mainLevel) {
  LoadLevelMessageFrom(CommandLineParameter(2), mainLevel);
}

void LoadLevelMessage() { LoadLevelMessageFor(StatusReport.CallerRecord.profile.mainLevel); }

}  // namespace acctinfo
