// The PC's services: its interrupts and its tick count. A program that waits for another
// node polls these in its loops, so they are where a hang-up is noticed between the
// console's reads and writes: a caller who is gone ends the program here.
#include <cstdint>

#include "platform/dos/dos_machine.h"
#include "platform/host.h"
#include "platform/pc_services.h"
#include "platform/runtime.h"

namespace acctinfo {

namespace {
void EndIfCallerGone() {
  if (Host().hangupRequested()) HangupStop();
}
}  // namespace

void PcInterrupt(uint8_t number, PcRegisters& registers) {
  Pc().interrupt(number, registers);
  EndIfCallerGone();
}

uint32_t PcReadTickCount() {
  uint32_t count = Pc().readTickCount();
  EndIfCallerGone();
  return count;
}

void PcEnableInterrupts() { Pc().enableInterrupts(); }

void PcExpectClockChanges(int32_t changes) { Pc().expectClockChanges(changes); }

}  // namespace acctinfo
