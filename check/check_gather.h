// Gathers the facts of a node folder as the door would meet them: it enters the folder,
// looks for CONFIG.SL2 by the door's own search, opens the BBS's files by the door's
// own names and in its own open modes through the runtime, reads what it needs of them,
// asks the Linux host about each file's file system, mount and locks, and looks for
// processes of emulators that take no locks holding them open. It writes nothing to any
// file: every open is followed by reads and a close only; besides the short locks that
// the door's own reads take, its one lock lies far past any record (check_lock_probe.h);
// and who holds a lock over bytes the door reads is asked without taking one. Each read
// is made once, where the door waits out another node's lock and tries again.
//
// Error rule: gathering never fails; what cannot be learned is left in the facts as a
// kind, an errno or a DOS code, and the facts that depend on it are left unset.
#pragma once

#include <string>

#include "check/check_facts.h"

namespace acctinfo {

struct CheckArguments {
  std::string nodeFolder;  // empty: the current folder
  // As the door takes its second parameter: a prefix. Not given, the message files are
  // the node folder's, as they are the door's without it.
  bool messageFolderGiven = false;
  std::string messageFolder;
};

// The host's file and process services must be in force. The current folder becomes
// the node folder, as it is the door's when the BBS starts it.
NodeFacts GatherNodeFacts(const CheckArguments& arguments, int probeBoundMilliseconds);

}  // namespace acctinfo
