// The words the check's findings are made of, shared by its judging files: what a name
// on the disk turned out to be, why Linux refused a look or an open and what the sysop
// can do about it, what a DOS code means, who holds a lock, and the door's own lines
// quoted as the caller would see them.
//
// Error rule: pure text; nothing here fails.
#pragma once

#include <string>

#include "check/check_facts.h"

namespace acctinfo {

std::string ErrnoText(int error);    // "Permission denied"
std::string DosCodeText(DosCode code);  // "access denied (5)"

// What the check was doing when Linux gave an errno: the same errno asks for another
// remedy when a folder on the way could not be searched than when a file could not be
// opened for writing.
enum class Attempt : uint8_t {
  LookUp,     // looking at a name: every folder on the way is searched
  Enter,      // entering the node folder, as the BBS starts the door there
  ReadWrite,  // opening a file for reading and writing, as the door opens the BBS's files
  Read,       // opening a file for reading, as the door opens a message file
};

// Why it failed, in the sysop's words with the system's own after them ("a loop of
// symbolic links (Too many levels of symbolic links)"), and what to do about it ("Make
// each symbolic link on the way lead to a real file or folder."). The remedy is empty
// where the finding knows a better one: for a name that is not there, or one that is a
// folder.
struct Cause {
  std::string why;
  std::string fix;
};
Cause CauseOf(int error, Attempt attempt);

// What a name is, when it is not what it should be, to follow the name: "is not there",
// "is a folder, not a file", "is a symbolic link to X, which does not exist", "cannot be
// looked at: a loop of symbolic links (...)".
std::string PathProblem(const PathFacts& path);

// Who holds a lock that a read of the door's met: "bytes 0 to 11 are locked by process
// 812 (a write lock)", or, when the probe finds the lock gone, what it can have been.
std::string LockHolderText(const LockHolderFacts& holder);

// A door line in double quotes.
std::string Quoted(const std::string& line);

// Where a mapped name leads on this machine, for the sysop: the path, told as lying in
// the node folder when it is relative to it, or "the node folder" for an empty one.
std::string HostPlace(const std::string& path);

}  // namespace acctinfo
