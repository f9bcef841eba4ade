// Finding the BBS folder and opening the BBS's configuration, node and chat files:
// the order of the checks, the settings taken from the configuration for the shared
// file layers, and the close that undoes it all.
#include "bbsfiles/bbs_files.h"

#include "bbsfiles/bbs_path.h"
#include "bbsfiles/bbs_records.h"
#include "multitask/waits.h"
#include "platform/runtime.h"
#include "sharedio/retry.h"
#include "sharedio/shared_access.h"

namespace acctinfo {

BbsFilesState BbsFiles;

namespace {
bool FindConfigFile(FoundFile& found) {
  AddBackslash(BbsFiles.BbsPath);
  found = FindFirstFile(ConfigFileName(BbsFiles.BbsPath), kConfigSearchMask);
  return found.code == 0;
}

// A failure of the files' search or open, as the sysop's trace will name it. The record
// of the DOS services' last failure is taken now, and the words are made only if the
// open of the BBS files fails in the end, so that a road that finds its file at the
// second try costs nothing more.
struct FailedTry {
  const char* operation;
  std::string name;
  DosCode code;
  DosFailure failure;
};

[[gnu::cold]] FailedTry Failure(const char* operation, const std::string& name, DosCode code) {
  return FailedTry{operation, name, code, LastDosFailure()};
}

[[gnu::cold]] std::string CauseOf(const FailedTry& tried) {
  if (tried.code == 0) {
    // The path as the host took it, up to a NUL that ends the name there.
    return std::string(tried.operation) + " of " + HostPathOfFile(tried.name).c_str() +
           ": it is the CONFIG.SL2 open as the BBS's configuration";
  }
  return FileFailureCause(tried.operation, tried.name, tried.code, tried.failure);
}

// Both places the configuration was looked for, and what REVIV said of the second.
[[gnu::cold]] std::string NotFoundCause(const FailedTry& inNodeFolder, const std::string& reviv,
                                        const FailedTry& inReviv) {
  std::string cause = CauseOf(inNodeFolder);
  if (reviv.empty()) return cause.append("; REVIV is not set");
  return cause.append("; REVIV ").append(reviv).append(": ").append(CauseOf(inReviv));
}

[[gnu::cold]] std::string SizeMismatch(const std::string& name, int64_t bytes) {
  return HostPathOfFile(name) + " is " + IntToStr(bytes) + " bytes long, not " +
         IntToStr(kConfigRecordSize);
}

[[gnu::cold]] std::string VersionMismatch(const std::string& name, int16_t version) {
  return HostPathOfFile(name) + " has version " + IntToStr(version) + ", below " +
         IntToStr(kFirstAcceptedConfigVersion);
}

// Opens an existing file with record size 1; a failed open leaves no code behind and
// answers its code.
DosCode OpenByteFile(RecordFile& file, const std::string& name) {
  AssignFile(file, name);
  OpenExistingFile(file, 1);
  return ReadAndClearIoResult();
}

// The node file opened under one of its names; a try that failed, or none (operation
// null) when it is open. A name that leads to the open CONFIG.SL2 itself (a link in the
// BBS's folders, or a data path that a NUL ends after a file's name) opens no node file:
// the lengthening would write its zero records into the configuration. Such a try
// carries code 0. The file just opened by the name is what the name leads to, so the two
// open files are compared: nothing more is asked of the disk.
FailedTry OpenNodeFileNamed(const std::string& name) {
  if (const DosCode code = OpenByteFile(BbsFiles.nodeFile, name); code != 0) {
    return Failure("open", name, code);
  }
  if (!OpenFilesAreOne(BbsFiles.nodeFile, BbsFiles.configFile)) {
    return FailedTry{nullptr, {}, 0, {}};
  }
  CloseFile(BbsFiles.nodeFile);
  ReadAndClearIoResult();  // only opened, never written: a failed close loses nothing
  return FailedTry{"open", name, 0, {}};
}

bool OpenConfigFile() {
  FoundFile found{};
  // The BBS folder from the environment is only a fallback for a door that was not
  // started in a folder holding the configuration; one already known is kept.
  if (!FindConfigFile(found)) {
    const FailedTry inNodeFolder =
        Failure("search", ConfigFileName(BbsFiles.BbsPath), found.code);
    if (!BbsFiles.BbsPath.empty()) {
      BbsFiles.failureCause = CauseOf(inNodeFolder);
      return false;
    }
    const std::string reviv = EnvironmentValue("REVIV");
    BbsFiles.BbsPath = BbsPathFromReviv(reviv);
    if (!FindConfigFile(found)) {
      BbsFiles.failureCause = NotFoundCause(
          inNodeFolder, reviv, Failure("search", ConfigFileName(BbsFiles.BbsPath), found.code));
      return false;
    }
  }
  if (!ConfigSizeAccepted(found.size)) {
    VersionMismatchStop(SizeMismatch(ConfigFileName(BbsFiles.BbsPath), found.size));
  }
  AssignFile(BbsFiles.configFile, ConfigFileName(BbsFiles.BbsPath));
  if (const DosCode code =
          OpenExistingFile(BbsFiles.configFile, static_cast<uint16_t>(kConfigRecordSize));
      code != 0) {
    ReadAndClearIoResult();
    BbsFiles.failureCause = CauseOf(Failure("open", BbsFiles.configFile.name, code));
    return false;
  }
  BbsFiles.configOpen = true;
  return true;
}

void LoadConfiguration() {
  ReadConfigRecord();
  BbsFiles.configVersion = BbsFiles.config.configVersion;
  // The shared file layers must know how many nodes share the files, and which clock
  // the waits between retries watch, before the first shared transfer.
  SetLockingEnabled(LockingWanted(BbsFiles.config.nodeCount));
  SetDelayMethod(BbsFiles.config.delayMethod);
  if (!ConfigVersionAccepted(BbsFiles.configVersion)) {
    VersionMismatchStop(VersionMismatch(BbsFiles.configFile.name, BbsFiles.configVersion));
  }
  BbsFiles.nodeNumber = BbsFiles.config.nodeNumber;
  BbsFiles.nodeCount = BbsFiles.config.nodeCount;
}

bool OpenNodeFile() {
  if (!OpenNodeFileWithoutLengthening()) return false;
  LengthenNodeFile(BbsFiles.nodeCount);
  ReadNodeRecord(BbsFiles.nodeBuffer, BbsFiles.nodeNumber);
  BbsFiles.nodeBufferRead = true;
  return true;
}

bool OpenChatFile() {
  const ConfigRecord& config = BbsFiles.config;
  const std::string& prefix = config.chatPath.empty() ? config.dataPath : config.chatPath;
  RecordFile& file = BbsFiles.chatFile;
  if (OpenByteFile(file, prefix + "CHAT.SL2") != 0) {
    const DosCode code = CreateFile(file, 1);
    ReadAndClearIoResult();
    if (code != 0) {
      BbsFiles.failureCause = CauseOf(Failure("creation", file.name, code));
      return false;
    }
  }
  LengthenChatFile(BbsFiles.nodeCount);
  BbsFiles.chatOpen = true;
  return true;
}

void CloseIfMarked(RecordFile& file, bool& open) {
  if (!open) return;
  // Unmarked first, as the user file is: a failed close may end the program inside it.
  open = false;
  CloseFile(file);
  ReadAndClearIoResult();  // a failed close changes nothing for the caller
}
}  // namespace

void StartBbsFiles() {
  SetFileOpenMode(kOpenModeReadWriteDenyNone);
  // The user file's part is set by its own start-up step, which comes next.
  BbsFilesState& state = BbsFiles;
  state.BbsPath.clear();
  state.config = ConfigRecord{};
  state.configFile = state.nodeFile = state.chatFile = RecordFile{};
  state.configOpen = state.nodeOpen = state.chatOpen = false;
  state.nodeBufferRead = false;
  state.nodeNumber = state.nodeCount = state.configVersion = 0;
  state.nodeBuffer = NodeRecord{};
  state.failureCause.clear();
}

bool OpenNodeFileWithoutLengthening() {
  const std::array<std::string, 2> names = NodeFileNames(BbsFiles.config, BbsFiles.BbsPath);
  if (const FailedTry inDataPath = OpenNodeFileNamed(names[0]); inDataPath.operation != nullptr) {
    if (const FailedTry inBbsFolder = OpenNodeFileNamed(names[1]);
        inBbsFolder.operation != nullptr) {
      BbsFiles.failureCause = CauseOf(inDataPath) + "; " + CauseOf(inBbsFolder);
      return false;
    }
  }
  BbsFiles.nodeOpen = true;
  return true;
}

bool OpenBbsFiles(BbsFileSet files) {
  bool result = true;
  if (files & kConfigFile) result = OpenConfigFile();
  if (result) LoadConfiguration();
  if (result && (files & kNodeFile)) result = OpenNodeFile();
  if (result && (files & kChatFile)) result = OpenChatFile();
  if (!result) CloseBbsFiles();
  return result;
}

void CloseBbsFiles() {
  CloseIfMarked(BbsFiles.configFile, BbsFiles.configOpen);
  CloseIfMarked(BbsFiles.nodeFile, BbsFiles.nodeOpen);
  CloseIfMarked(BbsFiles.chatFile, BbsFiles.chatOpen);
}

void VersionMismatchStop(const std::string& cause) {
  TraceStop(1, kVersionMismatchLine, "CONFIG.SL2: " + cause);
  ConsoleWrite(kVersionMismatchLine);
  ConsoleWriteLineEnd();
  CloseBbsFiles();
  EndProgram(1);
}

}  // namespace acctinfo
