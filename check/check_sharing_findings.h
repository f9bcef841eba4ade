// The findings about how one BBS file is shared, a part of the judging of a node
// folder's facts (check_findings.h): whether this user may read and write it, which file
// system holds it and which of the door's file-system rules apply there, mount options
// that leave nodes on other machines unprotected, and whether a region lock really kept
// a second process out.
//
// Error rule: judging never fails; facts that were not gathered give no finding, or the
// finding that says why they could not be.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/check_facts.h"
#include "check/check_findings.h"

namespace acctinfo {

// The findings about one BBS file's sharing: its permissions, its file system and the
// door's rules there, its mount's options and the lock probe. nodeCount is the BBS's.
std::vector<Finding> JudgeSharing(const std::string& label, const BbsFileFacts& file,
                                  int16_t nodeCount);

// The FAIL of a file whose lock service did not answer the probe within its bound.
std::string NoLockAnswerText(const std::string& label, const LockProbeFacts& locks);

}  // namespace acctinfo
