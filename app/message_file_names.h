// The names of the level message files under a prefix, as the message folder parameter
// gives it: nothing is inserted between the prefix and the name. The door and the
// sysop's check of a node folder both name the files by these.
//
// Error rule: nothing here fails.
#pragma once

#include <cstdint>
#include <string>

namespace acctinfo {

// The file of a main access level's own ("ACCTINFO." and the level's number) and the
// general file ("ACCTINFO.MES") under a message folder prefix: the two candidates.
std::string LevelMessageFileName(const std::string& messagePath, int16_t mainLevel);
std::string GeneralMessageFileName(const std::string& messagePath);

}  // namespace acctinfo
