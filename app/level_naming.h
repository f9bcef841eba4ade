// The name of the caller's access level: the first entry of the BBS's level table whose
// defining values (both levels, all 32 attribute bits, the level byte and both time
// limits) equal the caller's, or a fixed name when none does.
//
// Error rule: nothing here fails.
#pragma once

#include <string>

#include "app/report_state.h"
#include "bbsfiles/layouts.h"

namespace acctinfo {

// The entry of the level table that names a user's level, 1 to 25, or 0 when none does.
int MatchingLevelEntry(const UserRecord& user, const ConfigRecord& config);
// The name for a user against a configuration's level table.
std::string LevelNameFor(const UserRecord& user, const ConfigRecord& config);
// Names CallerRecord's level, in LevelNameText, from the configuration that OpenBbsFiles
// loaded.
void FindLevelName();

}  // namespace acctinfo
