// The multitasker support's state, one record owned by this module: which multitasker
// the door runs under, whether the multiplex release still works, DoubleDOS's program
// status, the clock that waits watch and the month lengths of the date rollover.
// DetectMultitasker, the module's start-up step, sets it; the BBS files hand over the
// clock that the configuration names through SetDelayMethod.
//
// Error rule: nothing here fails.
#pragma once

#include <cstdint>

namespace acctinfo {

// The values of MultitaskerKind.
inline constexpr uint8_t kMultitaskerNone = 0;
inline constexpr uint8_t kMultitaskerDoubleDos = 1;
inline constexpr uint8_t kMultitaskerDesqview = 2;
inline constexpr uint8_t kMultitaskerWindowsStandard = 3;  // real or standard mode
inline constexpr uint8_t kMultitaskerWindowsEnhanced = 4;
inline constexpr uint8_t kMultitaskerOs2 = 5;

// The values of DelayMethod: the clocks that waits watch. Any other value has no clock,
// and every wait returns at once; the tests and the fuzz inputs use kNoClockMethod for
// that.
inline constexpr uint8_t kBiosClockMethod = 0;    // the BIOS time-of-day service, INT 1Ah
inline constexpr uint8_t kDosClockMethod = 1;     // the DOS time's hundredths, function 2Ch
inline constexpr uint8_t kTickCounterMethod = 2;  // the tick count in the BIOS data area
inline constexpr uint8_t kNoClockMethod = 3;

struct MultitaskState {
  uint8_t MultitaskerKind = kMultitaskerNone;
  bool VmReleaseWorks = true;  // the multiplex release has never yet refused
  uint8_t DoubleDosStatus = 0;  // asked only under DoubleDOS
  // The clock that waits watch: kBiosClockMethod from detection on, then the BBS
  // configuration's, unchecked.
  uint8_t DelayMethod = kBiosClockMethod;
  // Month lengths, January first; AdvanceDosDate rewrites February each time it runs.
  int16_t DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
};

extern MultitaskState Multitasking;

}  // namespace acctinfo
