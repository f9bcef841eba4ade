// The sysop's check judges the facts of a node folder: one finding per thing it looked
// at, each OK, WARN or FAIL, and each WARN and FAIL saying what to do about it. A FAIL
// is a finding that stops the door (it would end with one of its error lines) or leaves
// the BBS's nodes unprotected from each other; a WARN is one the sysop should know of
// while the door still runs right. Judging reads nothing but the facts, so every rule
// here can be tried on facts made up by hand.
//
// Error rule: judging never fails; facts that were not gathered give no finding, or the
// finding that says why they could not be.
#pragma once

#include <string>
#include <vector>

#include "check/check_facts.h"

namespace acctinfo {

enum class Verdict : uint8_t { Ok, Warn, Fail };

struct Finding {
  Verdict verdict;
  std::string text;  // for the sysop's terminal: UTF-8, the BBS's own texts converted
  bool operator==(const Finding&) const = default;
};

// The check's exit codes.
inline constexpr int kCheckPassed = 0;       // the door would run
inline constexpr int kCheckFailed = 1;       // at least one FAIL
inline constexpr int kCheckBadArguments = 2;

std::vector<Finding> JudgeNodeFacts(const NodeFacts& facts);

int CheckExitCode(const std::vector<Finding>& findings);

// "OK   text", "WARN text" or "FAIL text".
std::string FindingLine(const Finding& finding);

}  // namespace acctinfo
