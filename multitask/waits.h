// Timed waits on the PC timer (about 18.2 ticks a second) that give the processor away
// while they wait, and the DOS date kept right when a wait takes the BIOS midnight flag
// that DOS would otherwise have seen.
//
// Error rule: no wait fails or reports anything. Every wait ends after about the ticks
// asked for, whatever the clock does (midnight, the hourly wrap, a clock set back), and
// a DelayMethod outside 0 to 2 makes every wait return at once.
#pragma once

#include <cstdint>

#include "multitask/multitask_state.h"

namespace acctinfo {

// The clock that the BBS configuration names, handed over once it has been read: every
// later wait watches it. Kept unchecked, as the configuration gives it.
void SetDelayMethod(uint8_t method);

// Waits n ticks by the method DelayMethod names. Zero or fewer still waits for the
// clock's next change and releases the time slice once.
void WaitTicks(int16_t n);

void WaitBiosClock(int16_t n);    // method 0
void WaitDosClock(int16_t n);     // method 1
void WaitTickCounter(int16_t n);  // method 2

// Moves the DOS date on by one day (every fourth year a leap year, no other rule).
void AdvanceDosDate();

// The hundredths of a second method 1 counts for n ticks: 5.5 to a tick, truncated.
int32_t HundredthsForTicks(int16_t n);

// The ticks that passed between two low words of the BIOS count, the later one having
// come with the midnight flag or not.
uint16_t BiosTicksPassed(uint16_t last, uint16_t current, bool midnight);

}  // namespace acctinfo
