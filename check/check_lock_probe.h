// Proves on one file that a region lock keeps two processes apart: one child process
// takes an open-file-description lock on a byte far past any record, a second child asks
// for a conflicting lock over it. The lock lies at 2^40, where no node of the BBS ever
// locks, so no real node is held up even for the moment it is held; and it is taken on a
// description of its own, so that nothing the check has open can be mistaken for it.
//
// The check's own process never makes a lock call: a lock service that hangs (an NFS
// server's lockd that does not answer, a hard mount) holds up a child, and the child is
// waited for only within the bound and then killed.
//
// Error rule: the probe never fails and never waits past its bound; what went wrong is
// its outcome.
#pragma once

#include <string>

#include "check/check_facts.h"

namespace acctinfo {

inline constexpr int64_t kProbeLockOffset = int64_t{1} << 40;
inline constexpr int64_t kProbeLockLength = 1;
inline constexpr int kDefaultProbeBoundMilliseconds = 5000;

// The probe on the file at path (a path on this machine), each child waited for at most
// boundMilliseconds.
LockProbeFacts ProbeRegionLocks(const std::string& path, int boundMilliseconds);

}  // namespace acctinfo
