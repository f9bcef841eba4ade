// The words of DOS that the layers above the runtime are given, and nothing of how DOS is
// emulated: the error codes, the open modes and attribute bits a program passes, the
// calendar date, and the record of the DOS file services' last failure. The runtime's
// headers pass this on; the handle table, the name mapping and the machine stay inside
// platform/dos. This is the only place a DOS code is defined: every layer names the
// codes by these constants.
#pragma once

#include <cstdint>
#include <string>

namespace acctinfo {

using DosCode = uint16_t;

// The codes DOS itself answers.
inline constexpr DosCode kInvalidFunction = 1;  // no file sharing loaded: no locking
inline constexpr DosCode kFileNotFound = 2;
inline constexpr DosCode kPathNotFound = 3;
inline constexpr DosCode kTooManyOpenFiles = 4;
inline constexpr DosCode kAccessDenied = 5;  // also a transfer into another's locked region
inline constexpr DosCode kInvalidHandle = 6;
inline constexpr DosCode kInsufficientMemory = 8;
inline constexpr DosCode kWriteFault = 29;
inline constexpr DosCode kReadFault = 30;
inline constexpr DosCode kSharingViolation = 32;  // never given here; the check names it
inline constexpr DosCode kLockViolation = 33;
inline constexpr DosCode kSharingBufferOverflow = 36;

// The codes the program's runtime gives of its own.
inline constexpr DosCode kShortRead = 100;    // fewer bytes than a whole record
inline constexpr DosCode kShortWrite = 101;   // the disk took fewer bytes than asked
inline constexpr DosCode kFileNotOpen = 103;
inline constexpr DosCode kHeapOverflow = 203;

// The file open modes (DOS function 3Dh's AL) of the program's opens of existing files.
inline constexpr uint8_t kOpenModeReadOnly = 0x00;
inline constexpr uint8_t kOpenModeReadWriteDenyNone = 0x42;

// DOS attribute bits as the find-first mask uses them.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

struct CalendarDate {
  int year;   // e.g. 1996
  int month;  // 1 to 12
  int day;    // 1 to 31
};

// The last failure of the DOS file services (kept by dos_files.cpp), for the sysop's
// trace of a stop that may follow it and for the runtime's look at a hang-up: the code
// answered, the host's errno behind it (0 for a code of DOS's own rules), the file's DOS
// name and its path on the host as that name was mapped (both empty for a handle that is
// not open). Services that succeed leave it as it is.
struct DosFailure {
  DosCode code = 0;
  int hostError = 0;
  std::string name;
  std::string path;
};
const DosFailure& LastDosFailure();

}  // namespace acctinfo
