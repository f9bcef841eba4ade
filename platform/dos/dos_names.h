// Turns a file name in DOS form (C:\BBS\USER.SL2) into a path on this machine. A
// backslash becomes a slash, a drive "X:" becomes the folder that ACCTINFO_DRIVE_X
// names, and every part of the path that is not there as written is looked up in its
// folder without regard to ASCII case, because the BBS's files come from DOS in upper
// case while a Linux sysop names his own in lower case. A Linux path goes through as it
// is, apart from that case matching. Names are never cut short. The path is first looked
// up as written, in one stat of the host, or by the call that is to be made on it (an
// open says itself whether the path is there); only when that finds nothing are its
// folders walked, through the host's folder listings.
//
// Error rule: a mapping answers with code 0 and the path, or with code 3 (path not
// found) when the drive has no folder or a folder on the way is missing. A missing
// last part is not an error here: it is for the open or the search to say so.
#pragma once

#include <cerrno>
#include <string>
#include <utility>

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

// The folder that stands for a DOS drive (the letter in either case); empty when the
// drive has none.
using DriveFolderLookup = std::string (*)(char driveLetter);

// The environment's answer, through the host: the value of ACCTINFO_DRIVE_<letter in
// upper case>.
std::string DriveFolderFromEnvironment(char driveLetter);
// The variable that answers for a drive: ACCTINFO_DRIVE_ and the letter in upper case.
std::string DriveVariableName(char driveLetter);

// True when the name begins with a DOS drive ("C:" or "c:"), the letter then in upper
// case in driveLetter.
bool DosDriveOf(const std::string& dosName, char& driveLetter);

// The text step alone: separators and the drive, without looking at the disk.
HostPath DosNameToHostPath(const std::string& dosName, DriveFolderLookup lookup);

// The disk step alone: each missing part matched against its folder's entries. When
// the whole path is known to be missing as written (a call on it has just said so), it is
// not looked at again. With listFirst, a last part missing as written is looked for in
// its folder's listing before the folder is looked at: a listing that answers shows the
// folder is there.
enum class LastPartLook : uint8_t { FolderFirst, ListFirst };
HostPath MatchPathCase(const std::string& hostPath, bool missingAsWritten = false,
                       LastPartLook look = LastPartLook::FolderFirst);

// Both steps; what the folder search uses.
HostPath MapDosName(const std::string& dosName,
                    DriveFolderLookup lookup = DriveFolderFromEnvironment,
                    LastPartLook look = LastPartLook::FolderFirst);

// The path with its parts joined by single slashes, as MatchPathCase joins them:
// repeated and trailing slashes make no part. No look at the disk.
std::string JoinPathParts(const std::string& hostPath);

// A host call on the file a DOS name stands for, with no stat before it: the call is made
// on the path as written, and only when it finds nothing there (ENOENT or ENOTDIR) once
// more on the path matched in any case, if that is another. Answers the errno of the
// last call; `mapped` holds the path it was made on, or the mapping's code 3 (and no
// call) for a drive without a folder or a missing folder on the way.
template <typename PathCall>
int CallOnDosName(const std::string& dosName, HostPath& mapped, PathCall call) {
  const HostPath text = DosNameToHostPath(dosName, DriveFolderFromEnvironment);
  mapped = text.code == 0 ? HostPath{0, JoinPathParts(text.path)} : text;
  if (mapped.code != 0) return 0;
  const int error = call(mapped.path.c_str());
  if (error != ENOENT && error != ENOTDIR) return error;
  HostPath matched = MatchPathCase(text.path, true);
  if (matched.code == 0 && matched.path == mapped.path) return error;
  mapped = std::move(matched);
  return mapped.code == 0 ? call(mapped.path.c_str()) : 0;
}

// Whether the DOS name leads to the file open on the host as hostFile (HostFileOfHandle of
// a handle): the same file, not merely one of the same name. False as well when the name
// leads nowhere, or the host cannot tell.
bool DosNameLeadsToFile(const std::string& dosName, const HostFile* hostFile);

}  // namespace acctinfo
