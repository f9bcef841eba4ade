// The record files' operations, each keeping its code as the I/O result; see
// record_file.h.
#include "platform/record_file.h"

#include "platform/dos/dos_files.h"
#include "platform/runtime_internal.h"

namespace acctinfo {

namespace {
DosCode gIoResult = 0;
uint8_t gOpenMode = 0x02;

// Keeps the code as the I/O result and answers it; a hang-up ends the program here.
DosCode KeepAsIoResult(DosCode code) {
  gIoResult = EndIfHungUp(code);
  return code;
}

FileAccess AccessForOpenMode(uint8_t mode) {
  // The low bits of the DOS open mode give the access; the share bits mean nothing on a
  // host without share modes.
  return (mode & 0x07) == 0 ? FileAccess::ReadOnly : FileAccess::ReadWrite;
}

DosCode TakeOpenResult(RecordFile& file, const DosOpenResult& opened, uint16_t recordSize) {
  if (opened.code != 0) return KeepAsIoResult(opened.code);
  file.isOpen = true;
  file.handle = opened.handle;
  file.recordSize = recordSize == 0 ? 1 : recordSize;
  file.position = 0;
  return KeepAsIoResult(0);
}

// A file reopened while open is closed first: a file variable stands for one open file
// at a time, and the handle of the old one would otherwise stay open for good.
void CloseIfOpen(RecordFile& file) {
  if (!file.isOpen) return;
  DosCloseFile(file.handle);
  file.isOpen = false;
}
}  // namespace

void SetFileOpenMode(uint8_t mode) { gOpenMode = mode; }
uint8_t FileOpenMode() { return gOpenMode; }

DosCode ReadAndClearIoResult() {
  DosCode code = gIoResult;
  gIoResult = 0;
  return code;
}

void AssignFile(RecordFile& file, const std::string& name) {
  file = RecordFile{};
  file.name = name;
}

DosCode OpenExistingFile(RecordFile& file, uint16_t recordSize) {
  CloseIfOpen(file);
  return TakeOpenResult(file, DosOpenFile(file.name, AccessForOpenMode(gOpenMode)), recordSize);
}

DosCode CreateFile(RecordFile& file, uint16_t recordSize) {
  CloseIfOpen(file);
  return TakeOpenResult(file, DosCreateFile(file.name), recordSize);
}

DosCode SeekRecord(RecordFile& file, int32_t record) {
  if (!file.isOpen) return KeepAsIoResult(kFileNotOpen);
  // DOS lets the pointer stand anywhere, even before the start; the transfer that
  // follows finds no bytes there.
  file.position = static_cast<int64_t>(record) * file.recordSize;
  return KeepAsIoResult(0);
}

DosCode ReadRecords(RecordFile& file, void* buffer, uint16_t count) {
  if (!file.isOpen) return KeepAsIoResult(kFileNotOpen);
  const uint32_t bytes = static_cast<uint32_t>(count) * file.recordSize;
  if (bytes == 0) return KeepAsIoResult(0);
  if (file.position < 0) return KeepAsIoResult(kShortRead);
  DosTransferResult moved = DosReadAt(file.handle, file.position, buffer, bytes);
  if (moved.code != 0) return KeepAsIoResult(moved.code);
  file.position += moved.count;
  return KeepAsIoResult(moved.count < bytes ? kShortRead : 0);
}

DosCode WriteRecords(RecordFile& file, const void* buffer, uint16_t count) {
  if (!file.isOpen) return KeepAsIoResult(kFileNotOpen);
  const uint32_t bytes = static_cast<uint32_t>(count) * file.recordSize;
  if (bytes == 0) return KeepAsIoResult(0);
  if (file.position < 0) return KeepAsIoResult(kShortWrite);
  DosTransferResult moved = DosWriteAt(file.handle, file.position, buffer, bytes);
  if (moved.code != 0) return KeepAsIoResult(moved.code);
  file.position += moved.count;
  return KeepAsIoResult(moved.count < bytes ? kShortWrite : 0);
}

DosCode FileSizeInRecords(RecordFile& file, int32_t& records) {
  records = 0;
  if (!file.isOpen) return KeepAsIoResult(kFileNotOpen);
  DosSizeResult size = DosFileSize(file.handle);
  if (size.code != 0) return KeepAsIoResult(size.code);
  // A size of 2 GiB or more has more records than a 32-bit count holds; it is given as
  // the largest count there is rather than wrapped round to a negative one, so that
  // whatever compares it with a record number still sees a file that is long enough.
  const int64_t whole = size.size / file.recordSize;
  records = whole > INT32_MAX ? INT32_MAX : static_cast<int32_t>(whole);
  return KeepAsIoResult(0);
}

bool FillWithZeros(RecordFile& file, int64_t from, int64_t to, int64_t size) {
  if (!file.isOpen || from < 0 || to < from) return false;
  // A fill that a hang-up stopped is left to the ordinary writes, which meet it too.
  return from == to || DosFillZeros(file.handle, from, to, size);
}

DosCode CloseFile(RecordFile& file) {
  if (!file.isOpen) return KeepAsIoResult(kFileNotOpen);
  file.isOpen = false;
  return KeepAsIoResult(DosCloseFile(file.handle));
}

DosCode LockRecordFileRegion(uint8_t operation, const RecordFile& file, uint32_t offset,
                             uint32_t length) {
  // A closed file variable still holds its last handle number, which may by now belong
  // to another file: DOS would refuse the stale handle, and so does this.
  if (!file.isOpen) return kInvalidHandle;
  return EndIfHungUp(DosLockHandleRegion(operation, file.handle, offset, length));
}

}  // namespace acctinfo
