// Writes the files of a BBS as the BBS keeps them, for the sample-BBS tool, the tests,
// the fuzz corpus and the benchmarks: CONFIG.SL2 with its level table, a folder for each
// node with that node's own CONFIG.SL2, NODES.SL2 with the callers online, USER.SL2 with
// its header and accounts, and the door's message files. A BbsPlan says what the BBS
// holds and where its folders lie; every record goes through the layout encoders of
// bbsfiles/layouts.h, so this is the one place that decides what a written BBS holds and
// none that knows a field's bytes.
//
// Error rule: the builders of file bytes never fail. WriteBbs and WriteBytesTo give an
// empty string when every file was written, else one line that names the file or folder
// they could not make; they stop at the first one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bbsfiles/layouts.h"

namespace acctinfo {

// The name of a user past the listed ones: "Caller " and the record number in 7 digits.
std::string NumberedCallerName(int32_t number);

struct BbsPlan {
  ConfigRecord config;  // the BBS's own CONFIG.SL2; its nodeNumber is that copy's node
  UserFileHeader header{256, 12};
  std::vector<UserRecord> users;  // records 1, 2, ...
  // -1: as many users as are listed. More: the records past the list are `extraUser`
  // named NumberedCallerName(n), so a million users need no list; fewer: the list is cut.
  int32_t userCount = -1;
  UserRecord extraUser;
  std::vector<UserRecord> spareUsers;  // records after the last, kept out of USER.SL2
  // The users online on nodes 1, 2, ... (0: nobody). The nodes past the list that have
  // a folder have the users in turn, starting after node 1's; the others nobody. With
  // none listed and lastUserOnNode1, node 1 has the last user, however many there are.
  std::vector<int32_t> callers;
  bool lastUserOnNode1 = false;
  int nodeFolders = -1;  // NODE1 to NODEk, each with its CONFIG.SL2; -1: the node count
  int nodeRecords = -1;  // records of NODES.SL2; -1: node count + 1, as the BBS keeps it
  std::string bbsFolder = "BBS";           // under the root; empty: the root itself
  std::string messageFolder = "ACCTINFO";  // under the BBS folder; empty: the BBS folder
  std::vector<std::string> generalMessage;                           // ACCTINFO.MES
  std::vector<std::pair<int16_t, std::vector<std::string>>> levelMessages;  // ACCTINFO.<n>
  // A BBS that has been in use has bytes the door gives no meaning filled, so that a
  // reader that strays outside its fields shows it: the sysop's name and the files path
  // among the settings, a password, a city and a phone number in each account, the
  // caller's name and doing in each node record. Off, those bytes are zero.
  bool livedIn = false;
  std::string sysopName;
  std::string filesPath;
  std::string city;
  std::vector<std::string> userNotes;  // what each listed user shows, for a summary
};

// What the plan's -1s come to.
int32_t UserCountOf(const BbsPlan& plan);
int NodeFoldersOf(const BbsPlan& plan);
int NodeRecordsOf(const BbsPlan& plan);
// The user online on each node record, record 0 first (always nobody).
std::vector<int32_t> UsersOnline(const BbsPlan& plan);
// Puts `user` online on `node` (from 1), the nodes before it keeping theirs.
void SetCaller(BbsPlan& plan, int node, int32_t user);
// User record n (from 1) as the plan has it; NumberedCallerName past the list.
UserRecord UserOf(const BbsPlan& plan, int32_t number);

// The data folder's path the DOS way, drive C being the root ("C:\BBS\DATA\"), and as
// the Linux path of the folder under `root` written with its trailing slash.
std::string DosDataPath(const BbsPlan& plan);
std::string LinuxDataPath(const BbsPlan& plan, const std::filesystem::path& root);

// The bytes of each file. A node file of plain records holds userRecordNumber
// usersOnline[n] in record n.
std::vector<uint8_t> ConfigFileOf(const BbsPlan& plan, int16_t nodeNumber);
std::vector<uint8_t> NodeFileOf(const BbsPlan& plan);
std::vector<uint8_t> NodeFileOf(std::span<const int32_t> usersOnline);
std::vector<uint8_t> UserFileOf(const BbsPlan& plan);  // builds it whole: a small BBS
std::vector<uint8_t> SpareUsersOf(const BbsPlan& plan);
std::vector<uint8_t> DosTextOf(const std::vector<std::string>& lines);  // CR LF line ends

// Writes the BBS under `root`: the BBS folder with its CONFIG.SL2, its node folders, DATA
// with NODES.SL2 and USER.SL2 (written a block of records at a time, however many), and
// the message folder.
std::string WriteBbs(const BbsPlan& plan, const std::filesystem::path& root);
std::string WriteBytesTo(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace acctinfo
