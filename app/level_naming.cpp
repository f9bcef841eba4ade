// Naming the caller's access level; see level_naming.h.
#include "app/level_naming.h"

#include "app/status_screen.h"
#include "bbsfiles/bbs_files.h"

namespace acctinfo {

namespace {
constexpr int16_t kSysOpLevel = 255;
}  // namespace

int MatchingLevelEntry(const UserRecord& user, const ConfigRecord& config) {
  // The whole profile counts, attribute bits that are never shown included: a level is
  // its whole definition.
  for (size_t i = 0; i < config.levelTable.size(); ++i) {
    if (config.levelTable[i].profile == user.profile) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string LevelNameFor(const UserRecord& user, const ConfigRecord& config) {
  const int entry = MatchingLevelEntry(user, config);
  if (entry > 0) return config.levelTable[static_cast<size_t>(entry) - 1].levelName;
  const AccessProfile& wanted = user.profile;
  if (wanted.mainLevel == kSysOpLevel && wanted.fileLevel == kSysOpLevel) return "SysOp Account";
  return "Undefined Level";
}

void FindLevelName() {
  StatusReport.LevelNameText = LevelNameFor(StatusReport.CallerRecord, BbsFiles.config);
}

}  // namespace acctinfo
