// The shared file access's start-up step.
#include "sharedio/shared_access.h"

namespace acctinfo {

void StartSharedFileAccess() {
  PcRegisters registers;
  registers.ax = 0x3000;
  PcInterrupt(0x21, registers);
  DosVersionMajor = LowByte(registers.ax);
  DosVersionMinor = HighByte(registers.ax);
  LockingEnabled = false;
  PrepareSharedFileTemplate();
}

}  // namespace acctinfo
