// Finding the BBS directory and opening the BBS's configuration, node and chat files:
// the order of the checks, the settings taken from the configuration for the shared
// file layers, and the close that undoes it all.
#include "bbsfiles/bbs_files.h"

#include "bbsfiles/bbs_records.h"
#include "multitask/waits.h"
#include "sharedio/retry.h"

namespace acctinfo {

std::string BbsPath;
ConfigRecord BbsConfig;
BbsFileState BbsFiles;

namespace {
constexpr uint8_t kFindOrdinaryFile = kAttrReadOnly | kAttrArchive;
constexpr size_t kRevivLength = 60;
constexpr int16_t kFirstAcceptedVersion = 200;

bool FindConfigFile(FoundFile& found) {
  AddBackslash(BbsPath);
  found = FindFirstFile(BbsPath + "CONFIG.SL2", kFindOrdinaryFile);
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
  if (!FindConfigFile(found) && BbsPath.empty()) {
    BbsPath = EnvironmentValue("REVIV").substr(0, kRevivLength);
    FindConfigFile(found);
  }
  if (found.code != 0) return false;
  if (found.size != static_cast<int64_t>(kConfigRecordSize)) VersionMismatchStop();
  AssignFile(BbsFiles.configFile, BbsPath + "CONFIG.SL2");
  if (OpenExistingFile(BbsFiles.configFile, static_cast<uint16_t>(kConfigRecordSize)) != 0) {
    TakeIoResult();
    return false;
  }
  BbsFiles.configOpen = true;
  return true;
}

void LoadConfiguration() {
  ReadConfigRecord();
  BbsFiles.configVersion = BbsConfig.configVersion;
  // The shared file layers must know how many nodes share the files, and which clock
  // the waits between retries watch, before the first shared transfer.
  LockingEnabled = BbsConfig.nodeCount > 1;
  DelayMethod = BbsConfig.delayMethod;
  if (BbsFiles.configVersion < kFirstAcceptedVersion) VersionMismatchStop();
  BbsFiles.nodeNumber = BbsConfig.nodeNumber;
  BbsFiles.nodeCount = BbsConfig.nodeCount;
}

bool OpenNodeFile() {
  if (!OpenByteFile(BbsFiles.nodeFile, BbsConfig.dataPath + "NODES.SL2") &&
      !OpenByteFile(BbsFiles.nodeFile, BbsPath + "NODES.SL2")) {
    return false;
  }
  BbsFiles.nodeOpen = true;
  LengthenNodeFile(BbsFiles.nodeCount);
  ReadNodeRecord(BbsFiles.nodeBuffer, BbsFiles.nodeNumber);
  return true;
}

bool OpenChatFile() {
  const std::string& prefix = BbsConfig.chatPath.empty() ? BbsConfig.dataPath : BbsConfig.chatPath;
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
  BbsFiles = BbsFileState{};
  BbsPath.clear();
  BbsConfig = ConfigRecord{};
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
  ConsoleWrite("Version mismatch -- Please run CONFIG program");
  ConsoleWriteLineEnd();
  CloseBbsFiles();
  EndProgram(1);
}

}  // namespace acctinfo
