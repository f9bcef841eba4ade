// Timed waits on the PC timer (about 18.2 ticks a second) that give the processor away
// while they wait, and the DOS date kept right when a wait takes the BIOS midnight flag
// that DOS would otherwise have seen.
//
// Error rule: no wait fails or reports anything. Every wait ends after about the ticks
// asked for, whatever the clock does (midnight, the hourly wrap, a clock set back), and
// a DelayMethod outside 0 to 2 makes every wait return at once.
#pragma once

#include <cstdint>

#include "platform/dos/dos_machine.h"

namespace acctinfo {

// The values of DelayMethod: the clocks that waits watch. Any other value has no clock,
// and every wait returns at once; the tests and the fuzz inputs use kNoClockMethod for
// that.
inline constexpr uint8_t kBiosClockMethod = 0;    // the BIOS time-of-day service, INT 1Ah
inline constexpr uint8_t kDosClockMethod = 1;     // the DOS time's hundredths, function 2Ch
inline constexpr uint8_t kTickCounterMethod = 2;  // the tick count in the BIOS data area
inline constexpr uint8_t kNoClockMethod = 3;

// The clock that waits watch. Detection sets it to kBiosClockMethod; the BBS
// configuration then sets it, unchecked.
extern uint8_t DelayMethod;

// Month lengths, January first; AdvanceDosDate rewrites February each time it runs.
extern int16_t DaysInMonth[12];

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
