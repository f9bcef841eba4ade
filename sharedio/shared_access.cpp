// The shared file access's start-up step and its state; see shared_access.h.
#include "sharedio/shared_access.h"
#include "multitask/multitasker.h"

namespace acctinfo {

SharedAccessState SharedAccess;

void StartSharedFileAccess() {
  const DosVersion version = AskDosVersion();
  SharedAccess.dosVersionMajor = version.major;
  SharedAccess.dosVersionMinor = version.minor;
  SharedAccess.LockingEnabled = false;
  PrepareSharedFileTemplate();
}

void SetLockingEnabled(bool enabled) { SharedAccess.LockingEnabled = enabled; }

}  // namespace acctinfo
