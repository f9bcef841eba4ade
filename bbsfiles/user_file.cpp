// The user file: where it is looked for, how a record is read into the program's
// 256-byte buffer whatever the record length the header gives, and its exit handler.
#include "bbsfiles/user_file.h"

#include "bbsfiles/bbs_files.h"
#include "platform/runtime.h"
#include "sharedio/file_errors.h"
#include "sharedio/shared_access.h"

namespace acctinfo {

void StartUserFile() {
  BbsFiles.userFile = SharedAccess.SharedFileTemplate;  // the empty record, closed
  // Saving ourselves as the handler we replaced would make the chain run for ever.
  if (CurrentExitHandler() == UserFileExitHandler) return;
  BbsFiles.replacedExitHandler = CurrentExitHandler();
  SetExitHandler(UserFileExitHandler);
}

bool OpenUserFile() {
  AssignFile(BbsFiles.userFile.file, UserFileName(BbsFiles.config));
  if (SharedOpen(BbsFiles.userFile)) return true;
  // The open's code is dropped; the record of the DOS services' last failure has it.
  BbsFiles.failureCause = FileFailureCause("open", BbsFiles.userFile.file.name, 0);
  return false;
}

std::string UserFileName(const ConfigRecord& config) {
  // USER.SL2 lives only in the data folder: a copy anywhere else belongs to no BBS.
  return config.dataPath + "USER.SL2";
}

void ReadUserRecord(UserRecordBuffer& buffer, int32_t n) {
  buffer.fill(0);
  // Record numbers start at 1; a lower one would read the header or the bytes before
  // the first record as a user, so it is treated as a record that is not there.
  if (!NamesUserRecord(n)) {
    // Reported as the short read that a read past the end of the file ends with.
    ReportFileError(BbsFiles.userFile.file, FileErrorKind::Read, kShortRead);
    return;  // not reached: a READ report ends the program
  }
  // Every field the screen shows lies within the buffer's 256 bytes, so a longer record
  // is read only that far.
  SharedReadRecord(BbsFiles.userFile, n, buffer.data(), static_cast<uint16_t>(buffer.size()));
}

bool NamesUserRecord(int32_t n) { return n >= 1; }

UserRecordSpan UserRecordBytes(const UserFileHeader& header, int32_t n) {
  return {RecordPosition(header.recordSize, header.dataOffset, n),
          SharedReadLength(header.recordSize, static_cast<uint16_t>(kUserRecordBufferSize))};
}

void ReadUserRecord(UserRecord& record, int32_t n) {
  UserRecordBuffer buffer;
  ReadUserRecord(buffer, n);
  record = DecodeUserRecord(buffer);
}

void CloseUserFile() { SharedClose(BbsFiles.userFile); }

void UserFileExitHandler() {
  SetExitHandler(BbsFiles.replacedExitHandler);
  if (BbsFiles.userFile.isOpen) CloseUserFile();
}

}  // namespace acctinfo
