// The host services in force, installed at start-up (the Linux host) or by a test (the
// fakes), and the bookkeeping of an open file's locks that every host shares.
#include "platform/host.h"

namespace acctinfo {

namespace {
HostServices gServices{};
}

HostServices& Host() { return gServices; }
void InstallHost(const HostServices& services) { gServices = services; }

void NoteFileLock(HostFile& file, int64_t offset, int64_t length) {
  if (FileLocksFull(file)) return;
  file.locks[file.lockCount++] = HostRange{offset, length};
}

void ForgetFileLock(HostFile& file, int64_t offset, int64_t length) {
  for (int i = 0; i < file.lockCount; ++i) {
    if (file.locks[i].offset != offset || file.locks[i].length != length) continue;
    file.locks[i] = file.locks[--file.lockCount];
    return;
  }
}

}  // namespace acctinfo
