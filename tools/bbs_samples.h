// The BBSes that the tools and the tests write, each a BbsPlan to change as a case needs:
// the sample BBS that a sysop tries the door on, the small BBS of one node's folder that
// the tests of the status screen and of faults run on, and the benchmarks' BBS of any
// number of users.
//
// Error rule: nothing here fails.
#pragma once

#include "tools/bbs_writer.h"

namespace acctinfo {

// "Silver Lining": four nodes with folders NODE1 to NODE4 under BBS, its seven named
// levels, six users who each show a case of the status screen (user 2 online on node 1,
// the others in turn), two spare users, records of 300 bytes, and a message file of its
// own for level 20. It is in use: the bytes the door passes over are filled.
BbsPlan SilverLiningBbs();

// "Night Owl": the BBS folder is node 3's folder, with CONFIG.SL2 and ACCTINFO.MES; DATA
// holds NODES.SL2, whose node 3 has user 2 ("Jane Caller", level "Regular Member")
// online, and USER.SL2 of two users in records of 256 bytes.
BbsPlan NightOwlBbs();

// "Benchmark": ten users named "Caller 0000001" on, all of one level, the last one
// online on node 1, and one node folder. The bytes the door passes over are zero.
BbsPlan BenchmarkBbs();

}  // namespace acctinfo
