// The check's words; see check_texts.h.
#include "check/check_texts.h"

#include <cstring>

namespace acctinfo {

std::string ErrnoText(int error) { return error == 0 ? "no error given" : std::strerror(error); }

std::string DosCodeText(DosCode code) {
  const char* meaning = nullptr;
  switch (code) {
    case kInvalidFunction: meaning = "no file sharing"; break;
    case kFileNotFound: meaning = "file not found"; break;
    case kPathNotFound: meaning = "path not found"; break;
    case kTooManyOpenFiles: meaning = "too many open files"; break;
    case kAccessDenied: meaning = "access denied"; break;
    case kWriteFault: meaning = "write fault"; break;
    case kReadFault: meaning = "read fault"; break;
    case kSharingViolation: meaning = "sharing violation"; break;
    case kLockViolation: meaning = "lock violation"; break;
    case kSharingBufferOverflow: meaning = "out of locks"; break;
    case kShortRead: meaning = "the file ends too soon"; break;
    default: meaning = "DOS error"; break;
  }
  return std::string(meaning) + " (" + std::to_string(code) + ")";
}

std::string PathProblem(const PathFacts& path) {
  switch (path.kind) {
    case PathKind::Missing: return "is not there";
    case PathKind::Directory: return "is a folder, not a file";
    case PathKind::RegularFile: return "is a file, not a folder";
    case PathKind::OtherFile:
      return "is neither a file nor a folder (a FIFO, a device or a socket)";
    case PathKind::DanglingLink:
      return "is a symbolic link to " + path.linkTarget + ", which does not exist";
    case PathKind::NotReachable:
      return "cannot be looked at (" + ErrnoText(path.error) + ")";
  }
  return "";
}

std::string Quoted(const std::string& line) { return "\"" + line + "\""; }

std::string HostPlace(const std::string& path) {
  if (path.empty()) return "the node folder";
  return path[0] == '/' ? path : path + " in the node folder";
}

}  // namespace acctinfo
