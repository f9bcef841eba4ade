// The program's one door to the outside world: the BBS's files and their locks, the
// caller's terminal, the PC services that the multitasker and wait code speak to, and
// the process itself. It is a record of function pointers, not direct calls, so that the
// tests can put an in-memory disk, a scripted terminal and a fake clock in its place
// (platform/fake) while the Linux code stays in platform/linux. Nothing outside
// platform/ calls a host service directly: the runtime (runtime.h) wraps each one in the
// form the rest of the program needs.
//
// Error rule: file services answer with a DOS error code, 0 for success (2 file not
// found, 3 path not found, 4 too many open files, 5 access denied, 6 invalid handle,
// 33 lock violation, 36 sharing buffer overflow, 1 no locking support). fillZeros is the
// one file service without a code: it answers only whether the zeros are in place, and
// after false nothing it wrote past the size it was given is kept (zeros it wrote below
// that size may stay), so that the caller makes the same bytes with ordinary writes,
// which meet whatever stood in the way with their own codes. A host service never
// throws and never ends the program; only exitProcess does not return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/dos_codes.h"

namespace acctinfo {

enum class FileAccess : uint8_t { ReadOnly, ReadWrite };

struct HostOpenResult {
  DosCode code;     // 0 when the file is open
  uint16_t handle;  // the DOS handle, valid when code is 0
};

struct HostTransferResult {
  DosCode code;    // 5 when another process holds a lock over the bytes
  uint32_t count;  // bytes moved; fewer than asked means the end of the file
};

struct HostSizeResult {
  DosCode code;
  int64_t size;  // bytes
};

struct HostFoundFile {
  DosCode code;  // 0 when found, 2 or 3 otherwise (18 "no more files" is reported as 2)
  int64_t size;  // bytes
};

// DOS attribute bits as the find-first mask uses them.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

enum class InputStatus : uint8_t {
  Byte,     // one byte arrived
  Timeout,  // nothing arrived within the time asked for
  Closed,   // the caller is gone: end of input, a read error, or a hang-up signal
};

struct InputResult {
  InputStatus status;
  uint8_t byte;
};

// The 8086 registers that the PC services take and give, as a plain record. The high and
// low halves of AX are reached through the helpers below.
struct PcRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0;
  bool carry = false;
};
inline uint8_t LowByte(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }
inline uint8_t HighByte(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
inline uint16_t MakeWord(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>((high << 8) | low);
}

struct CalendarDate {
  int year;   // e.g. 1996
  int month;  // 1 to 12
  int day;    // 1 to 31
};

struct HostServices {
  // Files, named in DOS form (C:\BBS\USER.SL2 or a host path); the host maps the name.
  HostOpenResult (*openFile)(const std::string& dosName, FileAccess access);
  HostOpenResult (*createFile)(const std::string& dosName);  // create or truncate, read/write
  HostTransferResult (*readAt)(uint16_t handle, int64_t position, void* buffer, uint32_t length);
  HostTransferResult (*writeAt)(uint16_t handle, int64_t position, const void* buffer,
                                uint32_t length);
  HostSizeResult (*fileSize)(uint16_t handle);
  // Zero bytes over [from, to), made by a few large writes under one guard of the whole
  // range, and only while the file is still `size` bytes long, as the caller last saw
  // it. Never waits: another process's lock over the range, a size that moved, a full
  // disk or a failed write answer false at once.
  bool (*fillZeros)(uint16_t handle, int64_t from, int64_t to, int64_t size);
  DosCode (*closeFile)(uint16_t handle);
  // DOS function 5Ch: operation 0 locks, 1 unlocks the bytes [offset, offset + length).
  DosCode (*lockRegion)(uint8_t operation, uint16_t handle, uint32_t offset, uint32_t length);
  // The first directory entry of that name whose attributes the mask admits.
  HostFoundFile (*findFirst)(const std::string& dosName, uint8_t attributeMask);

  // The caller's terminal: standard input and output.
  void (*startConsole)();    // raw keyboard when input is a terminal, hang-up signals caught
  void (*restoreConsole)();  // the terminal as it was; safe to call more than once
  bool (*outputIsTerminal)();
  bool (*writeOutput)(const char* bytes, size_t length);  // false: the caller is gone
  // -1 waits as long as it takes. Closed whenever hangupRequested would say the caller is
  // gone, so that a key check needs no hang-up check of its own.
  InputResult (*readInput)(int timeoutMilliseconds);
  // The caller is gone: a hang-up or termination signal, or a line that has dropped.
  bool (*hangupRequested)();

  // PC services, answered as the machine would answer the program.
  void (*interrupt)(uint8_t number, PcRegisters& registers);
  uint32_t (*readTickCount)();  // the BIOS data area count at 0040h:006Ch
  void (*enableInterrupts)();

  // The process.
  int (*parameterCount)();
  std::string (*parameter)(int n);  // 1-based, as the BBS passed it
  std::string (*environmentValue)(const std::string& name);  // empty when not set
  CalendarDate (*today)();                                   // the local date
  void* (*allocate)(size_t bytes);                           // nullptr when memory is out
  void (*release)(void* block);
  void (*exitProcess)(int code);  // does not return
};

// The services in force. Start-up installs the Linux host; tests install fakes.
HostServices& Host();
void InstallHost(const HostServices& services);

}  // namespace acctinfo
