// Which DOS multitasker the door runs under, found once at start-up, and the one way of
// handing the rest of the time slice back to it, so that a node waiting on another
// node's lock leaves the processor to the other nodes.
//
// Error rule: nothing here fails. A probe that gets no sensible answer counts as
// "absent", and a release that the environment does not support falls back to DOS idle.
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

// DoubleDOS gives this program status to a program in its invisible partition.
inline constexpr uint8_t kDoubleDosInvisible = 2;

// Module state, set by DetectMultitasker; exposed so that tests can read and set it.
extern uint8_t MultitaskerKind;
extern bool VmReleaseWorks;  // the multiplex release has never yet refused
extern uint8_t DoubleDosStatus;

// The start-up step: probes the environment, sets the state above and DelayMethod to 0.
void DetectMultitasker();

// Gives up the rest of the time slice; returns with interrupts enabled.
void ReleaseTimeSlice();

// The probes, in the order detection makes them. Each is one interrupt request.
bool DesqviewPresent();
bool WindowsEnhancedPresent();
uint8_t DosMajorVersion();
bool WindowsStandardPresent();
uint8_t DoubleDosProgramStatus();  // 0 when DoubleDOS is absent

}  // namespace acctinfo
