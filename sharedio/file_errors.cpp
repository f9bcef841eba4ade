// The file error report line and the stop that follows a failed transfer.
#include "sharedio/file_errors.h"
#include "platform/runtime.h"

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

// The name comes from the BBS's configuration, and is written as its fields are.
void ReportFileError(const RecordFile& file, FileErrorKind kind, DosCode code) {
  const std::string line = FileErrorLine(kind, code, FileNameOf(file));
  const bool stops = kind == FileErrorKind::Read || kind == FileErrorKind::Write;
  if (stops) {
    TraceStop(kFileErrorExitCode, line,
              FileFailureCause(kind == FileErrorKind::Read ? "read" : "write", FileNameOf(file),
                               code));
  }
  ConsoleWriteField(line);
  ConsoleWriteLineEnd();
  if (stops) EndProgram(kFileErrorExitCode);
}

}  // namespace acctinfo
