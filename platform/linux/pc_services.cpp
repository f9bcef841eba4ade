// The PC services as a Linux machine answers them: the multitasker probes find plain DOS
// 7.10, the releases of the time slice let the processor idle for a moment, and the
// clocks (the BIOS tick count and midnight flag, the DOS time of day) come from the
// system's real-time clock in local time. Requests this machine has no answer for leave
// the registers as they were.
#include <time.h>

#include <cstdint>

#include "platform/linux/linux_host.h"
#include "platform/linux/syscalls.h"

namespace acctinfo {

namespace {

// The PC timer: 1193182 Hz divided by 65536, about 18.2065 ticks a second.
constexpr uint64_t kTimerHertz = 1193182;
constexpr uint64_t kTimerDivisor = 65536;
constexpr uint32_t kLastTickOfDay = 0x1800AF;
constexpr int64_t kMicrosecondsPerTick = 1000000 * kTimerDivisor / kTimerHertz;

struct LocalClock {
  int64_t day;  // grows by one each local midnight
  int hour, minute, second, hundredths;
  int64_t microsecondOfDay;
};

timespec gLastTime{};      // the last time the clock gave
int64_t gLastBiosDay = 0;  // the day of the last INT 1Ah reading, for the midnight flag
int gDayChangesTaken = 0;  // midnight flags that INT 1Ah handed to the program
uint32_t gLastTicks = 0xFFFFFFFF;  // the last tick count either tick service gave

// A clock that cannot be read is taken as one tick on from its last reading, so that a
// wait still comes to an end.
timespec ReadRealTime() {
  timespec now{};
  if (Syscalls().clock_gettime(CLOCK_REALTIME, &now) != 0) {
    now = gLastTime;
    now.tv_nsec += kMicrosecondsPerTick * 1000;
    now.tv_sec += now.tv_nsec / 1000000000;
    now.tv_nsec %= 1000000000;
  }
  gLastTime = now;
  return now;
}

LocalClock ReadLocalClock() {
  timespec now = ReadRealTime();
  tm local{};
  localtime_r(&now.tv_sec, &local);
  LocalClock clock{};
  clock.day = int64_t{local.tm_year} * 400 + local.tm_yday;
  clock.hour = local.tm_hour;
  clock.minute = local.tm_min;
  clock.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second holds at 59
  clock.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  clock.microsecondOfDay =
      (int64_t{clock.hour} * 3600 + clock.minute * 60 + clock.second) * 1000000 +
      now.tv_nsec / 1000;
  return clock;
}

uint32_t TicksSinceMidnight(const LocalClock& clock) {
  uint64_t ticks =
      static_cast<uint64_t>(clock.microsecondOfDay) * kTimerHertz / (kTimerDivisor * 1000000);
  return ticks > kLastTickOfDay ? kLastTickOfDay : static_cast<uint32_t>(ticks);
}

// Gives the processor away for about a millisecond. A bare yield returns at once on an
// idle machine and would turn every wait into a busy loop.
void Idle() {
  timespec pause{0, 1000000};
  Syscalls().nanosleep(&pause, nullptr);
}

// A wait polls the tick count without releasing until it first changes, which can take
// a whole tick (55 ms). A reading that would give the same tick as the one before first
// idles a millisecond, so that poll leaves the processor alone while the wait's logic
// stays as it is; a millisecond is small beside a tick.
LocalClock ReadClockForTicks() {
  LocalClock clock = ReadLocalClock();
  if (TicksSinceMidnight(clock) == gLastTicks) {
    Idle();
    clock = ReadLocalClock();
  }
  gLastTicks = TicksSinceMidnight(clock);
  return clock;
}

void SetAl(PcRegisters& registers, uint8_t al) {
  registers.ax = MakeWord(HighByte(registers.ax), al);
}

// INT 1Ah AH = 00h: the midnight flag goes to the first reading after local midnight
// and is then cleared, as the BIOS does.
void ReadBiosTickCount(PcRegisters& registers) {
  LocalClock clock = ReadClockForTicks();
  uint32_t ticks = TicksSinceMidnight(clock);
  bool midnightPassed = clock.day > gLastBiosDay;
  gLastBiosDay = clock.day;
  if (midnightPassed) ++gDayChangesTaken;
  SetAl(registers, midnightPassed ? 1 : 0);
  registers.cx = static_cast<uint16_t>(ticks >> 16);
  registers.dx = static_cast<uint16_t>(ticks & 0xFFFF);
}

void ReadDosTime(PcRegisters& registers) {
  LocalClock clock = ReadLocalClock();
  registers.cx = MakeWord(static_cast<uint8_t>(clock.hour), static_cast<uint8_t>(clock.minute));
  registers.dx =
      MakeWord(static_cast<uint8_t>(clock.second), static_cast<uint8_t>(clock.hundredths));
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
      Idle();
      SetAl(registers, 0x00);
      break;
    default:  // 4680h among them: AX left non-zero, no Windows in real or standard mode
      break;
  }
}

void Interrupt(uint8_t number, PcRegisters& registers) {
  switch (number) {
    case 0x1A:
      if (HighByte(registers.ax) == 0x00) ReadBiosTickCount(registers);
      break;
    case 0x21:
      DosFunction(registers);
      break;
    case 0x28:  // DOS idle
      Idle();
      break;
    case 0x2F:
      Multiplex(registers);
      break;
    default:
      break;
  }
}

uint32_t ReadTickCount() { return TicksSinceMidnight(ReadClockForTicks()); }

void EnableInterrupts() {}  // a Linux process has no interrupt flag of its own

}  // namespace

int DayChangesTakenFromDos() {
  // DOS reads the clock for its date, and a midnight flag still waiting goes to DOS.
  LocalClock clock = ReadLocalClock();
  if (clock.day > gLastBiosDay) gLastBiosDay = clock.day;
  return gDayChangesTaken;
}

void FillLinuxPcServices(HostServices& services) {
  // A midnight that passes between start-up and the first reading is still reported.
  gLastBiosDay = ReadLocalClock().day;
  gDayChangesTaken = 0;
  services.interrupt = Interrupt;
  services.readTickCount = ReadTickCount;
  services.enableInterrupts = EnableInterrupts;
}

}  // namespace acctinfo
