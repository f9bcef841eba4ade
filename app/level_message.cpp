// Choosing and reading the level message file; see level_message.h.
#include "app/level_message.h"

#include "app/status_screen.h"
#include "platform/runtime.h"

namespace acctinfo {

std::string MessagePath;
std::array<std::string, kMessageLineCapacity> MessageLines;
int MessageLineCount = 0;

std::string LevelMessageFileName(int16_t mainLevel) {
  return LevelMessageFileName(MessagePath, mainLevel);
}

std::string GeneralMessageFileName() { return GeneralMessageFileName(MessagePath); }

namespace {
std::string ChooseMessageFile(int16_t mainLevel) {
  std::string levelFile = LevelMessageFileName(mainLevel);
  if (FindFirstFile(levelFile, kLevelFileProbeMask).code == 0) return levelFile;
  return GeneralMessageFileName();
}
}  // namespace

void LoadLevelMessageFor(int16_t mainLevel) {
  MessageLineCount = 0;
  MessagePath = CommandLineParameter(2);
  TextFile file;
  AssignText(file, ChooseMessageFile(mainLevel));
  StopOnIoError(OpenTextForReading(file), "open", file.name);
  // Only eight lines are ever shown, so the reading stops there: a huge file costs
  // nothing more than a short one.
  while (MessageLineCount < kMessageLineCapacity && !TextAtEnd(file)) {
    std::string& line = MessageLines[static_cast<size_t>(MessageLineCount)];
    StopOnIoError(ReadTextLine(file, line, kMessageLineLength), "read", file.name);
    ++MessageLineCount;
  }
  StopOnIoError(CloseText(file), "close", file.name);
}

void LoadLevelMessage() { LoadLevelMessageFor(CallerRecord.profile.mainLevel); }

}  // namespace acctinfo
