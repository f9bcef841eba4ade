// The way to a path from the current folder. On a file server every folder that a
// path names costs a look-up of its own on each walk, from the first folder of the mount
// on; a walk from the current folder costs only the folders below the part that it
// shares with the path, since ".." is the kernel's own knowledge of the folder the
// current one lies in and asks the server nothing. The BBS's files lie beside the node
// folder the door runs in (/srv/bbs/BBS/NODE1 and /srv/bbs/BBS/DATA/USER.SL2), so the
// file calls of the Linux host walk "../DATA/USER.SL2" instead, as the BBS's own DOS
// programs do.
//
// The current folder's path comes from getcwd, which the kernel builds from the
// folders themselves: every part of it is a real folder and no link, so its folders
// are those the absolute path names, part by part, up to where the two part. Nothing is
// kept between calls: each call asks getcwd again (a call of this machine alone, no
// request to a server), so a change of the current folder is never missed.
#pragma once

#include <string>

namespace acctinfo {

// The path to walk for `path`: relative to the current folder where the two share at
// least one folder below the root, `path` itself otherwise (a relative path, one with
// "." or ".." parts, a current folder that getcwd cannot give).
const char* PathFromHere(const char* path, std::string& shorter);

}  // namespace acctinfo
