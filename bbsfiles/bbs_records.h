// Inside the BBS files module: lengthening the node and chat files so that every
// configured node has a record. The files must be open.
//
// Error rule: a failed size query stops the program with the runtime-error line; a
// zero record that cannot be written ends it with the WRITE report and exit code 2.
#pragma once

#include <cstdint>

namespace acctinfo {

// Appends zero records until the file holds records 0 to nodeCount; records that
// another node writes past the old end meanwhile are kept.
void LengthenNodeFile(int16_t nodeCount);
void LengthenChatFile(int16_t nodeCount);

}  // namespace acctinfo
