// The registers that the PC's interrupts take and give, as the program passes them, and
// the count the BIOS tick service runs up to. Only the multitasker and wait code above
// the runtime speaks to the PC this way (through platform/pc_services.h); the machine
// that answers is dos_machine.h's.
#pragma once

#include <cstdint>

namespace acctinfo {

// The 8086 registers as a plain record. The high and low halves of AX are reached
// through the helpers below.
struct PcRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
  bool carry = false;
};
inline uint8_t LowByte(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }
inline uint8_t HighByte(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
inline uint16_t MakeWord(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>((high << 8) | low);
}

// The BIOS tick count of the last tick of a day; midnight starts the count again from 0.
inline constexpr uint32_t kLastTickOfDay = 0x1800AF;

}  // namespace acctinfo
