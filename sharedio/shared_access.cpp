// The shared file access's start-up step and its state; see shared_access.h.
#include "sharedio/shared_access.h"
#include "platform/runtime.h"

namespace acctinfo {

SharedAccessState SharedAccess;

void StartSharedFileAccess() {
  PcRegisters registers;
  registers.ax = 0x3000;
  PcInterrupt(0x21, registers);
  SharedAccess.dosVersionMajor = LowByte(registers.ax);
  SharedAccess.dosVersionMinor = HighByte(registers.ax);
  SharedAccess.LockingEnabled = false;
  PrepareSharedFileTemplate();
}

void SetLockingEnabled(bool enabled) { SharedAccess.LockingEnabled = enabled; }

}  // namespace acctinfo
