// acctinfo-check --show: the account status screen that the door on a node would show one
// user (the caller online on the node, or any user by number), for a sysop who edits the
// message files or the level table. It is found by the door's own road through the
// BBS's files: the same search for CONFIG.SL2, the same opens in the same modes, the same
// header lock on USER.SL2, the same reads with their retries and the same choice of the
// message file. It writes nothing: NODES.SL2 is not lengthened, and a node record that
// the lengthening would add reads as the zeros it would hold. Where the door would stop
// with one of its lines, the preview stops with that line.
//
// Error rule: arguments that cannot be taken are answered with the reason. A road that
// the door would end with one of its lines ends the program with that line and the
// check's exit code for a failure; nothing else here fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/status_rows.h"
#include "check/check_gather.h"
#include "platform/console_encoding.h"

namespace acctinfo {

struct ShowArguments {
  bool userGiven = false;
  int32_t user = 0;     // a record number of USER.SL2, counted from 1
  bool colour = false;  // the colour screen's bytes instead of plain text
  CheckArguments folders;
};

// True when the command line asks for a preview (--show, or --colour, which goes with
// it): the check then takes its arguments by ParseShowArguments instead.
bool AsksForShow(int argc, char** argv);
// --show [USER] [--colour] [NODE-FOLDER] [MESSAGE-FOLDER], the options in any order
// before the folders; false, with the reason, for anything else.
bool ParseShowArguments(int argc, char** argv, ShowArguments& arguments, std::string& problem);

// What the door would show, as it found it.
struct ShownScreen {
  int16_t node = 0;            // this node's number, from the node folder's CONFIG.SL2
  int32_t user = 0;            // the record shown
  int32_t onlineUser = 0;      // the caller online on the node, by the node's record
  int levelEntry = 0;          // the entry of the level table that names the level; 0: none
  std::string levelName;       // in the DOS character set
  bool bothLevels255 = false;  // what names a level that no entry matches
  std::string messageFile;     // the file the message lines come from, as the door names it
  bool levelsOwnFile = false;  // that file is the level's own, not ACCTINFO.MES
  StatusTable screen;
};

// The preview's road through the BBS's files. The host must be in force, the current
// folder the node folder, and the door's subsystems started.
ShownScreen FindShownScreen(const ShowArguments& arguments);

// The whole preview: the door's host and subsystems, the road, the answer on standard
// output. Returns the check's exit code.
int RunShow(const ShowArguments& arguments, int argc, char** argv);

}  // namespace acctinfo
