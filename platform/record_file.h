// Record files in the DOS manner, the runtime's file variables: a name, an open state,
// a DOS handle, a record size and a file pointer, with transfers of whole records and
// the open mode in which existing files are opened.
//
// Error rule: every operation returns its DOS or runtime error code (0 for success, 100
// short read, 101 short write, 103 file not open) and keeps it as the I/O result, which
// ReadAndClearIoResult() answers; the zero fill only says whether it filled, and the
// region lock, as DOS does, keeps no I/O result. An operation that a hang-up interrupted
// ends the program on the hang-up road instead.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos_vocabulary.h"

namespace acctinfo {

// The file open mode for opens of existing record files (kOpenMode*); start-up sets it
// to read/write with deny-none sharing.
void SetFileOpenMode(uint8_t mode);
uint8_t FileOpenMode();

struct RecordFile {
  std::string name;  // as the program formed it, in DOS form; the host keeps it whole
  bool isOpen = false;
  uint16_t handle = 0;
  uint16_t recordSize = 128;
  int64_t position = 0;  // the file pointer, in bytes
};

void AssignFile(RecordFile& file, const std::string& name);
DosCode OpenExistingFile(RecordFile& file, uint16_t recordSize);  // in the open mode
DosCode CreateFile(RecordFile& file, uint16_t recordSize);        // create or truncate
DosCode SeekRecord(RecordFile& file, int32_t record);
DosCode ReadRecords(RecordFile& file, void* buffer, uint16_t count);  // short: 100
DosCode WriteRecords(RecordFile& file, const void* buffer, uint16_t count);  // short: 101
DosCode FileSizeInRecords(RecordFile& file, int32_t& records);
DosCode CloseFile(RecordFile& file);
// Zero bytes over [from, to), counted in bytes whatever the record size, written at once
// while the file is still `size` bytes long. True when they are all in place; false,
// with no I/O result left behind, when they must be made by ordinary writes (the host's
// fillZeros says what is left then). The file pointer does not move.
bool FillWithZeros(RecordFile& file, int64_t from, int64_t to, int64_t size);

// The code that the last record-file operation kept as its I/O result, which is then
// cleared to 0: each operation keeps its own, so a code not read here is lost at the next.
DosCode ReadAndClearIoResult();

// DOS function 5Ch on the file's handle: operation 0 locks, 1 unlocks the bytes
// [offset, offset + length). Answers the DOS code (6 for a file that is not open) and,
// as DOS does, leaves no I/O result behind.
DosCode LockRecordFileRegion(uint8_t operation, const RecordFile& file, uint32_t offset,
                             uint32_t length);

}  // namespace acctinfo
