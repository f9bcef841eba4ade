// DOS region locks on the shared files, taken only when the BBS runs more than one node
// (LockingEnabled, in the module's state: shared_access.h), with another node's hold
// waited out for a while, and the DOS answers that mean file sharing cannot work at all
// turned into the program's end.
//
// Error rule: LockRegion answers 0 or the DOS code of its last attempt, for the caller
// to report. A DOS older than 3.30 (while locking is on) and the codes 1, 6 and 36 end
// the program with exit code 2 after their message.
#pragma once

#include <cstdint>

#include "platform/record_file.h"

namespace acctinfo {

inline constexpr uint8_t kLockOperation = 0;
inline constexpr uint8_t kUnlockOperation = 1;

// A refused region is tried this many times, each try followed by a wait.
inline constexpr int kLockAttempts = 46;
// Ticks waited after each refusal or conflict, about half a second.
inline constexpr int16_t kConflictWaitTicks = 9;

// Locks (operation 0) or unlocks (1) bytes [offset, offset + length) of the file; while
// locking is off, succeeds at once without asking DOS.
DosCode LockRegion(uint8_t operation, const RecordFile& file, uint32_t offset,
                   uint32_t length);

// Ends the program, after an empty line and the message, for codes 1 (no file sharing
// loaded), 6 (invalid handle) and 36 (sharing buffer overflow) of a lock on the file;
// any other code returns.
void ReportShareError(DosCode code, const RecordFile& file);
// The message of such a code; nullptr for a code that is no such failure.
const char* ShareErrorLine(DosCode code);

}  // namespace acctinfo
