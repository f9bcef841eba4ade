// The DOS error codes, and the one table that turns a host's error number (an errno)
// into the code that the layers above act on. This is the only place a DOS code is
// defined: every layer names the codes by these constants. The same errno means
// different things depending on what was being done (EACCES is "access denied" for an
// open but "lock violation" for a lock), so the caller names the kind of call.
//
// Error rule: these are pure lookups; they never fail. An errno that the table does not
// name gets the default code of its kind of call.
#pragma once

#include <cstdint>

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

enum class ErrnoContext : uint8_t { Open, Read, Write, Lock };

DosCode DosCodeForErrno(int error, ErrnoContext context);

// What a code means, in a few words for the sysop ("access denied"); "error" for a code
// that is not named above.
const char* DosCodeMeaning(DosCode code);

}  // namespace acctinfo
