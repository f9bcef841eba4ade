// What the sample BBSes hold: their access levels, their users (each one a case that a
// sysop or a test wants to see on the status screen) and the texts of their message
// files.
#include "tools/bbs_samples.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace acctinfo {

namespace {

// Attribute sets are written as the letters the door shows; members 0 and 25..31 by hand.
AttributeSet Letters(const std::string& letters) {
  AttributeSet set{};
  for (char letter : letters) {
    const int member = letter - 'A' + 1;
    set[static_cast<size_t>(member / 8)] |= static_cast<uint8_t>(1u << (member % 8));
  }
  return set;
}

AccessProfile Profile(const std::string& letters, int16_t main, int16_t file, uint8_t byte,
                      int16_t daily, int16_t session) {
  return AccessProfile{Letters(letters), main, file, byte, daily, session};
}

LevelEntry Level(const char* name, const AccessProfile& profile) {
  LevelEntry entry;
  entry.levelName = name;
  entry.profile = profile;
  return entry;
}

// month 0: no expiry date
UserRecord User(const char* name, const AccessProfile& profile, uint8_t year, uint8_t month,
                uint8_t day) {
  UserRecord user;
  user.userName = name;  // in the DOS character set
  user.profile = profile;
  user.expiryYear = year;
  user.expiryMonth = month;
  user.expiryDay = day;
  return user;
}

// A BBS of four nodes whose folder lies under the root (or is the root, with no node
// folders and the message files in it), its data folder named by drive C.
BbsPlan FourNodeBbs(const char* name, int16_t nodeNumber, int16_t version, bool ownFolder) {
  BbsPlan plan;
  if (!ownFolder) {
    plan.bbsFolder = "";
    plan.messageFolder = "";
    plan.nodeFolders = 0;
  }
  plan.config.bbsName = name;
  plan.config.nodeNumber = nodeNumber;
  plan.config.nodeCount = 4;
  plan.config.configVersion = version;
  plan.config.dataPath = DosDataPath(plan);
  return plan;
}

}  // namespace

BbsPlan SilverLiningBbs() {
  BbsPlan plan = FourNodeBbs("Silver Lining", 1, 210, true);
  const AccessProfile sysop = Profile("ABCDEFGHIJKLMNOPQRSTUVWX", 255, 255, 9, 999, 999);
  const LevelEntry levels[] = {
      Level("Twit", Profile("", 5, 0, 0, 10, 10)),
      Level("New User", Profile("", 10, 10, 1, 30, 15)),
      Level("Validated User", Profile("AB", 20, 20, 2, 60, 30)),
      Level("Contributor", Profile("ABC", 30, 30, 3, 90, 45)),
      Level("Privileged", Profile("ABCDE", 50, 50, 4, 120, 60)),
      Level("Co-SysOp", Profile("ABCDEFGHIJKLMNOP", 100, 100, 5, 180, 90)),
      Level("Sysop", sysop),  // the sysop's own account differs in a bit no screen shows
  };
  std::copy(std::begin(levels), std::end(levels), plan.config.levelTable.begin());

  AccessProfile sysopAccount = sysop;
  sysopAccount.securityAttribs[0] |= 0x01;  // member 0: never shown, yet it keeps "Sysop" off
  plan.header = UserFileHeader{300, 12};    // the BBS keeps more per user than the door reads
  plan.users = {
      User("Frank Castellan", sysopAccount, 0, 0, 0),
      User("Anna Lindqvist", Profile("AB", 20, 20, 2, 60, 30), 93, 3, 5),
      User("Bob Miller", Profile("ABC", 30, 30, 3, 90, 45), 95, 0, 12),
      User("J\x81rgen M\x81ller", Profile("", 10, 10, 1, 30, 15), 99, 12, 31),
      User("Carla Diaz", Profile("AB", 20, 20, 2, 75, 30), 96, 7, 4),
      User("Dana Kowalski", Profile("ABCDEFGHIJKLMNOP", 100, 100, 5, 180, 90), 98, 1, 1),
  };
  plan.userNotes = {
      "sysop, 255/255, no level matches",
      "Validated User, expires, has ACCTINFO.20",
      "Contributor, no expiry date",
      "New User, name in the DOS character set",
      "profile matches no level: Undefined Level",
      "Co-SysOp",
  };
  // What another node appends when new callers sign up.
  plan.spareUsers = {
      User("Erik Newcomer", Profile("", 10, 10, 1, 30, 15), 97, 6, 30),
      User("Fiona Late", Profile("ABCDE", 50, 50, 4, 120, 60), 0, 0, 0),
  };
  plan.extraUser = User("", Profile("", 10, 10, 1, 30, 15), 0, 0, 0);  // new users
  plan.callers = {2};
  plan.generalMessage = {"Thank you for calling Silver Lining!",
                         "To upgrade your access, leave a note to the SysOp.", "",
                         "Remember: the file areas are open around the clock."};
  plan.levelMessages = {{20,
                         {"As a Validated User you may download 2 MB a day.",
                          "Upload something and become a Contributor!"}}};
  plan.livedIn = true;
  plan.sysopName = "Frank Castellan";
  plan.filesPath = "C:\\BBS\\FILES\\";
  plan.city = "Springfield";
  return plan;
}

BbsPlan NightOwlBbs() {
  BbsPlan plan = FourNodeBbs("Night Owl", 3, 200, false);
  plan.config.levelTable[0] = LevelEntry{"New User", {{0x02, 0, 0, 0}, 10, 10, 0, 30, 30}};
  plan.config.levelTable[5] = LevelEntry{"Regular Member", {{0x0A, 0, 0x80, 0}, 20, 30, 0, 60, 45}};
  UserRecord caller;
  caller.userName = "Jane Caller";
  caller.profile.securityAttribs = {0x0A, 0, 0x80, 0};
  caller.profile.mainLevel = 20;
  caller.profile.fileLevel = 30;
  caller.profile.dailyLimit = 60;
  caller.profile.sessionLimit = 45;
  caller.expiryYear = 93;
  caller.expiryMonth = 3;
  caller.expiryDay = 5;
  UserRecord other = caller;
  other.userName = "Someone Else";
  plan.users = {other, caller};
  plan.callers = {0, 0, 2};
  plan.generalMessage = {"Welcome back, regular member!", "Ask the sysop about an upgrade."};
  return plan;
}

BbsPlan BenchmarkBbs() {
  BbsPlan plan = FourNodeBbs("Benchmark", 1, 200, true);
  const AccessProfile member = Profile("AB", 50, 50, 0, 60, 60);
  plan.config.levelTable[0] = Level("New User", Profile("A", 10, 10, 0, 30, 30));
  plan.config.levelTable[1] = Level("Member", member);
  plan.config.levelTable[2] =
      Level("Sysop", Profile("ABCDEFGHIJKLMNOPQRSTUVWX", 255, 255, 0, 999, 999));
  plan.userCount = 10;
  plan.extraUser = User("", member, 127, 6, 30);
  plan.lastUserOnNode1 = true;
  plan.nodeFolders = 1;
  plan.generalMessage = {"Thank you for calling the Benchmark BBS.", "See you soon."};
  return plan;
}

}  // namespace acctinfo
