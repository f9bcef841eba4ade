// The runtime's PC services: the software interrupts and the BIOS tick count, through
// which the multitasker and wait code alone speak to the machine. Like the rest of the
// runtime they notice a hang-up: a caller who is gone ends the program there, with exit
// code 1 and the exit handlers run.
#pragma once

#include <cstdint>

#include "platform/dos/pc_interrupts.h"

namespace acctinfo {

void PcInterrupt(uint8_t number, PcRegisters& registers);
uint32_t PcReadTickCount();
void PcEnableInterrupts();
// How many more changes of its clock a wait needs before the next release ends it; the
// release may then sleep through them (see DosExpectClockChanges).
void PcExpectClockChanges(int32_t changes);

}  // namespace acctinfo
