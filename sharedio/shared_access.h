// The start-up step of the shared file access: the DOS version that region locks need,
// locking off until the BBS configuration says how many nodes share the files, and the
// closed shared file that the user file copies.
//
// Error rule: nothing here fails; an old DOS is only found out at the first region lock.
#pragma once

#include "sharedio/region_lock.h"
#include "sharedio/shared_file.h"

namespace acctinfo {

// Asks DOS (function 30h) for its version and keeps it, turns locking off and prepares
// SharedFileTemplate, in that order.
void StartSharedFileAccess();

}  // namespace acctinfo
