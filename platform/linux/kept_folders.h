// The BBS's folders that the file calls of the Linux host keep open while they work in
// them, so that a file server is asked for each folder once rather than at every walk:
// the data folder holds NODES.SL2 and USER.SL2, the message folder the level file's look,
// its listing and ACCTINFO.MES. A kept folder is an O_PATH descriptor, and a call on a
// file in it names the file through /proc/self/fd, which the kernel resolves to the
// folder itself with no request to the server: only the file's own name is looked up.
//
// Only folders that share a folder with the current folder are kept (the BBS's own,
// which walks from the node folder reach; see paths_from_here.h), only on file systems
// whose walks ask a server (on a disk of this machine a walk costs nothing, and a name
// through /proc/self/fd more), at most a few, and only while the host has a file open:
// the close of the last one closes them all, so no descriptor outlives the files it
// served.
//
// A kept folder answers for the folder it was when it was first walked. One that a
// sysop removes or renames meanwhile must not give another answer than the walk would:
// a call through a folder kept by an earlier call that fails as a missing or stale
// name would (ENOENT, ENOTDIR, ESTALE) drops the folder and is made once more by the
// walk, whose answer stands. A folder removed has no names left, so a name looked for in
// it is missing, and its listing fails (the kernel lists no removed folder). A folder
// renamed still holds its files: what is found in it is what the walk found an instant
// before the rename, as if the rename came after the call.
#pragma once

#include <string>

namespace acctinfo {

// A call on a path made the kept way: `call(walk)` with the walk of the path, through a
// kept folder where there is one (keeping the path's folder first where it may be
// kept), and once more by the walk from the current folder where the kept folder's
// answer may be that of a folder gone. Answers the errno of the last call.
template <typename PathCall>
int CallThroughKeptFolder(const char* path, PathCall call);

// The way to the path: through a kept folder (`kept` set, `keptNow` where this very
// call kept it), or from the current folder.
struct KeptWalk {
  const char* path;
  bool kept = false;
  bool keptNow = false;
};
KeptWalk WalkOfPath(const char* path, std::string& scratch);
// The kept folder of a path whose call through it answered as a folder gone would.
void DropKeptFolderOf(const char* path);
// Every kept folder closed: the host's last open file has closed.
void CloseKeptFolders();
// How many folders are kept now, for tests.
int KeptFolderCount();

bool IsMissingNameError(int error);

template <typename PathCall>
int CallThroughKeptFolder(const char* path, PathCall call) {
  std::string scratch;
  const KeptWalk walk = WalkOfPath(path, scratch);
  const int error = call(walk.path);
  if (!walk.kept || walk.keptNow || !IsMissingNameError(error)) return error;
  DropKeptFolderOf(path);
  std::string again;
  return call(WalkOfPath(path, again).path);
}

}  // namespace acctinfo
