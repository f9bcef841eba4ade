// The PC services as this program's machine answers them: the multitasker probes find
// plain DOS 7.10, and the clocks (the BIOS tick count with its midnight flag, the DOS time
// of day, the tick count in the BIOS data area) and the DOS date are all computed from the
// host's monotonic clock, anchored once, at start-up, to the local time of day. Each
// clock being a function of one steady time, the host knows when it will next change:
// a release of the time slice sleeps until the clock the program last read changes (or
// has changed as many times as the wait said it still needs), and a reading that would
// repeat a value already given twice in a row sleeps until then first, so that a wait
// wakes a few times, not thousands. Requests this machine has no answer for leave the
// registers as they were.
#include "platform/dos/dos_machine.h"

#include <chrono>
#include <cstdint>

#include "platform/host.h"

namespace acctinfo {

namespace {

constexpr int64_t kMicrosecondsPerDay = 86400 * kMicrosecondsPerSecond;
constexpr int64_t kMicrosecondsPerHundredth = 10000;
constexpr int64_t kHundredthsPerDay = kMicrosecondsPerDay / kMicrosecondsPerHundredth;

// The moment of start-up on both clocks. The local time is worked out from the wall
// clock's reading only when a clock is first read: most runs never wait, and so never
// load the time zone.
struct ClockAnchor {
  bool wallKnown = false;
  HostWallTime wall{};
  int64_t monotonic = 0;  // microseconds
  bool converted = false;
  int64_t localDays = 0;  // the local date at start-up, in days since 1970-01-01
  int64_t localMicrosecond = 0;  // of that day
};

// A moment on the PC's clock: the local day, counted from the day of start-up, and the
// microsecond of that day.
struct PcTime {
  int64_t day;
  int64_t microsecond;
};

enum class PcClock : uint8_t { None, Ticks, Hundredths };

// The last value the program was given of a clock, and how many readings in a row gave
// it (counted up to 2, which is all the rule below needs).
struct GivenReading {
  PcClock clock = PcClock::None;
  int64_t value = 0;
  int timesInARow = 0;
};

ClockAnchor gAnchor;
int64_t gLastMonotonic = 0;
GivenReading gGiven;
int64_t gLastBiosDay = 0;  // the day of the last INT 1Ah reading, for the midnight flag
int gDayChangesTaken = 0;  // midnight flags that INT 1Ah handed to the program
int32_t gExpectedChanges = 1;  // changes the next release may sleep through

int64_t FloorDivide(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  return (value % divisor < 0) ? quotient - 1 : quotient;
}

// A monotonic clock that cannot be read is taken as one tick on from its last reading,
// so that a wait still comes to an end.
int64_t ReadMonotonic() {
  int64_t now = 0;
  if (!Host().monotonicNow(now)) {
    gLastMonotonic += kMicrosecondsPerTick;
  } else {
    gLastMonotonic = now;
  }
  return gLastMonotonic;
}

// A wall clock or time zone that fails puts the start at DOS's own first date, midnight.
void ConvertAnchorOnce() {
  if (gAnchor.converted) return;
  gAnchor.converted = true;
  HostLocalTime local{};
  if (!gAnchor.wallKnown || !Host().localTime(gAnchor.wall, local)) {
    gAnchor.localDays = std::chrono::sys_days{std::chrono::year{1980} / 1 / 1}
                            .time_since_epoch()
                            .count();
    gAnchor.localMicrosecond = 0;
    return;
  }
  std::chrono::sys_days date{std::chrono::year{local.year} /
                             std::chrono::month{static_cast<unsigned>(local.month)} /
                             std::chrono::day{static_cast<unsigned>(local.day)}};
  gAnchor.localDays = date.time_since_epoch().count();
  const int second = local.second > 59 ? 59 : local.second;  // a leap second holds at 59
  gAnchor.localMicrosecond =
      (int64_t{local.hour} * 3600 + local.minute * 60 + second) * kMicrosecondsPerSecond +
      gAnchor.wall.nanoseconds / 1000;
}

PcTime Now() {
  ConvertAnchorOnce();
  const int64_t local = gAnchor.localMicrosecond + (ReadMonotonic() - gAnchor.monotonic);
  const int64_t day = FloorDivide(local, kMicrosecondsPerDay);
  return PcTime{day, local - day * kMicrosecondsPerDay};
}

uint32_t TicksOfDay(int64_t microsecond) {
  const int64_t ticks = microsecond * kTimerHertz / (kTimerDivisor * kMicrosecondsPerSecond);
  return ticks > kLastTickOfDay ? kLastTickOfDay : static_cast<uint32_t>(ticks);
}

// The first microsecond of the day that gives this tick count.
int64_t TickStart(int64_t ticks) {
  const int64_t scaled = ticks * kTimerDivisor * kMicrosecondsPerSecond;
  return (scaled + kTimerHertz - 1) / kTimerHertz;
}

// The clock's value at a moment, the day included, so that no two moments a day apart
// give the same value. This and TakeReading are kept out of line: each has several
// callers, and one copy of their code keeps the door's resident memory down (the door's
// code is mapped in 64 KB steps, so a few hundred bytes can cost a step).
[[gnu::noinline]] int64_t ClockValue(PcClock clock, const PcTime& time) {
  if (clock == PcClock::Hundredths) {
    return time.day * kHundredthsPerDay + time.microsecond / kMicrosecondsPerHundredth;
  }
  return time.day * (int64_t{kLastTickOfDay} + 1) + TicksOfDay(time.microsecond);
}

// A wait counts the hundredths over 100 from one reading to the next, so it must see
// them at least every 99; 50 leaves a late wake-up half a second to spare.
constexpr int32_t kMostHundredthsInOnePause = 50;

// How long until the clock has changed this many times from this moment on. The day's
// last tick, held at 1800AFh, lasts until midnight, where the count starts again from 0.
// A pause over several ticks ends no later than the start of that last tick: a wait on
// the data-area count takes the fall at midnight as one tick from the count it last
// saw, which must then be 1800AFh.
int64_t MicrosecondsToChanges(PcClock clock, const PcTime& time, int32_t changes) {
  if (changes < 1) changes = 1;
  if (clock == PcClock::Hundredths) {
    if (changes > kMostHundredthsInOnePause) changes = kMostHundredthsInOnePause;
    return changes * kMicrosecondsPerHundredth - time.microsecond % kMicrosecondsPerHundredth;
  }
  const uint32_t ticks = TicksOfDay(time.microsecond);
  if (ticks >= kLastTickOfDay) return kMicrosecondsPerDay - time.microsecond;
  const int64_t wanted = int64_t{ticks} + changes;
  return TickStart(wanted < kLastTickOfDay ? wanted : kLastTickOfDay) - time.microsecond;
}

// Rounded up to whole milliseconds, as the host's idle counts them, so that the pause
// never ends before the change. Never below 0, which a host's poll would take for "for
// ever".
void PauseUntilChange(PcClock clock, const PcTime& time, int32_t changes = 1) {
  const int64_t microseconds = MicrosecondsToChanges(clock, time, changes);
  Host().idle(microseconds > 0 ? static_cast<int>((microseconds + 999) / 1000) : 0);
}

// One reading of a wait's clock. A wait first polls its clock, without releasing, until
// it changes; the reading that would give the same value a third time in a row sleeps
// until the change instead. The second is still answered at once: the first reading of a
// wait usually repeats the last one of the wait before, and if that one slept, the wait's
// count would start a tick late. Either way the wait sees the same values at the same
// moments as it would if it spun.
[[gnu::noinline]] PcTime TakeReading(PcClock clock) {
  PcTime now = Now();
  if (gGiven.clock == clock && gGiven.timesInARow >= 2 &&
      ClockValue(clock, now) == gGiven.value) {
    PauseUntilChange(clock, now);
    now = Now();
  }
  const int64_t value = ClockValue(clock, now);
  if (gGiven.clock == clock && gGiven.value == value) {
    if (gGiven.timesInARow < 2) ++gGiven.timesInARow;
  } else {
    gGiven = GivenReading{clock, value, 1};
  }
  return now;
}

// A release of the time slice sleeps until the clock the program last read changes:
// before that, nothing a wait looks at can be different. A wait that said it needs more
// changes sleeps through them: until the last of them nothing it counts ends it. Before
// any reading it sleeps until the next tick. A clock that has already moved on needs no
// sleep. What the wait said holds for this one release.
void ReleaseUntilClockChanges() {
  const int32_t changes = gExpectedChanges;
  gExpectedChanges = 1;
  const PcTime now = Now();
  if (gGiven.clock == PcClock::None) {
    PauseUntilChange(PcClock::Ticks, now);
    return;
  }
  if (ClockValue(gGiven.clock, now) != gGiven.value) return;
  PauseUntilChange(gGiven.clock, now, changes);
}

void SetAl(PcRegisters& registers, uint8_t al) {
  registers.ax = MakeWord(HighByte(registers.ax), al);
}

// INT 1Ah AH = 00h: the midnight flag goes to the first reading after local midnight
// and is then cleared, as the BIOS does.
void ReadBiosTickCount(PcRegisters& registers) {
  const PcTime now = TakeReading(PcClock::Ticks);
  const uint32_t ticks = TicksOfDay(now.microsecond);
  const bool midnightPassed = now.day > gLastBiosDay;
  gLastBiosDay = now.day;
  if (midnightPassed) ++gDayChangesTaken;
  SetAl(registers, midnightPassed ? 1 : 0);
  registers.cx = static_cast<uint16_t>(ticks >> 16);
  registers.dx = static_cast<uint16_t>(ticks & 0xFFFF);
}

void ReadDosTime(PcRegisters& registers) {
  const PcTime now = TakeReading(PcClock::Hundredths);
  const int64_t second = now.microsecond / kMicrosecondsPerSecond;
  const auto hundredths =
      static_cast<uint8_t>(now.microsecond % kMicrosecondsPerSecond / kMicrosecondsPerHundredth);
  registers.cx = MakeWord(static_cast<uint8_t>(second / 3600), static_cast<uint8_t>(second / 60 % 60));
  registers.dx = MakeWord(static_cast<uint8_t>(second % 60), hundredths);
}

void DosFunction(PcRegisters& registers) {
  switch (HighByte(registers.ax)) {
    case 0x2B:  // set date, and the DESQview check: the machine's date is never changed
      SetAl(registers, 0xFF);
      break;
    case 0x2C:
      ReadDosTime(registers);
      break;
    case 0x30:  // DOS 7.10, new enough for file sharing
      registers.ax = MakeWord(10, 7);
      break;
    case 0xE4:  // no DoubleDOS
      SetAl(registers, 0x00);
      break;
    default:
      break;
  }
}

void Multiplex(PcRegisters& registers) {
  switch (registers.ax) {
    case 0x1600:  // no Windows enhanced mode
      SetAl(registers, 0x00);
      break;
    case 0x1680:  // the virtual machine's time slice, released
      ReleaseUntilClockChanges();
      SetAl(registers, 0x00);
      break;
    default:  // 4680h among them: AX left non-zero, no Windows in real or standard mode
      break;
  }
}

}  // namespace

void DosInterrupt(uint8_t number, PcRegisters& registers) {
  switch (number) {
    case 0x1A:
      if (HighByte(registers.ax) == 0x00) ReadBiosTickCount(registers);
      break;
    case 0x21:
      DosFunction(registers);
      break;
    case 0x28:  // DOS idle
      ReleaseUntilClockChanges();
      break;
    case 0x2F:
      Multiplex(registers);
      break;
    default:
      break;
  }
}


uint32_t DosReadTickCount() { return TicksOfDay(TakeReading(PcClock::Ticks).microsecond); }

void DosEnableInterrupts() {}  // a process on a host has no interrupt flag of its own

void DosExpectClockChanges(int32_t changes) { gExpectedChanges = changes; }

CalendarDate DosToday() {
  // DOS reads the clock for its date, and a midnight flag still waiting goes to DOS.
  const PcTime now = Now();
  if (now.day > gLastBiosDay) gLastBiosDay = now.day;
  const std::chrono::year_month_day date{std::chrono::sys_days{
      std::chrono::days{gAnchor.localDays + now.day - gDayChangesTaken}}};
  return CalendarDate{static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                      static_cast<int>(unsigned(date.day()))};
}

void StartDosClock() {
  // Both clocks are read here, at start-up, and the wall clock never again: a wall clock
  // that is set, or that steps after a suspension, moves no wait and no date. A midnight
  // that passes between start-up and the first reading is still reported.
  gAnchor = ClockAnchor{};
  gAnchor.wallKnown = Host().wallClockNow(gAnchor.wall);
  gLastMonotonic = 0;
  gAnchor.monotonic = ReadMonotonic();
  gGiven = GivenReading{};
  gLastBiosDay = 0;
  gDayChangesTaken = 0;
  gExpectedChanges = 1;
}

PcServices DosPcServices() {
  return PcServices{DosInterrupt, DosReadTickCount, DosEnableInterrupts, DosExpectClockChanges};
}

PcServices& Pc() {
  static PcServices services = DosPcServices();
  return services;
}

}  // namespace acctinfo
