// The file error report line and the stop that follows a failed transfer.
#include "sharedio/file_errors.h"

namespace acctinfo {

namespace {
// A DOS string holds at most this many characters.
constexpr size_t kMaxNameLength = 255;
}

const char* FileErrorWord(FileErrorKind kind) {
  switch (kind) {
    case FileErrorKind::Lock: return "LOCK";
    case FileErrorKind::Unlock: return "UNLOCK";
    case FileErrorKind::Read: return "READ";
    case FileErrorKind::Write: return "WRITE";
  }
  return "";
}

std::string FileNameOf(const RecordFile& file) {
  std::string name;
  for (char c : file.name) {
    if (c == '\0' || name.size() == kMaxNameLength) break;
    name.push_back(c);
  }
  return name;
}

std::string FileErrorLine(FileErrorKind kind, DosCode code, const std::string& fileName) {
  return std::string(FileErrorWord(kind)) + " Error " + IntToStr(code) + " on file " +
         fileName;
}

void ReportFileError(const RecordFile& file, FileErrorKind kind, DosCode code) {
  ConsoleWrite(FileErrorLine(kind, code, FileNameOf(file)));
  ConsoleWriteLineEnd();
  if (kind == FileErrorKind::Read || kind == FileErrorKind::Write) {
    EndProgram(kFileErrorExitCode);
  }
}

}  // namespace acctinfo
