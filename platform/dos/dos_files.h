// DOS file handling over the host: the one table of open files, indexed by DOS handle
// (the lowest free number from 5 up, 0 to 4 being the standard devices, 20 handles in
// all as a DOS program's own table holds), each entry holding the file's names and the
// host's own record of it; opens by DOS name in the program's access modes, transfers at
// a position, DOS function 5Ch region locks with DOS's own rules for a handle's
// overlapping locks and inexact unlocks, and find-first with its attribute mask. The host
// below knows paths and byte ranges only; every DOS rule is here, once, whichever host is
// in force.
//
// Error rule: every service answers a DOS code, 0 for success (see dos_codes.h): the
// host's errno through the one table, and the codes of DOS's own rules (6 for a handle
// that is not open, 5 for a write through a read-only handle, 4 for a full handle table,
// 33 for an overlapping lock or an inexact unlock, 1 for an unknown lock operation).
// DosFillZeros answers only whether the zeros are in place; after false nothing it wrote
// past the size it was given is kept, so that the caller makes the same bytes with
// ordinary writes, which meet whatever stood in the way with their own codes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos/dos_codes.h"
#include "platform/host.h"

namespace acctinfo {

struct DosOpenResult {
  DosCode code;     // 0 when the file is open
  uint16_t handle;  // the DOS handle, valid when code is 0
};

struct DosTransferResult {
  DosCode code;    // 5 when another holds a lock over the bytes
  uint32_t count;  // bytes moved; fewer than asked means the end of the file, or a full disk
};

struct DosSizeResult {
  DosCode code;
  int64_t size;  // bytes
};

struct DosFoundFile {
  DosCode code;  // 0 when found, 2 or 3 otherwise (18 "no more files" is reported as 2)
  int64_t size;  // bytes
};

// DOS keeps handles 0 to 4 for its standard devices; a zeroed handle is thus never valid.
inline constexpr uint16_t kFirstFileHandle = 5;
// A DOS program's handle table holds 20 handles: files 5 to 19 are open at once at most.
inline constexpr uint16_t kHandleTableSize = 20;

// Files named in DOS form (C:\BBS\USER.SL2) or as a host path; see dos_names.h.
DosOpenResult DosOpenFile(const std::string& dosName, FileAccess access);
DosOpenResult DosCreateFile(const std::string& dosName);  // create or truncate, read/write
DosTransferResult DosReadAt(uint16_t handle, int64_t position, void* buffer, uint32_t length);
DosTransferResult DosWriteAt(uint16_t handle, int64_t position, const void* buffer,
                             uint32_t length);
DosSizeResult DosFileSize(uint16_t handle);
// Zero bytes over [from, to), at once while the file is still `size` bytes long.
bool DosFillZeros(uint16_t handle, int64_t from, int64_t to, int64_t size);
DosCode DosCloseFile(uint16_t handle);
// DOS function 5Ch: operation 0 locks, 1 unlocks the bytes [offset, offset + length).
DosCode DosLockHandleRegion(uint8_t operation, uint16_t handle, uint32_t offset, uint32_t length);
// The first folder entry of that name whose attributes the mask admits.
DosFoundFile DosFindFirst(const std::string& dosName, uint8_t attributeMask);

// The host's record of the file behind a handle, nullptr when the handle is not open;
// and its number in the host, -1 then: what the host's own logs name the file by.
const HostFile* HostFileOfHandle(uint16_t handle);
// Whether two open handles stand for one file, not merely two files of one name; false
// as well when either is not open.
bool DosHandlesShareFile(uint16_t handle, uint16_t other);
int DosHostFile(uint16_t handle);

// Forgets every handle without closing anything, and the last failure: the table of a
// program just started.
void ResetDosFiles();

}  // namespace acctinfo
