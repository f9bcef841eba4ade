// Naming the caller's access level; see level_naming.h.
#include "app/level_naming.h"

#include "app/status_screen.h"
#include "bbsfiles/bbs_files.h"

namespace acctinfo {

namespace {
constexpr int16_t kSysOpLevel = 255;
}  // namespace

std::string LevelNameFor(const UserRecord& user, const ConfigRecord& config) {
  // The whole profile counts, attribute bits that are never shown included: a level is
  // its whole definition.
  const AccessProfile& wanted = user.profile;
  for (const LevelEntry& entry : config.levelTable) {
    if (entry.profile == wanted) return entry.levelName;
  }
  if (wanted.mainLevel == kSysOpLevel && wanted.fileLevel == kSysOpLevel) return "SysOp Account";
  return "Undefined Level";
}

void FindLevelName() {
  StatusReport.LevelNameText = LevelNameFor(StatusReport.CallerRecord, BbsFiles.config);
}

}  // namespace acctinfo
