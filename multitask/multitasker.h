// Which DOS multitasker the door runs under, found once at start-up, and the one way of
// handing the rest of the time slice back to it, so that a node waiting on another
// node's lock leaves the processor to the other nodes.
//
// Error rule: nothing here fails. A probe that gets no sensible answer counts as
// "absent", and a release that the environment does not support falls back to DOS idle.
#pragma once

#include <cstdint>

#include "multitask/multitask_state.h"

namespace acctinfo {

// DoubleDOS gives this program status to a program in its invisible partition.
inline constexpr uint8_t kDoubleDosInvisible = 2;

// The start-up step: probes the environment and sets MultitaskerKind, VmReleaseWorks and
// (under DoubleDOS) DoubleDosStatus; DelayMethod starts as kBiosClockMethod.
void DetectMultitasker();

// Gives up the rest of the time slice; returns with interrupts enabled.
void ReleaseTimeSlice();

// DOS function 30h: the DOS version, as the shared file access keeps it and OS/2 gives
// itself away (major version 20). One interrupt request.
struct DosVersion {
  uint8_t major;
  uint8_t minor;
};
DosVersion AskDosVersion();

// The probes, in the order detection makes them. Each is one interrupt request.
bool DesqviewPresent();
bool WindowsEnhancedPresent();
uint8_t DosMajorVersion();
bool WindowsStandardPresent();
uint8_t DoubleDosProgramStatus();  // 0 when DoubleDOS is absent

}  // namespace acctinfo
