// The BBS's own files as this door finds them: the BBS folder (the current one, or
// the one the REVIV variable names), the configuration in CONFIG.SL2 checked for size
// and version and kept in memory, and the node file NODES.SL2 (with, on request, the
// chat file CHAT.SL2) opened in the shared mode and lengthened so that every configured
// node has a record.
//
// Error rule: OpenBbsFiles returns false when a file cannot be found or opened, after
// closing what it opened. A configuration of the wrong size or version ends the program
// with "Version mismatch -- Please run CONFIG program" and exit code 1. Record transfers
// report their own failures and end the program with exit code 2; a failed seek or size
// query ends it with the runtime-error line. Closing never fails.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bbsfiles/layouts.h"
#include "platform/record_file.h"
#include "platform/runtime.h"
#include "sharedio/shared_file.h"

namespace acctinfo {

// Which BBS files to open, one bit per file.
using BbsFileSet = uint8_t;
inline constexpr BbsFileSet kConfigFile = 1 << 0;  // CONFIG.SL2
inline constexpr BbsFileSet kNodeFile = 1 << 1;    // NODES.SL2
inline constexpr BbsFileSet kChatFile = 1 << 2;    // CHAT.SL2

// The BBS data files' state, one record owned by this module: the BBS folder, the
// configuration, the open BBS files and what the program keeps from the configuration
// about them, and the user file (user_file.h) with the exit handler that its start-up
// replaced. StartBbsFiles and StartUserFile, the module's start-up steps, set it; the
// opens fill it.
struct BbsFilesState {
  // The BBS folder as a prefix for file names: empty (the current folder) until
  // REVIV supplies it, and then kept for the rest of the run.
  std::string BbsPath;
  // The configuration read from the located CONFIG.SL2; all zero until it is read.
  ConfigRecord config;
  RecordFile configFile;  // record size 6858: one record, the whole file
  RecordFile nodeFile;    // record size 1: positions in bytes
  RecordFile chatFile;    // record size 1
  bool configOpen = false;
  bool nodeOpen = false;
  bool chatOpen = false;
  int16_t nodeNumber = 0;
  int16_t nodeCount = 0;
  int16_t configVersion = 0;
  NodeRecord nodeBuffer{};  // this node's record, read when the node file is opened
  bool nodeBufferRead = false;
  // USER.SL2, from the data path.
  SharedFile userFile;
  // The exit handler in force before StartUserFile put the user file's in front of it.
  ExitHandler replacedExitHandler = nullptr;
  // Why the last OpenBbsFiles or OpenUserFile that failed did, for the sysop's trace:
  // each search or open that failed, with its path and its code.
  std::string failureCause;
};
extern BbsFilesState BbsFiles;

// The start-up step: later opens of existing files are read/write with deny-none
// sharing, no BBS file is open, BbsPath is empty and the configuration zero.
void StartBbsFiles();

// Opens the files of the set, which must hold kConfigFile; true when all are open.
bool OpenBbsFiles(BbsFileSet files);
// Closes each open BBS file; calling it again does nothing.
void CloseBbsFiles();

// The node file as OpenBbsFiles finds and opens it (the configuration must be loaded),
// but neither lengthened nor read: for the sysop's preview of a screen, which writes
// nothing. True when it is open; CloseBbsFiles closes it.
bool OpenNodeFileWithoutLengthening();

// Zeroes the configuration and reads it from the open configuration file.
void ReadConfigRecord();

// Record `node` of the open node file.
void ReadNodeRecord(NodeRecord& buffer, int16_t node);
// Record `node` as ReadNodeRecord gives it once the open has lengthened the file for
// nodeCount nodes, from a node file opened without the lengthening: a record that the
// lengthening would write reads as its zeros, and nothing is written.
void ReadNodeRecordAsLengthened(NodeRecord& buffer, int16_t node, int16_t nodeCount);
void WriteNodeRecord(const NodeRecord& buffer, int16_t n);
int16_t NodeRecordCount();  // whole records only

// Record n of the open chat file, 512 bytes.
void WriteChatRecord(const uint8_t* buffer, int16_t n);
int16_t ChatRecordCount();  // whole records only

// "Version mismatch -- Please run CONFIG program", the BBS files closed, exit code 1; the
// cause (the configuration's size or version) goes to the sysop's trace.
inline constexpr const char* kVersionMismatchLine = "Version mismatch -- Please run CONFIG program";
[[noreturn]] void VersionMismatchStop(const std::string& cause);

}  // namespace acctinfo
