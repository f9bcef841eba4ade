// The Linux host's records of its open files; see file_records.h.
#include "platform/linux/file_records.h"

#include <memory>

namespace acctinfo {

namespace {
// Each record is made at its file's open and freed at its close, so that a run keeps
// only the records of the files it has open, and the table itself is a few pointers
// that need no work at start-up.
std::unique_ptr<LinuxFile> gFiles[kLinuxFileRecords];
uint64_t gFileCalls = 0;
}  // namespace

uint64_t NoteFileCall() { return ++gFileCalls; }

LinuxFile* FindLinuxFile(int descriptor) {
  if (descriptor < 0) return nullptr;
  for (const std::unique_ptr<LinuxFile>& file : gFiles) {
    if (file != nullptr && file->descriptor == descriptor) return file.get();
  }
  return nullptr;
}

LinuxFile* NewLinuxFile(int descriptor) {
  std::unique_ptr<LinuxFile>* slot = nullptr;
  for (std::unique_ptr<LinuxFile>& file : gFiles) {
    if (file != nullptr && file->descriptor == descriptor) slot = &file;
  }
  for (int i = 0; slot == nullptr && i < kLinuxFileRecords; ++i) {
    if (gFiles[i] == nullptr) slot = &gFiles[i];
  }
  if (slot == nullptr) return nullptr;
  *slot = std::make_unique<LinuxFile>();
  (*slot)->descriptor = descriptor;
  return slot->get();
}

bool AnyLinuxFileOpen() {
  for (const std::unique_ptr<LinuxFile>& file : gFiles) {
    if (file != nullptr) return true;
  }
  return false;
}

void FreeLinuxFile(LinuxFile& file) {
  for (std::unique_ptr<LinuxFile>& slot : gFiles) {
    if (slot.get() == &file) slot.reset();
  }
}

}  // namespace acctinfo
