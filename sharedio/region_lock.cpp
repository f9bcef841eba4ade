// The region lock with its waits, and the stop for DOS answers that leave a multinode
// BBS without file sharing.
#include "sharedio/region_lock.h"

#include "multitask/waits.h"
#include "platform/runtime.h"
#include "sharedio/shared_access.h"
#include "sharedio/file_errors.h"

namespace acctinfo {

namespace {

// Region locks came with DOS 3.0, but the program trusts sharing only from 3.30 on.
bool DosNewEnoughForSharing() {
  // The minor number counts only for major version 3: 3.20 fails and 3.30 passes, while 4.0 passes
  // here although its minor number is 0.
  if (SharedAccess.dosVersionMajor != 3) return SharedAccess.dosVersionMajor > 3;
  return SharedAccess.dosVersionMinor >= 30;
}

void StopWithMessage(const char* message, bool emptyLineFirst, const std::string& cause) {
  // The trace comes first, as EndProgram ends the run.
  TraceStop(kFileErrorExitCode, message, cause);
  if (emptyLineFirst) ConsoleWriteLineEnd();
  ConsoleWrite(message);
  ConsoleWriteLineEnd();
  EndProgram(kFileErrorExitCode);
}

}  // namespace

const char* ShareErrorLine(DosCode code) {
  switch (code) {
    case kInvalidFunction: return "Share not detected.  Load SHARE.EXE or equivalent.";
    case kInvalidHandle: return "Invalid file handle";
    case kSharingBufferOverflow: return "SHARE buffer overflow";
    default: return nullptr;
  }
}

void ReportShareError(DosCode code, const RecordFile& file) {
  // A null line marks a code worth retrying, so control goes back to LockRegion's loop.
  if (const char* line = ShareErrorLine(code)) {
    StopWithMessage(line, true, FileFailureCause("lock", FileNameOf(file), code));
  }
}

DosCode LockRegion(uint8_t operation, const RecordFile& file, uint32_t offset,
                   uint32_t length) {
  // Tested before the version, so a single-node BBS still runs on an older DOS.
  if (!SharedAccess.LockingEnabled) return 0;
  if (!DosNewEnoughForSharing()) {
    StopWithMessage("DOS 3.3 or higher is required for running multinode systems.", false,
                    "DOS reports version " + IntToStr(SharedAccess.dosVersionMajor) + "." +
                        IntToStr(SharedAccess.dosVersionMinor));
  }
  DosCode code = 0;
  int attempts = 0;
  // Unlocking takes the same loop. A region that stays refused costs 46 tries of 9 ticks, 414
  // ticks or about 23 seconds, since the last refusal is waited out too.
  do {
    code = LockRecordFileRegion(operation, file, offset, length);
    if (code == 0) break;
    // Called before the wait, so that codes 1, 6 and 36 end the program at once instead of being
    // retried.
    ReportShareError(code, file);
    WaitTicks(kConflictWaitTicks);
    ++attempts;
  } while (attempts < kLockAttempts);
  return code;
}

}  // namespace acctinfo
