// The status report program's state, one record owned by this module: the caller's
// graphics mode and whether the report runs (from the command line), the records that
// find the caller (the node's own configuration, its node record, the caller's user
// record), the level message's lines and the folder they come from, and the name of the
// caller's level. The entry sets RunReport as its start-up step; each part of the report
// fills its own fields as it runs.
//
// Error rule: nothing here fails.
#pragma once

#include <array>
#include <string>

#include "bbsfiles/layouts.h"

namespace acctinfo {

inline constexpr int kMessageLineCapacity = 8;

struct StatusReportState {
  std::string GraphicsMode;  // parameter 1 exactly, letter case included
  bool RunReport = true;     // false once the help screen has been shown
  // The current folder's CONFIG.SL2: the BBS's name and this node's number. The level
  // table comes from the configuration that OpenBbsFiles loaded instead.
  ConfigRecord LocalConfig;
  NodeRecord CallerNode;    // this node's record: who is online
  UserRecord CallerRecord;  // the caller's account
  // Parameter 2 exactly as the BBS passed it: a prefix for the message file names,
  // nothing inserted; empty means the current folder.
  std::string MessagePath;
  // Entries 1 to 8 of the message live at indices 0 to 7.
  std::array<std::string, kMessageLineCapacity> MessageLines;
  int MessageLineCount = 0;   // 0 to 8
  std::string LevelNameText;  // the name for row 9 of the status screen
};

extern StatusReportState StatusReport;

}  // namespace acctinfo
