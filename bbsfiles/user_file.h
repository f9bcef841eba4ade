// The BBS's user file USER.SL2, opened from the configured data folder as a shared
// record file, one user record read at a time, and closed at every end of the program
// by an exit handler, which also releases a header lock still held.
//
// Error rule: OpenUserFile returns false, writing nothing, when the file cannot be
// opened. A record that cannot be read (past the end of the file, or a record number
// of 0 or below, which names none) ends the program with the READ report and exit code
// 2. Closing never fails.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bbsfiles/bbs_files.h"
#include "bbsfiles/layouts.h"
#include "sharedio/shared_file.h"

namespace acctinfo {

// The most of a user record the program keeps; a longer record is cut to this.
using UserRecordBuffer = std::array<uint8_t, kUserRecordBufferSize>;

// The start-up step, the last of the program's own: the user file (BbsFiles.userFile)
// starts as the closed template, and UserFileExitHandler goes in front of the exit
// handlers.
void StartUserFile();

// Opens dataPath followed by "USER.SL2" (no other folder) and reads its header.
bool OpenUserFile();
// That name, for the configuration given.
std::string UserFileName(const ConfigRecord& config);

// User record n, counted from 1, into the buffer: the first min(recordSize, 256) bytes
// of the record; bytes past a shorter record are zero.
void ReadUserRecord(UserRecordBuffer& buffer, int32_t n);
// The same, decoded.
void ReadUserRecord(UserRecord& record, int32_t n);

// Record numbers name a record from 1 on; ReadUserRecord stops on any other.
bool NamesUserRecord(int32_t n);
// The bytes ReadUserRecord reads of record n in a file with this header: where they
// begin, and how many (the first min(recordSize, 256) bytes of the record).
struct UserRecordSpan {
  int32_t position;
  uint16_t length;
};
UserRecordSpan UserRecordBytes(const UserFileHeader& header, int32_t n);

// Closes the user file, releasing a held header lock; does nothing when it is closed.
void CloseUserFile();

// Run by the end of the program: hands on to the handler it replaced, closes the file.
void UserFileExitHandler();

}  // namespace acctinfo
