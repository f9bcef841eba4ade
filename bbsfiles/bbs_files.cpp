// Finding the BBS directory and opening the BBS's configuration, node and chat files:
// the order of the checks, the settings taken from the configuration for the shared
// file layers, and the close that undoes it all.
#include "bbsfiles/bbs_files.h"

#include "bbsfiles/bbs_records.h"
#include "multitask/waits.h"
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

// Opens an existing file with record size 1; a failed open leaves no code behind.
bool OpenByteFile(RecordFile& file, const std::string& name) {
  AssignFile(file, name);
  const bool opened = OpenExistingFile(file, 1) == 0;
  TakeIoResult();
  return opened;
}

bool OpenConfigFile() {
  FoundFile found{};
  // The BBS directory from the environment is only a fallback for a door that was not
  // started in a directory holding the configuration; one already known is kept.
  if (!FindConfigFile(found) && BbsFiles.BbsPath.empty()) {
    BbsFiles.BbsPath = BbsPathFromReviv(EnvironmentValue("REVIV"));
    FindConfigFile(found);
  }
  if (found.code != 0) return false;
  if (!ConfigSizeAccepted(found.size)) VersionMismatchStop();
  AssignFile(BbsFiles.configFile, ConfigFileName(BbsFiles.BbsPath));
  if (OpenExistingFile(BbsFiles.configFile, static_cast<uint16_t>(kConfigRecordSize)) != 0) {
    TakeIoResult();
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
  if (!ConfigVersionAccepted(BbsFiles.configVersion)) VersionMismatchStop();
  BbsFiles.nodeNumber = BbsFiles.config.nodeNumber;
  BbsFiles.nodeCount = BbsFiles.config.nodeCount;
}

bool OpenNodeFile() {
  if (!OpenNodeFileWithoutLengthening()) return false;
  LengthenNodeFile(BbsFiles.nodeCount);
  ReadNodeRecord(BbsFiles.nodeBuffer, BbsFiles.nodeNumber);
  return true;
}

bool OpenChatFile() {
  const ConfigRecord& config = BbsFiles.config;
  const std::string& prefix = config.chatPath.empty() ? config.dataPath : config.chatPath;
  RecordFile& file = BbsFiles.chatFile;
  if (!OpenByteFile(file, prefix + "CHAT.SL2")) {
    const bool created = CreateFile(file, 1) == 0;
    TakeIoResult();
    if (!created) return false;
  }
  LengthenChatFile(BbsFiles.nodeCount);
  BbsFiles.chatOpen = true;
  return true;
}

void CloseIfMarked(RecordFile& file, bool& open) {
  if (!open) return;
  CloseFile(file);
  TakeIoResult();  // a failed close changes nothing for the caller
  open = false;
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
  state.nodeNumber = state.nodeCount = state.configVersion = 0;
  state.nodeBuffer = NodeRecord{};
}

bool OpenNodeFileWithoutLengthening() {
  const std::array<std::string, 2> names = NodeFileNames(BbsFiles.config, BbsFiles.BbsPath);
  if (!OpenByteFile(BbsFiles.nodeFile, names[0]) && !OpenByteFile(BbsFiles.nodeFile, names[1])) {
    return false;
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

void VersionMismatchStop() {
  ConsoleWrite(kVersionMismatchLine);
  ConsoleWriteLineEnd();
  CloseBbsFiles();
  EndProgram(1);
}

}  // namespace acctinfo
