// The machine as the program sees it: the PC services it calls (the DOS version, the
// multitasker probes, each answered as plain DOS answers them, the releases of the time
// slice, INT 1Ah's tick count with its midnight flag, DOS function 2Ch's time of day, the
// tick count of the BIOS data area) and the DOS date, all computed over the host's clocks.
// The services in force are a record, Pc(), so that a test of the multitasker code can put
// a scripted machine in their place; it hands whatever it does not script on to these.
//
// Error rule: nothing here fails. A monotonic clock that cannot be read is taken as one
// tick on from its last reading, a wall clock or time zone that cannot be had puts the
// start at 1980-01-01, midnight; a request the machine has no answer for leaves the
// registers as they were.
#pragma once

#include <cstdint>

#include "platform/dos/dos_vocabulary.h"
#include "platform/dos/pc_interrupts.h"

namespace acctinfo {

// The PC timer ticks 1193182 / 65536 times a second, about 18.2 times.
inline constexpr int64_t kTimerHertz = 1193182;
inline constexpr int64_t kTimerDivisor = 65536;
inline constexpr int64_t kMicrosecondsPerSecond = 1000000;
// A tick, rounded down: 54925 microseconds.
inline constexpr int64_t kMicrosecondsPerTick =
    kMicrosecondsPerSecond * kTimerDivisor / kTimerHertz;

// Anchors the clocks: the host's wall clock and monotonic clock read together, once.
// The first start-up step of the runtime.
void StartDosClock();

void DosInterrupt(uint8_t number, PcRegisters& registers);
uint32_t DosReadTickCount();  // the BIOS data area count at 0040h:006Ch
void DosEnableInterrupts();
// A wait tells the machine, before it releases the time slice, how many more changes of
// its clock it needs: the release then sleeps through them in one pause instead of
// waking at each, and the wait still ends at the same change.
void DosExpectClockChanges(int32_t changes);
// The DOS date, from the same clock as the BIOS tick count and its midnight flag, so that
// the two never disagree. DOS and the BIOS share one midnight flag, and DOS moves its
// date on only when it reads the flag itself: each flag that the BIOS tick service
// handed to the program is a day change that the DOS date does not make (the program
// makes it in DOS's place).
CalendarDate DosToday();

struct PcServices {
  void (*interrupt)(uint8_t number, PcRegisters& registers);
  uint32_t (*readTickCount)();
  void (*enableInterrupts)();
  void (*expectClockChanges)(int32_t changes);
};

// The PC services in force: the Dos* answers above unless a test put others in place.
PcServices& Pc();
// The Dos* answers themselves, to put back in Pc().
PcServices DosPcServices();

}  // namespace acctinfo
