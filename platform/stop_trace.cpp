// The sysop's trace of the program's stops: one line in the system log for each stop but
// a normal end, with the node's folder, the exit code, the line the caller saw and the
// cause the program knows (the file's path on this machine, the DOS code and the host's
// error behind it, the signal of a hang-up), so that a sysop who finds a node's caller
// turned away can tell one fault from another. Every stop of the program passes here;
// the hang-up road starts here. All of it runs once at most, at a stop: it is made small
// rather than fast ([[gnu::cold]]), as are the causes its callers put together.
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/console_internal.h"
#include "platform/cp437.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/host.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"

namespace acctinfo {

namespace {
// One line a run: a stop that meets trouble on its way out (a caller who is gone while
// its line is sent) is still the one stop.
bool gTraced = false;

[[gnu::cold]] bool IsOff(const std::string& value) {
  if (value.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    const char c = value[i] >= 'A' && value[i] <= 'Z' ? static_cast<char>(value[i] + 32) : value[i];
    if (c != "off"[i]) return false;
  }
  return true;
}

[[gnu::cold]] std::string NodeFolder() {
  std::string folder = Host().currentFolder();
  return folder.empty() ? std::string("(folder unknown)") : folder;
}

[[gnu::cold]] void SendTrace(LogSeverity severity, int exitCode, std::string_view callerLine,
                             const std::string& cause) {
  if (gTraced) return;
  gTraced = true;
  if (IsOff(EnvironmentValue("ACCTINFO_SYSLOG"))) return;
  std::string line = "node " + NodeFolder() + ", exit " + IntToStr(exitCode) + ": ";
  // The caller's line is in the DOS character set, as the screen showed it.
  if (!callerLine.empty()) {
    line.push_back('"');
    line.append(Cp437TextAsUtf8(std::string(callerLine)));
    line.append("\": ");
  }
  line += cause;
  // One line, whatever a name or a path holds.
  for (char& c : line) {
    if (static_cast<uint8_t>(c) < 32 || c == 127) c = '?';
  }
  Host().systemLog(severity, line);
}

[[gnu::cold]] std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  const std::string folder = Host().currentFolder();
  if (folder.empty()) return path;
  return path.empty() ? folder : folder + "/" + path;
}
}  // namespace

void ResetStopTrace() { gTraced = false; }

[[gnu::cold]] void TraceStop(int exitCode, std::string_view callerLine,
                             const std::string& cause) {
  SendTrace(LogSeverity::Error, exitCode, callerLine, cause);
}

[[gnu::cold]] std::string HostPathOfFile(const std::string& fileName) {
  return Absolute(MapDosName(fileName).path);
}

[[gnu::cold]] std::string FileFailureCause(const char* operation, const std::string& fileName,
                                           DosCode code, const DosFailure& failure) {
  // The failure's own mapping when it is of this name: the name is not looked up again.
  const bool sameFile = !fileName.empty() && failure.name == fileName;
  const std::string path = sameFile ? failure.path : MapDosName(fileName).path;
  if (code == 0 && sameFile) code = failure.code;
  // A drive that has no folder maps the name nowhere: the name is given as it stands.
  char drive = 0;
  const bool driveUnset =
      DosDriveOf(fileName, drive) && DriveFolderFromEnvironment(drive).empty();
  std::string cause = operation;
  cause.append(" of ").append(driveUnset ? fileName : Absolute(path)).append(": ");
  cause.append(DosCodeMeaning(code)).append(" (DOS code ").append(IntToStr(code)).append(")");
  if (sameFile && failure.code == code && failure.hostError != 0) {
    cause += std::string(": ") + std::strerror(failure.hostError);
  }
  if (driveUnset) cause += ": " + DriveVariableName(drive) + " is not set";
  return cause;
}

[[gnu::cold]] void HangupStop() {
  ConsoleHungUp();
  const std::string cause = Host().hangupCause();
  SendTrace(LogSeverity::Notice, 1, {},
            "hang-up: " + (cause.empty() ? std::string("the caller is gone") : cause));
  EndProgram(1);
}

DosCode EndIfHungUp(DosCode code) {
  if (code != 0 && LastDosFailure().hostError == EINTR && Host().hangupRequested()) HangupStop();
  return code;
}

}  // namespace acctinfo
