// The Linux host's records of its open files; see file_records.h.
#include "platform/linux/file_records.h"

namespace acctinfo {

namespace {
LinuxFile gFiles[kLinuxFileRecords];
}

LinuxFile* FindLinuxFile(int descriptor) {
  if (descriptor < 0) return nullptr;
  for (LinuxFile& file : gFiles) {
    if (file.descriptor == descriptor) return &file;
  }
  return nullptr;
}

LinuxFile* NewLinuxFile(int descriptor) {
  LinuxFile* record = FindLinuxFile(descriptor);
  for (int i = 0; record == nullptr && i < kLinuxFileRecords; ++i) {
    if (gFiles[i].descriptor < 0) record = &gFiles[i];
  }
  if (record == nullptr) return nullptr;
  *record = LinuxFile{};
  record->descriptor = descriptor;
  return record;
}

void FreeLinuxFile(LinuxFile& file) { file = LinuxFile{}; }

}  // namespace acctinfo
