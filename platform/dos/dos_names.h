// Turns a file name in DOS form (C:\BBS\USER.SL2) into a path on this machine. A
// backslash becomes a slash, a drive "X:" becomes the directory that ACCTINFO_DRIVE_X
// names, and every part of the path that is not there as written is looked up in its
// directory without regard to ASCII case, because the BBS's files come from DOS in upper
// case while a Linux sysop names his own in lower case. A Linux path goes through as it
// is, apart from that case matching. Names are never cut short. The path is first looked
// up as written, in one stat of the host; only when that finds nothing are its folders
// walked, through the host's folder listings.
//
// Error rule: a mapping answers with code 0 and the path, or with code 3 (path not
// found) when the drive has no directory or a directory on the way is missing. A missing
// last part is not an error here: it is for the open or the search to say so.
#pragma once

#include <string>

#include "platform/dos/dos_codes.h"
#include "platform/host.h"

namespace acctinfo {

// What the mapping learnt of the path's last part on the way, so that the caller need
// not look it up again.
enum class LastPart : uint8_t {
  NotKnown,  // not looked at, or the look failed for another reason than its absence
  Missing,   // neither as written nor in any case
  Found,     // entry holds what the host said of it
};

struct HostPath {
  DosCode code;
  std::string path;
  LastPart last = LastPart::NotKnown;
  HostEntry entry{};
};

// The directory that stands for a DOS drive (the letter in either case); empty when the
// drive has none.
using DriveDirectoryLookup = std::string (*)(char driveLetter);

// The environment's answer, through the host: the value of ACCTINFO_DRIVE_<letter in
// upper case>.
std::string DriveDirectoryFromEnvironment(char driveLetter);
// The variable that answers for a drive: ACCTINFO_DRIVE_ and the letter in upper case.
std::string DriveVariableName(char driveLetter);

// True when the name begins with a DOS drive ("C:" or "c:"), the letter then in upper
// case in driveLetter.
bool DosDriveOf(const std::string& dosName, char& driveLetter);

// The text step alone: separators and the drive, without looking at the disk.
HostPath DosNameToHostPath(const std::string& dosName, DriveDirectoryLookup lookup);

// The disk step alone: each missing part matched against its directory's entries.
HostPath MatchPathCase(const std::string& hostPath);

// Both steps; what the file services use.
HostPath MapDosName(const std::string& dosName,
                    DriveDirectoryLookup lookup = DriveDirectoryFromEnvironment);

}  // namespace acctinfo
