// What a file name leads to: the first file of a folder search that matches it, and
// whether it is a file the program holds open already, through the DOS rules for names;
// and whether two open files are one.
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"

namespace acctinfo {

FoundFile FindFirstFile(const std::string& name, uint8_t attributeMask) {
  DosFoundFile found = DosFindFirst(name, attributeMask);
  return FoundFile{EndIfHungUp(found.code), found.size};
}

bool NameLeadsToOpenFile(const std::string& name, const RecordFile& file) {
  return file.isOpen && DosNameLeadsToFile(name, HostFileOfHandle(file.handle));
}

bool OpenFilesAreOne(const RecordFile& file, const RecordFile& other) {
  return file.isOpen && other.isOpen && DosHandlesShareFile(file.handle, other.handle);
}

}  // namespace acctinfo
