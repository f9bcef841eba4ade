// The door's entry: the start-up of every subsystem in its fixed order, the command
// line, then either the help screen or the account status report, and the closing steps
// that every road ends in.
#pragma once

namespace acctinfo {

// The one line of a report road that could not open the BBS's files: CONFIG.SL2 or
// NODES.SL2 not found or not opened, or USER.SL2 not opened.
inline constexpr const char* kBbsFilesNotFoundLine =
    "Error!  Could not find CONFIG.SL2 file in path.";

// Runs the door to its end; does not return (the program ends with its exit code).
[[noreturn]] void RunDoor();

}  // namespace acctinfo
