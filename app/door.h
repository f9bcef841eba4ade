// The door's entry: the start-up of every subsystem in its fixed order, the command
// line, then either the help screen or the account status report, and the closing steps
// that every road ends in.
#pragma once

namespace acctinfo {

// Runs the door to its end; does not return (the program ends with its exit code).
[[noreturn]] void RunDoor();

}  // namespace acctinfo
