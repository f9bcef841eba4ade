// The fake disk's conveniences by the names the program writes, in DOS form or as a
// path: each name stands for the path where the DOS layer maps it, with the fake
// environment's drives (each drive letter X is the folder /X unless a test names another).
// The fake disk itself knows paths only, as every host does.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/fake/fake_disk.h"

namespace acctinfo {

// The path that a name stands for on the fake disk, as the log shows it: by the text
// alone, so that the file need not be there yet.
inline std::string FakePath(const std::string& name) {
  return FakeDiskKey(DosNameToHostPath(name, DriveFolderFromEnvironment).path);
}

inline FakeDiskFile& AddFakeFile(const std::string& name, std::vector<uint8_t> bytes = {}) {
  return AddFakeFileAt(FakePath(name), std::move(bytes));
}

inline FakeDiskFile& AddFakeFolder(const std::string& name) {
  return AddFakeFolderAt(FakePath(name));
}

// The file as the program finds it: the case of each part matched on the disk. The looks
// that takes are the test's, not the program's, and stay out of the log.
inline FakeDiskFile* FindFakeFile(const std::string& name) {
  std::vector<std::string>& log = TheFakeDisk().log;
  const size_t logged = log.size();
  const HostPath mapped = MapDosName(name);
  log.resize(logged);
  FakeDiskFile* found = FindFakeFileAt(mapped.path);
  return found != nullptr ? found : FindFakeFileAt(FakePath(name));
}

}  // namespace acctinfo
