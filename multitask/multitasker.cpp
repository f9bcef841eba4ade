// Multitasker detection and the time-slice release. Every probe and release is a PC
// software interrupt made through the runtime, which on Linux answers as plain DOS does
// and turns the releases into a short sleep.
#include "multitask/multitasker.h"

#include "multitask/waits.h"
#include "platform/pc_services.h"

namespace acctinfo {

MultitaskState Multitasking;

namespace {

PcRegisters CallWithAx(uint8_t number, uint16_t ax) {
  PcRegisters registers;
  registers.ax = ax;
  PcInterrupt(number, registers);
  return registers;
}

// The first environment that answers is the one the releases talk to; the later probes
// are not made at all.
uint8_t ProbeKind() {
  if (DesqviewPresent()) return kMultitaskerDesqview;
  if (WindowsEnhancedPresent()) return kMultitaskerWindowsEnhanced;
  if (DosMajorVersion() == 20) return kMultitaskerOs2;
  if (WindowsStandardPresent()) return kMultitaskerWindowsStandard;
  if (DoubleDosProgramStatus() != 0) return kMultitaskerDoubleDos;
  return kMultitaskerNone;
}

// A program in DoubleDOS's invisible partition must say so once with function EAh.
void SetUpDoubleDos() {
  if (Multitasking.MultitaskerKind != kMultitaskerDoubleDos) return;
  Multitasking.DoubleDosStatus = DoubleDosProgramStatus();
  if (Multitasking.DoubleDosStatus == kDoubleDosInvisible) CallWithAx(0x21, 0xEA00);
}

void ReleaseVirtualMachine() {
  if (Multitasking.VmReleaseWorks) {
    if (LowByte(CallWithAx(0x2F, 0x1680).ax) == 0x00) return;
    // Refused once means never supported: the multiplex release is not asked again.
    Multitasking.VmReleaseWorks = false;
  }
  CallWithAx(0x28, 0x0000);
}

}  // namespace

bool DesqviewPresent() {
  // Outside DESQview this is DOS's set-date request with an impossible date, which DOS
  // refuses with AL = FFh and leaves the date alone.
  PcRegisters registers;
  registers.ax = 0x2B01;
  registers.cx = 0x4445;  // 'D' 'E'
  registers.dx = 0x5351;  // 'S' 'Q'
  registers.es = 0x00B0;
  registers.di = 0x0000;
  PcInterrupt(0x21, registers);
  return LowByte(registers.ax) != 0xFF;
}

bool WindowsEnhancedPresent() {
  uint8_t al = LowByte(CallWithAx(0x2F, 0x1600).ax);
  return al != 0x00 && al != 0x80;
}

DosVersion AskDosVersion() {
  const uint16_t ax = CallWithAx(0x21, 0x3000).ax;
  return DosVersion{LowByte(ax), HighByte(ax)};
}

uint8_t DosMajorVersion() { return AskDosVersion().major; }

bool WindowsStandardPresent() { return CallWithAx(0x2F, 0x4680).ax == 0x0000; }

uint8_t DoubleDosProgramStatus() { return LowByte(CallWithAx(0x21, 0xE400).ax); }

void DetectMultitasker() {
  Multitasking.VmReleaseWorks = true;
  Multitasking.DelayMethod = kBiosClockMethod;
  Multitasking.MultitaskerKind = kMultitaskerNone;
  Multitasking.MultitaskerKind = ProbeKind();
  SetUpDoubleDos();
}

void ReleaseTimeSlice() {
  if (Multitasking.MultitaskerKind == kMultitaskerDesqview) {
    CallWithAx(0x15, 0x1000);  // TopView pause
  } else if (Multitasking.MultitaskerKind == kMultitaskerDoubleDos) {
    CallWithAx(0x21, 0xEE01);  // give away one slice
  } else {
    ReleaseVirtualMachine();
  }
  PcEnableInterrupts();
}

}  // namespace acctinfo
