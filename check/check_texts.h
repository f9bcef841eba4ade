// The words the check's findings are made of, shared by its judging files: what a name
// on the disk turned out to be, what an errno or a DOS code means, and the door's own
// lines quoted as the caller would see them.
//
// Error rule: pure text; nothing here fails.
#pragma once

#include <string>

#include "check/check_facts.h"

namespace acctinfo {

std::string ErrnoText(int error);    // "Permission denied"
std::string DosCodeText(DosCode code);  // "access denied (5)"

// What a name is, when it is not what it should be, to follow the name: "is not there",
// "is a folder, not a file", "is a symbolic link to X, which does not exist", "cannot be
// looked at (Permission denied)".
std::string PathProblem(const PathFacts& path);

// A door line in double quotes.
std::string Quoted(const std::string& line);

// Where a mapped name leads on this machine, for the sysop: the path, told as lying in
// the node folder when it is relative to it, or "the node folder" for an empty one.
std::string HostPlace(const std::string& path);

}  // namespace acctinfo
