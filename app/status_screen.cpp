// Finding the caller, the abort poll, the walk through the screen's table and the
// report's outer steps; see status_screen.h.
#include "app/status_screen.h"

#include <span>
#include <string_view>
#include <utility>

#include "app/command_line.h"
#include "app/level_message.h"
#include "app/level_naming.h"
#include "app/status_rows.h"
#include "bbsfiles/bbs_files.h"
#include "bbsfiles/user_file.h"
#include "platform/console_encoded.h"
#include "platform/record_file.h"
#include "platform/runtime.h"

namespace acctinfo {

namespace {
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kSpace = 32;
// The local configuration's bytes, read once per run.
uint8_t gConfigBytes[kConfigRecordSize];
}  // namespace

// True when the local configuration is the one OpenBbsFiles read.
bool ReadLocalConfigRecord() {
  // The node's own folder is the current one: its CONFIG.SL2 says which node this is,
  // even when the BBS's main configuration was found through REVIV. Where that is the
  // very file OpenBbsFiles read (the node's folder is the BBS's), its record is the one
  // read there, and its bytes are not read a second time.
  RecordFile file;
  AssignFile(file, "CONFIG.SL2");
  if (BbsFiles.configOpen && NameLeadsToOpenFile(file.name, BbsFiles.configFile)) {
    StatusReport.LocalConfig = BbsFiles.config;
    return true;
  }
  const uint16_t recordSize = static_cast<uint16_t>(kConfigRecordSize);
  StopOnIoError(OpenExistingFile(file, recordSize), "open", file.name);
  StopOnIoError(ReadRecords(file, gConfigBytes, 1), "read", file.name);
  CloseFile(file);  // only read from; a failed close loses nothing
  StatusReport.LocalConfig = DecodeConfigRecord(gConfigBytes);
  return false;
}

void ReadLocalConfig() {
  // With one configuration for both, this node's record is the one OpenBbsFiles read
  // moments before, under no lock then as now: a node that rewrote it in between would
  // have raced the door's read either way, so it is not asked of the server again. With
  // REVIV the two configurations may name different nodes, and the record is read.
  if (ReadLocalConfigRecord() && BbsFiles.nodeBufferRead &&
      StatusReport.LocalConfig.nodeNumber == BbsFiles.nodeNumber) {
    StatusReport.CallerNode = BbsFiles.nodeBuffer;
    return;
  }
  ReadNodeRecord(StatusReport.CallerNode, StatusReport.LocalConfig.nodeNumber);
}

void CheckAbort() {
  if (!KeyWaiting()) return;
  const uint8_t code = ReadKeyCode();
  if (code != kSpace && code != kCtrlC) return;
  CloseUserFile();
  CloseBbsFiles();
  ConsoleSetForeground(4);
  ConsoleWrite("ABORTED!");
  ConsoleSetForeground(15);
  EndProgram(1);
}

void WriteStatusRows(bool colour) {
  const StatusReportState& report = StatusReport;
  const StatusTable table = BuildStatusTable(
      report.LocalConfig, report.CallerRecord, report.LevelNameText,
      std::span(report.MessageLines.data(), static_cast<size_t>(report.MessageLineCount)));
  // A poll stands between each stretch and the next.
  bool first = true;
  WalkStatusTable(
      table, colour, ConsoleEncoderState(),
      [](std::string_view bytes, const ConsoleEncoder& after, void* firstStretch) {
        if (!std::exchange(*static_cast<bool*>(firstStretch), false)) CheckAbort();
        ConsoleWriteEncoded(bytes, after);
      },
      &first);
}

void ShowAccountStatus() {
  ReadLocalConfig();
  // The 32-bit record number goes on whole; the user file refuses one that names no
  // record. Fields that a short record does not reach read as zero.
  ReadUserRecord(StatusReport.CallerRecord, StatusReport.CallerNode.userRecordNumber);
  LoadLevelMessage();
  FindLevelName();
  WriteStatusRows(StatusReport.GraphicsMode == "C");
  ReadKeyCode();  // any key; not echoed, not used
  ConsoleClearScreen();
  CloseUserFile();
}

}  // namespace acctinfo
