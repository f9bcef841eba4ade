// The three ways of waiting on the PC timer and the day change that the BIOS-clock wait
// has to make in DOS's place. Every wait first waits for its clock's next change, so that
// it counts whole ticks; only that first short poll keeps the processor. Before each
// release a wait tells the PC how many more changes it needs, which lets a machine that
// can sleep sleep through them.
#include "multitask/waits.h"

#include "multitask/multitasker.h"
#include "platform/pc_services.h"
#include "platform/runtime.h"

namespace acctinfo {

namespace {

struct BiosClockReading {
  uint16_t low;   // low word of the ticks since midnight
  uint8_t flag;   // the midnight flag, which the BIOS clears once it has reported it
};

// The BIOS hands its midnight flag to whoever reads it first, and DOS takes its day
// changes from that same flag, so the reading that takes it must move the date itself.
BiosClockReading ReadBiosClock() {
  PcRegisters registers;
  registers.ax = 0x0000;
  PcInterrupt(0x1A, registers);
  uint8_t flag = LowByte(registers.ax);
  if (flag == 1) AdvanceDosDate();
  return BiosClockReading{registers.dx, flag};
}

uint8_t ReadHundredths() {
  PcRegisters registers;
  registers.ax = 0x2C00;
  PcInterrupt(0x21, registers);
  return LowByte(registers.dx);
}

int32_t ReadTickCounter() { return static_cast<int32_t>(PcReadTickCount()); }

int32_t HundredthsPassed(uint8_t last, uint8_t current) {
  if (current >= last) return current - last;
  return (100 - last) + current;  // past 99: the seconds moved on
}

}  // namespace

uint16_t BiosTicksPassed(uint16_t last, uint16_t current, bool midnight) {
  if (current >= last) return static_cast<uint16_t>(current - last);
  // The day's count ends at 1800AFh, whose low word is 00AFh, and starts again from 0;
  // without the flag the low word has only passed FFFFh, as it does every hour.
  if (midnight) return static_cast<uint16_t>((kLastTickOfDay + 1) - last + current);
  return static_cast<uint16_t>(current - last);
}

int32_t HundredthsForTicks(int16_t n) { return 5 * int32_t{n} + int32_t{n} / 2; }

void WaitBiosClock(int16_t n) {
  uint16_t start = ReadBiosClock().low;
  uint16_t last = start;
  while (last == start) last = ReadBiosClock().low;
  // Kept wider than n: a clock set back makes one huge difference, which must end the
  // wait rather than wrap the count round to a long positive one.
  int32_t remaining = n;
  do {
    PcExpectClockChanges(remaining);
    ReleaseTimeSlice();
    BiosClockReading current = ReadBiosClock();
    // Any flag at all means the count started again, even one that moves no date.
    remaining -= BiosTicksPassed(last, current.low, current.flag != 0);
    last = current.low;
  } while (remaining > 0);
}

void WaitDosClock(int16_t n) {
  int32_t remaining = HundredthsForTicks(n);
  uint8_t first = ReadHundredths();
  uint8_t last = first;
  while (last == first) last = ReadHundredths();
  do {
    PcExpectClockChanges(remaining);
    ReleaseTimeSlice();
    uint8_t current = ReadHundredths();
    remaining -= HundredthsPassed(last, current);
    last = current;
  } while (remaining > 0);
}

void WaitTickCounter(int16_t n) {
  int32_t start = ReadTickCounter();
  int32_t first = start;
  while (first == start) first = ReadTickCounter();
  int32_t target = first + int32_t{n};
  int32_t last = first;
  for (;;) {
    PcExpectClockChanges(target - last);
    ReleaseTimeSlice();
    int32_t now = ReadTickCounter();
    // A count below the last one has started again (midnight, or the clock set back):
    // what was still to wait is counted on from the new count, the fall itself taken as
    // the one tick it is at midnight, so the wait neither hangs nor runs long.
    if (now < last) target = now + (target - last - 1);
    if (target <= now) return;
    last = now;
  }
}

void SetDelayMethod(uint8_t method) { Multitasking.DelayMethod = method; }

void WaitTicks(int16_t n) {
  switch (Multitasking.DelayMethod) {
    case kBiosClockMethod: WaitBiosClock(n); break;
    case kDosClockMethod: WaitDosClock(n); break;
    case kTickCounterMethod: WaitTickCounter(n); break;
    default: break;  // no clock: the wait is skipped, and nothing is released
  }
}

void AdvanceDosDate() {
  CalendarDate date = GetDosDate();
  Multitasking.DaysInMonth[1] = (date.year % 4 == 0) ? 29 : 28;
  date.day += 1;
  if (date.month >= 1 && date.month <= 12 && date.day > Multitasking.DaysInMonth[date.month - 1]) {
    date.day = 1;
    date.month += 1;
  }
  if (date.month > 12) {
    date.month = 1;
    date.year += 1;
  }
  SetDosDate(date);
}

}  // namespace acctinfo
