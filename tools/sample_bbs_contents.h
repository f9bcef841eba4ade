// What the sample BBS holds: its named access levels, its users (each one a case a sysop
// or a test wants to see on the status screen) and the texts of the door's message
// files. Only the sample-BBS tool includes it.
#pragma once

#include <string>
#include <vector>

#include "bbsfiles/layouts.h"

namespace acctinfo {
namespace {

// Attribute sets are written as the letters the door shows; member 0 and 25..31 by hand.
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

struct SampleUser {
  const char* name;  // in the DOS character set
  AccessProfile profile;
  uint8_t year, month, day;  // month 0: no expiry date
  const char* why;           // what the user shows, for the summary
};

std::vector<LevelEntry> SampleLevels() {
  struct Named {
    const char* name;
    AccessProfile profile;
  };
  AccessProfile sysop = Profile("ABCDEFGHIJKLMNOPQRSTUVWX", 255, 255, 9, 999, 999);
  const Named named[] = {
      {"Twit", Profile("", 5, 0, 0, 10, 10)},
      {"New User", Profile("", 10, 10, 1, 30, 15)},
      {"Validated User", Profile("AB", 20, 20, 2, 60, 30)},
      {"Contributor", Profile("ABC", 30, 30, 3, 90, 45)},
      {"Privileged", Profile("ABCDE", 50, 50, 4, 120, 60)},
      {"Co-SysOp", Profile("ABCDEFGHIJKLMNOP", 100, 100, 5, 180, 90)},
      {"Sysop", sysop},  // the sysop's own account differs in a bit no screen shows
  };
  std::vector<LevelEntry> levels;
  for (const Named& level : named) {
    LevelEntry entry;
    entry.levelName = level.name;
    SetProfile(entry, level.profile);
    levels.push_back(entry);
  }
  return levels;
}

std::vector<SampleUser> SampleUsers() {
  AccessProfile sysop = Profile("ABCDEFGHIJKLMNOPQRSTUVWX", 255, 255, 9, 999, 999);
  sysop.securityAttribs[0] |= 0x01;  // member 0: never shown, yet it keeps "Sysop" off
  return {
      {"Frank Castellan", sysop, 0, 0, 0, "sysop, 255/255, no level matches"},
      {"Anna Lindqvist", Profile("AB", 20, 20, 2, 60, 30), 93, 3, 5,
       "Validated User, expires, has ACCTINFO.20"},
      {"Bob Miller", Profile("ABC", 30, 30, 3, 90, 45), 95, 0, 12,
       "Contributor, no expiry date"},
      {"J\x81rgen M\x81ller", Profile("", 10, 10, 1, 30, 15), 99, 12, 31,
       "New User, name in the DOS character set"},
      {"Carla Diaz", Profile("AB", 20, 20, 2, 75, 30), 96, 7, 4,
       "profile matches no level: Undefined Level"},
      {"Dana Kowalski", Profile("ABCDEFGHIJKLMNOP", 100, 100, 5, 180, 90), 98, 1, 1,
       "Co-SysOp"},
  };
}

std::vector<SampleUser> SpareUsers() {
  return {
      {"Erik Newcomer", Profile("", 10, 10, 1, 30, 15), 97, 6, 30, "New User"},
      {"Fiona Late", Profile("ABCDE", 50, 50, 4, 120, 60), 0, 0, 0, "Privileged"},
  };
}

// The general message, and the one of the level that has a file of its own.
const std::vector<std::string> kGeneralMessage = {
    "Thank you for calling Silver Lining!",
    "To upgrade your access, leave a note to the SysOp.", "",
    "Remember: the file areas are open around the clock."};
constexpr int kLevelWithMessage = 20;
const std::vector<std::string> kLevelMessage = {
    "As a Validated User you may download 2 MB a day.",
    "Upload something and become a Contributor!"};

}  // namespace
}  // namespace acctinfo
