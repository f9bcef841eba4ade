// The account status screen, the report the door exists for: it finds the caller who is
// online on this node (the node's own CONFIG.SL2, its node record, the caller's user
// record), has the level message loaded, writes the screen in colour or in white, lets
// the caller abort it with Space or Ctrl-C, and waits for a key.
//
// Error rule: opening or reading the current folder's CONFIG.SL2 is not tested; a
// failure ends the program with the runtime-error line. The node and user record reads
// report their own failures and end the program. An abort ends the program with exit
// code 1. Nothing here returns a failure.
#pragma once

#include "app/report_state.h"
#include "bbsfiles/layouts.h"

namespace acctinfo {

// Fills LocalConfig with the node's own configuration, the CONFIG.SL2 of the current
// folder. True when that is the very file OpenBbsFiles read, whose record it takes.
bool ReadLocalConfigRecord();
// Finds the node and its caller: reads the node's configuration into LocalConfig, then
// the caller's node record, the one of LocalConfig's node number, into CallerNode.
void ReadLocalConfig();
// Takes one waiting key, if any; Space or Ctrl-C closes the files and ends the program.
void CheckAbort();
// The screen itself, rows 1 to the prompt, from LocalConfig, CallerRecord, the level
// name that FindLevelName found and the loaded message: the screen's table in the mode's
// bytes, sent up to each of the mode's polls in turn.
void WriteStatusRows(bool colour);
// The whole report, from finding the caller to the screen cleared after the caller's key.
// It returns only once the caller has seen all of it: a failure or an abort on the way
// ends the program inside it.
void ShowAccountStatus();

}  // namespace acctinfo
