// One caller and the screen the door shows for him, shared by the tests of the status
// screen: the node's configuration, the account, the level table entry that names it,
// the message below it, and the rows of the plain screen as the caller reads them.
#pragma once

#include <string>
#include <vector>

#include "bbsfiles/layouts.h"

namespace acctinfo {

inline ConfigRecord SampleConfig() {
  ConfigRecord config;
  config.bbsName = "Night Owl";
  config.nodeNumber = 3;
  config.nodeCount = 4;
  config.configVersion = 200;
  config.levelTable[0] = LevelEntry{"New User", {0x02, 0, 0, 0}, 10, 10, 0, 30, 30};
  config.levelTable[5] = LevelEntry{"Regular Member", {0x0A, 0, 0x80, 0}, 20, 30, 0, 60, 45};
  return config;
}

inline UserRecord SampleUser() {
  UserRecord user;
  user.userName = "Jane Caller";
  user.securityAttribs = {0x0A, 0, 0x80, 0};
  user.mainLevel = 20;
  user.fileLevel = 30;
  user.dailyLimit = 60;
  user.sessionLimit = 45;
  user.expiryYear = 93;
  user.expiryMonth = 3;
  user.expiryDay = 5;
  return user;
}

inline std::vector<std::string> SampleMessage() {
  return {"Welcome back, regular member!", "Ask the sysop about an upgrade."};
}

// The screen's rows for the sample caller; the last one has no line end.
inline std::vector<std::string> SampleScreenRows() {
  return {
      std::string(33, ' ') + "ACCTINFO v.1.6 ",
      std::string(30, ' ') + "Account Status Report",
      "",
      "Night Owl BBS - Node 3  User Status:",
      std::string(36, '-'),
      "(Press SPACEBAR or ^C to Abort)",
      "",
      "User Name:          Jane Caller",
      "Access Level Name:  Regular Member",
      "Main/File Access:   20/30",
      "Security Attribs:   ACW",
      "Daily Time Limit:   60 minutes",
      "Session Time Limit: 45 minutes",
      "",
      "Your Account EXPIRES on: March 5, 1993.",
      "",
      "Welcome back, regular member!",
      "Ask the sysop about an upgrade.",
      "",
      "Press [RETURN]:",
  };
}

inline std::string JoinRows(const std::vector<std::string>& rows) {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += rows[i];
  }
  return text;
}

}  // namespace acctinfo
