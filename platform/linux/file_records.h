// What the Linux host keeps of each file it has open, by the file's descriptor: the
// access, the ranges locked through it, how it is shared with other programs, and what
// its open learnt of it. The seam's HostFile carries the descriptor and the access only;
// every Linux file service finds the rest here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_locks.h"
#include "platform/host.h"

namespace acctinfo {

struct LinuxFile {
  int descriptor = -1;  // -1 while the record is free
  FileAccess access = FileAccess::ReadOnly;
  // The ranges locked through this file, as lockRange and unlockRange leave them.
  FileLocks locks;
  // How the file is shared with other programs, decided at its open from the file system
  // that holds it (platform/linux/file_system_rules.h): whether its transfers take short
  // locks, and the second descriptor of the file that takes them while the file holds
  // range locks of its own (-1 until a guard first needs it), flock around them for a
  // DOS emulator's nodes (cleared once flock proves missing), and a server that itself
  // refuses transfers into other clients' locked ranges.
  int guardDescriptor = -1;
  bool transferGuard = false;
  bool emulatorFlock = false;
  bool serverRefusesTransfers = false;
  std::string path;  // as opened, for the guard description when one is needed
  // What the open learnt of the file: its identity, which an open descriptor keeps for
  // its whole life, and its size then, at which a short read of a file opened read-only
  // has met the end, so that no further read is asked to find it.
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t sizeToldAtOpen = -1;
  // Where the rules say the open brought the size as it is (openBringsSize), the file
  // service call that opened the file (NoteFileCall): a size asked at the very next
  // call is the size the open saw.
  bool openBringsSize = false;
  uint64_t openedAtCall = 0;
};

// Twice the files that the DOS table of handles holds open at once.
inline constexpr int kLinuxFileRecords = 32;

// The record of a descriptor that the host has open; nullptr for any other number.
LinuxFile* FindLinuxFile(int descriptor);
// An empty record for a descriptor just opened, nullptr when every record is taken. A
// record still kept for the same number (its file left without a close through the host,
// since the number is given again) is the one made empty.
LinuxFile* NewLinuxFile(int descriptor);
void FreeLinuxFile(LinuxFile& file);
// Whether the host has any file open still.
bool AnyLinuxFileOpen();

// Each file service that asks or does anything counts itself at its start (an open, a
// transfer, a lock, a size, a look at a path, a listing, a close): the number of this
// call, from 1 on.
uint64_t NoteFileCall();

}  // namespace acctinfo
